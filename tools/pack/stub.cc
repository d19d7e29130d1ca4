#include "pack/stub.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "pack/host.h"
#include "payload/little_endian.h"
#include "payload/payload_stamp.h"

bool ReadPayloadStamp(const std::vector<uint8_t>& file, uint32_t* offset) {
  // A payload may hold the marker too; only the stub's own copy counts, and
  // the stub holds it once, so the first occurrence is the stamp.
  const size_t at = FindPayloadStamp(file.data(), file.size());
  if (at == NoPayloadStamp) return false;
  *offset = ReadLe32(file.data() + at);
  return true;
}

bool IsWindowsProgram(const std::vector<uint8_t>& file) {
  // The offset of the PE header sits at 0x3C of the MZ header.
  constexpr size_t PeOffsetAt = 0x3C;
  if (file.size() < PeOffsetAt + 4 || file[0] != 'M' || file[1] != 'Z') return false;
  const uint32_t pe = ReadLe32(file.data() + PeOffsetAt);
  return pe <= file.size() - 4 && std::memcmp(file.data() + pe, "PE\0\0", 4) == 0;
}

bool IsMzProgram(const std::vector<uint8_t>& file) {
  return file.size() >= 2 && file[0] == 'M' && file[1] == 'Z';
}

bool LoadStub(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  std::string why;
  if (!ReadFileBytes(path, bytes, &why)) {
    *error = "cannot read stub " + path + ": " + why;
    return false;
  }
  uint32_t offset = 0;
  if (!ReadPayloadStamp(*bytes, &offset)) {
    *error = "stub " + path + " has no PayloadOffset stamp (not a zerith-stub?)";
    return false;
  }
  if (offset != bytes->size()) {
    *error = "stub " + path + ": its PayloadOffset stamp says " + std::to_string(offset) +
             " but the file has " + std::to_string(bytes->size()) +
             " bytes (an installer, or a stub changed after stamping)";
    return false;
  }
  return true;
}

namespace {

constexpr const char* HostStubFileName = "zerith-stub";

bool CanOpen(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

// Where the packer looks for stubs, in order: its own directory, then the
// installed tree's stub directory.
std::vector<std::string> StubDirectories() {
  const std::string own = ExecutableDirectory();
  return {own, own + "/" + ZERITH_STUB_DIR_FROM_PACK};
}

bool FindStub(const std::string& fileName, std::string* path) {
  for (const std::string& directory : StubDirectories()) {
    *path = directory + "/" + fileName;
    if (CanOpen(*path)) return true;
  }
  return false;
}

}  // namespace

bool StubFileFor(const std::string& architecture, std::string* fileName) {
  for (const StubArchitecture& known : StubArchitectures) {
    if (architecture != known.name) continue;
    *fileName = architecture == ZERITH_HOST_ARCH ? HostStubFileName : known.fileName;
    return true;
  }
  return false;
}

std::string StubArchitectureNames() {
  std::string names;
  for (const StubArchitecture& known : StubArchitectures)
    names += (names.empty() ? "" : ", ") + std::string(known.name);
  return names;
}

std::string InstalledStubArchitectures() {
  std::string names;
  for (const StubArchitecture& known : StubArchitectures) {
    std::string fileName, path;
    if (StubFileFor(known.name, &fileName) && FindStub(fileName, &path))
      names += (names.empty() ? "" : ", ") + std::string(known.name);
  }
  return names;
}

bool LoadStubFor(const std::string& architecture, std::vector<uint8_t>* bytes, std::string* path,
                 std::string* error) {
  std::string fileName = HostStubFileName;
  if (!architecture.empty() && !StubFileFor(architecture, &fileName)) {
    *error = "no architecture " + architecture + " (known: " + StubArchitectureNames() + ")";
    return false;
  }
  if (FindStub(fileName, path)) return LoadStub(*path, bytes, error);
  const std::vector<std::string> directories = StubDirectories();
  *error = "no " + fileName + " in " + directories[0] + " nor in " + directories[1] +
           "; name one with --stub FILE";
  const std::string installed = InstalledStubArchitectures();
  if (!architecture.empty())
    *error += installed.empty() ? " (no stub is installed)" : " (installed: " + installed + ")";
  return false;
}
