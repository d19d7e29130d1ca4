#include "pack/stub.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "pack/host.h"
#include "payload/format.h"
#include "payload/payload_stamp.h"

bool ReadPayloadStamp(const std::vector<uint8_t>& file, uint32_t* offset) {
  const auto* marker = reinterpret_cast<const uint8_t*>(PayloadStampMarker);
  const std::boyer_moore_horspool_searcher searcher(marker, marker + PayloadStampMarkerLength);
  const auto found = std::search(file.begin(), file.end(), searcher);
  if (found == file.end()) return false;
  const size_t at = static_cast<size_t>(found - file.begin()) + PayloadStampMarkerLength;
  if (at + 4 > file.size()) return false;
  // A payload may hold the marker too; only the stub's own copy counts, and
  // the stub holds it once, so the first occurrence is the stamp.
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
