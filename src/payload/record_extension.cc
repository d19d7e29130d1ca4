#include "payload/record_extension.h"

#include <cstring>

namespace {

// A length byte of 1 to 255, then the text; false when it does not fit.
bool TakeText(const uint8_t* area, uint16_t length, uint16_t* at, ShortText* text) {
  if (*at >= length) return false;
  const uint8_t n = area[*at];
  if (n == 0 || length - *at - 1 < n) return false;
  *text = TextOfBytes(area + *at + 1, n);
  *at = static_cast<uint16_t>(*at + 1 + n);
  return true;
}

void PutText(const ShortText& text, uint8_t* area, uint16_t* at) {
  area[*at] = text.length;
  std::memcpy(area + *at + 1, text.chars, text.length);
  *at = static_cast<uint16_t>(*at + 1 + text.length);
}

}  // namespace

ExtensionFault ParseRecordExtension(uint32_t bits, const uint8_t* area, uint16_t length,
                                    RecordExtension* extension) {
  *extension = RecordExtension{};
  if ((bits & ~KnownExtensionBits) != 0) return ExtensionFault::UnknownBits;
  if ((bits & DirectoryBit) != 0 && (bits & LinkBit) != 0) return ExtensionFault::Malformed;
  uint16_t at = 0;
  if ((bits & ModeBit) != 0) {
    if (length < 2) return ExtensionFault::Malformed;
    extension->hasMode = true;
    extension->mode = ReadLe16(area) & PermissionBits;
    at = 2;
  }
  if ((bits & DirectoryBit) != 0) extension->kind = RecordKind::Directory;
  if ((bits & LinkBit) != 0) {
    extension->kind = RecordKind::Link;
    if (!TakeText(area, length, &at, &extension->target)) return ExtensionFault::Malformed;
  }
  if ((bits & LongNameBit) != 0) {
    extension->hasLongName = true;
    if (!TakeText(area, length, &at, &extension->longName)) return ExtensionFault::Malformed;
  }
  return at == length ? ExtensionFault::None : ExtensionFault::Malformed;
}

uint32_t FormatRecordExtension(const RecordExtension& extension,
                               uint8_t (&area)[ExtensionAreaLargest], uint16_t* length) {
  uint32_t bits = 0;
  uint16_t at = 0;
  if (extension.hasMode) {
    bits |= ModeBit;
    WriteLe16(area, extension.mode & PermissionBits);
    at = 2;
  }
  if (extension.kind == RecordKind::Directory) bits |= DirectoryBit;
  if (extension.kind == RecordKind::Link) {
    bits |= LinkBit;
    PutText(extension.target, area, &at);
  }
  if (extension.hasLongName) {
    bits |= LongNameBit;
    PutText(extension.longName, area, &at);
  }
  *length = at;
  return bits;
}

bool TakeExtensionArea(PayloadCursor& cursor, const uint8_t** area, uint16_t* length) {
  const uint8_t* chunk = nullptr;
  // The area is framed as a chunk is: a 2-byte length, then the bytes.
  if (!TakeChunk(cursor, &chunk, length) || *length > ExtensionAreaMax) return false;
  *area = chunk;
  return true;
}
