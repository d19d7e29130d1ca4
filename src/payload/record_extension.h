// Extended records (docs/payload-format.md, section 10): what the bits of a
// record header's `reserved` field add to the design's record. A record whose
// `reserved` is 0 is exactly the design's record; any other value puts an
// extension area between the 61-byte header and the chunks:
//
//   u16 E                  bytes of the area that follow, at most 16,384
//   fields, by bit order   bit 0: u16 permission bits (0777 part)
//                          bit 1: none, the record is a directory
//                          bit 2: link target, length byte n + n scrambled
//                          bit 3: long name, length byte n + n scrambled
#pragma once

#include <cstdint>

#include "payload/format.h"
#include "text/short_text.h"

constexpr uint32_t ModeBit = 1u << 0;
constexpr uint32_t DirectoryBit = 1u << 1;
constexpr uint32_t LinkBit = 1u << 2;
constexpr uint32_t LongNameBit = 1u << 3;
constexpr uint32_t KnownExtensionBits = ModeBit | DirectoryBit | LinkBit | LongNameBit;

constexpr int ExtensionLengthSize = 2;
// The area is read into the chunk input buffer.
constexpr uint16_t ExtensionAreaMax = ChunkBufferSize;
constexpr uint16_t PermissionBits = 0777;
// Mode, target and name at their longest.
constexpr int ExtensionAreaLargest = 2 + 2 * (1 + ShortTextMax);
// The longest name zerith-pack stores: the destination field's 60 typed
// characters and a backslash, then the name without its leading backslash,
// just fill a text of 255. Records from elsewhere may hold names up to 255.
constexpr int StoredNameMaxLength = ShortTextMax - 60;  // 195

// What a record stands for.
enum class RecordKind : uint8_t { File, Directory, Link };

struct RecordExtension {
  RecordKind kind = RecordKind::File;
  bool hasMode = false;
  uint16_t mode = 0;  // permission bits only
  bool hasLongName = false;
  ShortText longName;  // scrambled, as stored
  ShortText target;    // a link's, scrambled, as stored
};

enum class ExtensionFault : uint8_t {
  None,
  UnknownBits,  // a bit this reader does not know: the record's meaning is unknown
  Malformed,    // the fields do not fill the area, an empty text, two kinds
};

// The fields that `bits` announce, read from the area of `length` bytes.
// Bits of the mode above PermissionBits are dropped.
ExtensionFault ParseRecordExtension(uint32_t bits, const uint8_t* area, uint16_t length,
                                    RecordExtension* extension);
// The area of the extension's fields into `area` (ExtensionAreaLargest bytes
// are enough), its length in *length; gives the bits that announce them, 0
// for a design record, which has no area.
uint32_t FormatRecordExtension(const RecordExtension& extension,
                               uint8_t (&area)[ExtensionAreaLargest], uint16_t* length);

// The extension area after a header with bits that are not 0: its length
// and bytes. False when it is cut off or longer than ExtensionAreaMax.
bool TakeExtensionArea(PayloadCursor& cursor, const uint8_t** area, uint16_t* length);
