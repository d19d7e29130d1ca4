#include "payload/seal.h"

#include <cstring>

#include "text/line_buffer.h"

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
  LineBuffer line = LineInto(out);
  AppendDamage(line, damage);
  return static_cast<int>(line.length);
}

void AppendDamage(LineBuffer& line, const PayloadDamage& damage) {
  switch (damage.kind) {
    case DamageKind::None:
      AppendChars(line, "no damage found");
      break;
    case DamageKind::NoPayload:
      AppendChars(line, "no payload after the extractor program");
      break;
    case DamageKind::CutTitleBlock:
      AppendChars(line, "the payload ends inside its title block, ");
      AppendUnsigned(line, damage.present);
      AppendChars(line, " of ");
      AppendUnsigned(line, damage.expected);
      AppendChars(line, " bytes");
      break;
    case DamageKind::BrokenSeal:
      AppendChars(line, "the seal in the title block is broken");
      break;
    case DamageKind::LongSealedTitle:
      AppendChars(line, "the title length ");
      AppendUnsigned(line, damage.present);
      AppendChars(line, " runs into the seal, at most ");
      AppendUnsigned(line, damage.expected);
      AppendChars(line, " fit");
      break;
    case DamageKind::UnknownVersion:
      AppendChars(line, "seal version ");
      AppendUnsigned(line, damage.present);
      AppendChars(line, ", this program reads versions ");
      AppendUnsigned(line, SealOldestVersion);
      AppendChars(line, " to ");
      AppendUnsigned(line, damage.expected);
      break;
    case DamageKind::WrongLength:
      AppendChars(line, "the payload has ");
      AppendUnsigned(line, damage.present);
      AppendChars(line, " bytes after its title block, ");
      AppendUnsigned(line, damage.expected);
      AppendChars(line, " expected");
      break;
    case DamageKind::WrongCrc:
      AppendChars(line, "the payload's CRC-32 is ");
      AppendHex32(line, static_cast<uint32_t>(damage.present), true);
      AppendChars(line, ", ");
      AppendHex32(line, static_cast<uint32_t>(damage.expected), true);
      AppendChars(line, " expected");
      break;
    case DamageKind::MisplacedSignature:
      AppendChars(line, "the certificate table the PE header names ends at byte ");
      AppendUnsigned(line, damage.present);
      AppendChars(line, ", the file at byte ");
      AppendUnsigned(line, damage.expected);
      break;
    case DamageKind::UnsealedSignature:
      AppendChars(line, "a certificate table follows a payload without a seal");
      break;
  }
}
