/*
 * Judges a linked stub by the text of its link map and symbol list, and by the stamp in its bytes.
 * FileLines supplies lines, and the two filters return those inputs or symbols that count as
 * foreign, so an empty result is the good one. An empty map gives that too, but leaves *linksLibc
 * false, which tells the two apart.
 */
#include "stub_link.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "payload/little_endian.h"
#include "payload/payload_stamp.h"

std::vector<std::string> FileLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool IsCxxRuntimeSymbol(const std::string& name) {
  // This has to come first, as both names would match the "__cxa_" prefix below.
  if (name == "__cxa_atexit" || name == "__cxa_finalize") return false;  // musl's own
  for (const char* prefix :
       {"__cxa_", "__gxx_", "_Unwind_", "_ZTV", "_ZTI", "_ZTS", "_Znw", "_Zna", "_Zdl", "_Zda"}) {
    if (name.rfind(prefix, 0) == 0) return true;
  }
  for (const char* part : {"__throw_", "terminate", "ios_base", "basic_ostream", "basic_istream"}) {
    if (name.find(part) != std::string::npos) return true;
  }
  return false;
}

std::vector<std::string> ForeignLinkInputs(const std::vector<std::string>& map,
                                           const std::string& muslLibc, bool* linksLibc) {
  std::vector<std::string> foreign;
  *linksLibc = false;
  for (const std::string& line : map) {
    if (line.rfind("LOAD ", 0) != 0) continue;
    const std::string input = line.substr(5);
    // Without a slash, npos + 1 wraps to 0 and the whole input is the base name.
    const std::string base = input.substr(input.rfind('/') + 1);
    *linksLibc = *linksLibc || input == muslLibc;
    const bool object = base.size() > 2 && base.compare(base.size() - 2, 2, ".o") == 0;
    // "linker stubs": the linker's own branch veneers on ARM.
    const bool linkers = input == "linker stubs";
    // libgcc.a may come from any directory, while libc must be exactly the path in muslLibc.
    if (!object && !linkers && input != muslLibc && base != "libgcc.a") foreign.push_back(input);
  }
  return foreign;
}

std::vector<std::string> CxxRuntimeSymbols(const std::vector<std::string>& symbols) {
  std::vector<std::string> found;
  for (const std::string& line : symbols) {
    std::istringstream fields(line);
    std::string name;
    // Each read replaces the one before, so the line's last field is left as the name.
    while (fields >> name) {
    }
    if (IsCxxRuntimeSymbol(name)) found.push_back(line);
  }
  return found;
}

void ExpectStampedWithItsOwnSize(const std::vector<uint8_t>& stub) {
  ASSERT_GT(stub.size(), 1000u);
  // With exactly one stamp established, the search below has a single place to find.
  ASSERT_EQ(1, CountPayloadStamps(stub.data(), stub.size()));
  EXPECT_EQ(stub.size(), ReadLe32(stub.data() + FindPayloadStamp(stub.data(), stub.size())));
}
