// The seal: how an installer tells that it is whole before it writes
// anything. zerith-pack puts it into the last bytes of the title block, which
// the payload format leaves zero (docs/payload-format.md):
//
//   title block offset 64   4  SealMarker "ZSEL"
//                      68   1  version, SealVersion
//                      69   1  flags: 0; bits for optional extras to come
//                      70   6  length of the payload after the title block
//                      76   4  CRC-32 of those bytes (Crc32Update from 0)
//
// Bytes 1 to 63 hold the title (at most SealedTitleMaxLength bytes) and zero
// bytes after it; optional extras announced by a flag may use those zeros.
#pragma once

#include <cstdint>

#include "payload/format.h"
#include "text/line_buffer.h"

constexpr int SealOffset = 64;
constexpr int SealedTitleMaxLength = SealOffset - 1;  // 63
constexpr uint8_t SealMarker[4] = {'Z', 'S', 'E', 'L'};
// Version 3: a settings record comes first after the title block
// (settings.h), which a reader of version 2 would take for a record.
// Version 2: the records may be extended records (record_extension.h), which
// a reader of version 1 would misread. Version 1: design records only; still
// read, as they read the same.
constexpr uint8_t SealVersion = 3;
// What zerith-pack writes for an installer without settings, so that it is
// the same as before the settings came.
constexpr uint8_t SealVersionWithoutSettings = 2;
constexpr uint8_t SealOldestVersion = 1;
constexpr uint64_t SealLengthMax = (uint64_t{1} << 48) - 1;
constexpr int SealSize = 16;
static_assert(SealOffset + SealSize == TitleBlockSize);

struct Seal {
  uint8_t version = SealVersionWithoutSettings;
  uint8_t flags = 0;
  uint64_t length = 0;  // bytes after the title block
  uint32_t crc = 0;
};

// What makes an installer damaged, found before anything is written.
enum class DamageKind : uint8_t {
  None,
  NoPayload,        // nothing after the extractor program
  CutTitleBlock,    // present: the title block's bytes there
  BrokenSeal,       // the seal's place holds something else
  LongSealedTitle,  // present: a title length that runs into the seal
  UnknownVersion,   // present: the seal's version
  WrongLength,      // present and expected: bytes after the title block
  WrongCrc,         // present and expected: their CRC-32
  // A signature after the payload (payload/signature_tail.h):
  MisplacedSignature,  // present: where its table ends; expected: the file's size
  UnsealedSignature,   // no seal to tell the payload's end from the padding
};

struct PayloadDamage {
  DamageKind kind = DamageKind::None;
  uint64_t present = 0;
  uint64_t expected = 0;
};

// The damage of a payload whose title block came back short (0 to 79 bytes).
PayloadDamage CutTitleBlockDamage(int bytesRead);
// Looks for the seal in a whole title block. *sealed tells whether there is
// one, and *seal then holds it. None when the block has no seal: a zero tail,
// or a title of more than SealedTitleMaxLength bytes from another packer. A
// damage when the block itself shows it: no marker but bytes that are not
// zero where the seal goes, a title running into the seal, a version this
// program does not know (outside SealOldestVersion to SealVersion).
PayloadDamage ReadSeal(const uint8_t (&block)[TitleBlockSize], Seal* seal, bool* sealed);
// Writes the seal's 16 bytes; the title in front of them is left as it is.
void PutSeal(const Seal& seal, uint8_t (&block)[TitleBlockSize]);
// The payload after the title block, its length and CRC as read, against
// the seal.
PayloadDamage CompareWithSeal(const Seal& seal, uint64_t length, uint32_t crc);

constexpr int DamageTextMax = 128;
// What is wrong, as one line without its line end, NUL-terminated; the stub
// and zerith-pack --verify print the same words. Gives the length.
int DescribeDamage(const PayloadDamage& damage, char (&out)[DamageTextMax]);
// The same words at the end of a line.
void AppendDamage(LineBuffer& line, const PayloadDamage& damage);
