// The built stub as a file: its payload offset and its linking.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "payload/little_endian.h"
#include "payload/payload_stamp.h"

namespace {

std::vector<uint8_t> ReadStub() {
  std::ifstream in(ZERITH_STUB_PATH, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(StubFile, PayloadOffsetIsItsOwnSize) {
  const std::vector<uint8_t> stub = ReadStub();
  ASSERT_GT(stub.size(), 1000u);
  ASSERT_EQ(1, CountPayloadStamps(stub.data(), stub.size()));
  EXPECT_EQ(stub.size(), ReadLe32(stub.data() + FindPayloadStamp(stub.data(), stub.size())));
}

TEST(StubFile, IsStaticWithoutSanitizers) {
#ifdef ZERITH_SANITIZED
  GTEST_SKIP() << "sanitizer builds link the stub dynamically";
#else
  const std::vector<uint8_t> stub = ReadStub();
  ASSERT_GE(stub.size(), sizeof(Elf64_Ehdr));
  Elf64_Ehdr header;
  std::memcpy(&header, stub.data(), sizeof header);
  ASSERT_EQ(0, std::memcmp(header.e_ident, ELFMAG, SELFMAG));
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr ph;
    std::memcpy(&ph, stub.data() + header.e_phoff + i * header.e_phentsize, sizeof ph);
    EXPECT_NE(static_cast<Elf64_Word>(PT_INTERP), ph.p_type) << "the stub needs a dynamic loader";
    EXPECT_NE(static_cast<Elf64_Word>(PT_DYNAMIC), ph.p_type) << "the stub has dynamic sections";
  }
#endif
}

#ifdef ZERITH_STUB_MUSL
// What every installer pays for the stub, in bytes: the screens' run and the
// command line's (--list, --check, --target) together.
constexpr size_t StubSizeBudget = 64 * 1024;

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Symbols that only libstdc++'s or libsupc++'s compiled parts define:
// exceptions and unwinding, RTTI and vtables, operator new and delete, the
// library's throw helpers, streams.
bool IsCxxRuntimeSymbol(const std::string& name) {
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

TEST(StubFile, FitsTheSizeBudget) {
  EXPECT_LE(ReadStub().size(), StubSizeBudget);
}

// The link takes the project's objects, musl's start files and libc.a,
// libgcc.a and the compiler's crtbeginT.o/crtend.o, and nothing else.
TEST(StubFile, LinksMuslWithoutTheCxxRuntime) {
  const std::vector<std::string> map = Lines(ZERITH_STUB_MAP_PATH);
  ASSERT_FALSE(map.empty()) << "no link map " << ZERITH_STUB_MAP_PATH;
  bool muslLibc = false;
  for (const std::string& line : map) {
    if (line.rfind("LOAD ", 0) != 0) continue;
    const std::string input = line.substr(5);
    const std::string base = input.substr(input.rfind('/') + 1);
    muslLibc = muslLibc || input == ZERITH_MUSL_LIBC_PATH;
    const bool object = base.size() > 2 && base.compare(base.size() - 2, 2, ".o") == 0;
    EXPECT_TRUE(object || input == ZERITH_MUSL_LIBC_PATH || base == "libgcc.a")
        << "the stub links " << input;
  }
  EXPECT_TRUE(muslLibc) << "the stub does not link " << ZERITH_MUSL_LIBC_PATH;

  const std::vector<std::string> symbols = Lines(ZERITH_STUB_SYMBOLS_PATH);
  ASSERT_GT(symbols.size(), 10u) << "no symbol list " << ZERITH_STUB_SYMBOLS_PATH;
  for (const std::string& line : symbols) {
    std::istringstream fields(line);
    std::string name;
    while (fields >> name) {
    }
    EXPECT_FALSE(IsCxxRuntimeSymbol(name)) << "the stub holds " << line;
  }
}
#endif

}  // namespace
