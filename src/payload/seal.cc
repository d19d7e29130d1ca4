#include "payload/seal.h"

#include <cstring>

namespace {

constexpr int MarkerAt = SealOffset;
constexpr int VersionAt = SealOffset + 4;
constexpr int FlagsAt = SealOffset + 5;
constexpr int LengthAt = SealOffset + 6;
constexpr int LengthBytes = 6;
constexpr int CrcAt = SealOffset + 12;

PayloadDamage Damage(DamageKind kind, uint64_t present = 0, uint64_t expected = 0) {
  return PayloadDamage{kind, present, expected};
}

// A bounded writer into the description: what does not fit is dropped.
struct Line {
  char (&out)[DamageTextMax];
  int length = 0;
};

void Append(Line& line, const char* text) {
  while (*text != '\0' && line.length < DamageTextMax - 1) line.out[line.length++] = *text++;
}

void AppendDecimal(Line& line, uint64_t n) {
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  char text[24];
  for (int i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
  text[count] = '\0';
  Append(line, text);
}

void AppendCrc(Line& line, uint64_t crc) {
  char text[9];
  for (int i = 0; i < 8; ++i) text[i] = "0123456789ABCDEF"[(crc >> (28 - 4 * i)) & 0xF];
  text[8] = '\0';
  Append(line, text);
}

}  // namespace

PayloadDamage CutTitleBlockDamage(int bytesRead) {
  if (bytesRead <= 0) return Damage(DamageKind::NoPayload);
  return Damage(DamageKind::CutTitleBlock, static_cast<uint64_t>(bytesRead), TitleBlockSize);
}

PayloadDamage ReadSeal(const uint8_t (&block)[TitleBlockSize], Seal* seal, bool* sealed) {
  *sealed = std::memcmp(block + MarkerAt, SealMarker, sizeof SealMarker) == 0;
  const int titleLength = block[0];
  if (!*sealed) {
    // A long title of another packer fills the seal's place with its own
    // bytes; a short one leaves it zero, as the format asks.
    if (titleLength > SealedTitleMaxLength) return Damage(DamageKind::None);
    for (int i = SealOffset; i < TitleBlockSize; ++i) {
      if (block[i] != 0) return Damage(DamageKind::BrokenSeal);
    }
    return Damage(DamageKind::None);
  }
  seal->version = block[VersionAt];
  seal->flags = block[FlagsAt];
  seal->length = 0;
  for (int i = LengthBytes - 1; i >= 0; --i) seal->length = seal->length << 8 | block[LengthAt + i];
  seal->crc = ReadLe32(block + CrcAt);
  if (titleLength > SealedTitleMaxLength) {
    return Damage(DamageKind::LongSealedTitle, static_cast<uint64_t>(titleLength),
                  SealedTitleMaxLength);
  }
  // A flag that changes how the records are read comes with a new version;
  // flags of this version only announce extras a reader may pass over.
  if (seal->version < SealOldestVersion || seal->version > SealVersion) {
    return Damage(DamageKind::UnknownVersion, seal->version, SealVersion);
  }
  return Damage(DamageKind::None);
}

void PutSeal(const Seal& seal, uint8_t (&block)[TitleBlockSize]) {
  std::memcpy(block + MarkerAt, SealMarker, sizeof SealMarker);
  block[VersionAt] = seal.version;
  block[FlagsAt] = seal.flags;
  for (int i = 0; i < LengthBytes; ++i)
    block[LengthAt + i] = static_cast<uint8_t>(seal.length >> (8 * i));
  WriteLe32(block + CrcAt, seal.crc);
}

PayloadDamage CompareWithSeal(const Seal& seal, uint64_t length, uint32_t crc) {
  if (length != seal.length) return Damage(DamageKind::WrongLength, length, seal.length);
  if (crc != seal.crc) return Damage(DamageKind::WrongCrc, crc, seal.crc);
  return Damage(DamageKind::None);
}

int DescribeDamage(const PayloadDamage& damage, char (&out)[DamageTextMax]) {
  Line line{out};
  switch (damage.kind) {
    case DamageKind::None:
      Append(line, "no damage found");
      break;
    case DamageKind::NoPayload:
      Append(line, "no payload after the extractor program");
      break;
    case DamageKind::CutTitleBlock:
      Append(line, "the payload ends inside its title block, ");
      AppendDecimal(line, damage.present);
      Append(line, " of ");
      AppendDecimal(line, damage.expected);
      Append(line, " bytes");
      break;
    case DamageKind::BrokenSeal:
      Append(line, "the seal in the title block is broken");
      break;
    case DamageKind::LongSealedTitle:
      Append(line, "the title length ");
      AppendDecimal(line, damage.present);
      Append(line, " runs into the seal, at most ");
      AppendDecimal(line, damage.expected);
      Append(line, " fit");
      break;
    case DamageKind::UnknownVersion:
      Append(line, "seal version ");
      AppendDecimal(line, damage.present);
      Append(line, ", this program reads versions ");
      AppendDecimal(line, SealOldestVersion);
      Append(line, " to ");
      AppendDecimal(line, damage.expected);
      break;
    case DamageKind::WrongLength:
      Append(line, "the payload has ");
      AppendDecimal(line, damage.present);
      Append(line, " bytes after its title block, ");
      AppendDecimal(line, damage.expected);
      Append(line, " expected");
      break;
    case DamageKind::WrongCrc:
      Append(line, "the payload's CRC-32 is ");
      AppendCrc(line, damage.present);
      Append(line, ", ");
      AppendCrc(line, damage.expected);
      Append(line, " expected");
      break;
  }
  out[line.length] = '\0';
  return line.length;
}
