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

constexpr const char* StubFileName = "zerith-stub";

bool CanOpen(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

}  // namespace

bool LoadDefaultStub(std::vector<uint8_t>* bytes, std::string* path, std::string* error) {
  const std::string own = ExecutableDirectory();
  const std::string installed = own + "/" + ZERITH_STUB_DIR_FROM_PACK;
  for (const std::string& directory : {own, installed}) {
    *path = directory + "/" + StubFileName;
    if (CanOpen(*path)) return LoadStub(*path, bytes, error);
  }
  *error = std::string("no ") + StubFileName + " in " + own + " nor in " + installed +
           "; name one with --stub FILE";
  return false;
}
