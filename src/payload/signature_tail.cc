#include "payload/signature_tail.h"

#include <cstring>

#include "payload/little_endian.h"

namespace {

// The DOS header in front of every PE file, and where it says the PE
// header is (e_lfanew).
constexpr uint8_t DosMagic[2] = {'M', 'Z'};
constexpr int DosHeaderSize = 64;
constexpr int PeHeaderPointerAt = 0x3C;
// From the PE header's start: its signature, the optional header's size in
// the file header after it, and the optional header.
constexpr uint8_t PeMagic[4] = {'P', 'E', 0, 0};
constexpr int OptionalHeaderSizeAt = 20;
constexpr int OptionalHeaderAt = 24;
// In the optional header: the number of data directories, then the
// directories themselves, 8 bytes each, at an offset that PE32 and PE32+
// (64-bit) files put differently.
constexpr uint16_t Pe32Magic = 0x10B;
constexpr uint16_t Pe32PlusMagic = 0x20B;
constexpr int Pe32DirectoryCountAt = 92;
constexpr int Pe32PlusDirectoryCountAt = 108;
constexpr int DirectoryEntrySize = 8;
constexpr int SecurityEntry = 4;
// Enough of the PE header for the security entry of either kind.
constexpr int PeHeaderReadSize =
    OptionalHeaderAt + Pe32PlusDirectoryCountAt + 4 + (SecurityEntry + 1) * DirectoryEntrySize;

// SeekRecord takes a 32-bit record number: a position beyond it is reached
// in steps.
void SeekTo(DosFile& file, uint64_t position) {
  constexpr uint64_t Step = uint64_t{1} << 30;
  if (position < Step) return SeekRecord(file, static_cast<int32_t>(position));
  SeekRecord(file, 0);
  while (position > 0) {
    const uint64_t step = position < Step ? position : Step;
    SkipRecords(file, static_cast<uint32_t>(step));
    position -= step;
  }
}

uint16_t ReadAt(DosFile& file, uint64_t position, uint8_t* into, uint16_t count) {
  SeekTo(file, position);
  return ReadBlock(file, into, count);
}

// Only zero bytes from the payload's end to the table, as many as bring it
// to the next multiple of CertificateTableAlignment.
bool IsPadding(DosFile& file, uint64_t payloadEnd, uint64_t tableStart) {
  const uint64_t aligned = (payloadEnd + CertificateTableAlignment - 1) /
                           CertificateTableAlignment * CertificateTableAlignment;
  if (payloadEnd > tableStart || tableStart != aligned) return false;
  uint8_t padding[CertificateTableAlignment] = {};
  const auto count = static_cast<uint16_t>(tableStart - payloadEnd);
  if (ReadAt(file, payloadEnd, padding, count) != count) return false;
  for (int i = 0; i < count; ++i) {
    if (padding[i] != 0) return false;
  }
  return true;
}

PayloadDamage FitPayloadBefore(DosFile& file, const CertificateTable& table, uint32_t payloadOffset,
                               const uint8_t (&titleBlock)[TitleBlockSize]) {
  const uint64_t tableEnd = table.start + table.length;
  if (tableEnd != table.fileSize) {
    return PayloadDamage{DamageKind::MisplacedSignature, tableEnd, table.fileSize};
  }
  file.readEnd = table.start;
  Seal seal;
  bool sealed = false;
  // A seal damaged in itself is the seal check's to report.
  if (ReadSeal(titleBlock, &seal, &sealed).kind != DamageKind::None || !sealed) {
    return PayloadDamage{DamageKind::UnsealedSignature};
  }
  const uint64_t payloadEnd = uint64_t{payloadOffset} + TitleBlockSize + seal.length;
  if (IsPadding(file, payloadEnd, table.start)) file.readEnd = payloadEnd;
  return PayloadDamage{};
}

}  // namespace

CertificateTable FindCertificateTable(DosFile& file) {
  CertificateTable table;
  table.fileSize = FileSize(file);
  uint8_t dos[DosHeaderSize];
  if (ReadAt(file, 0, dos, DosHeaderSize) != DosHeaderSize ||
      std::memcmp(dos, DosMagic, sizeof DosMagic) != 0) {
    return table;
  }
  const uint32_t peAt = ReadLe32(dos + PeHeaderPointerAt);
  if (peAt >= table.fileSize) return table;
  uint8_t pe[PeHeaderReadSize] = {};
  const uint16_t got = ReadAt(file, peAt, pe, PeHeaderReadSize);
  if (got < OptionalHeaderAt + 2 || std::memcmp(pe, PeMagic, sizeof PeMagic) != 0) return table;
  const uint8_t* optional = pe + OptionalHeaderAt;
  int countAt = 0;
  switch (ReadLe16(optional)) {
    case Pe32Magic:
      countAt = Pe32DirectoryCountAt;
      break;
    case Pe32PlusMagic:
      countAt = Pe32PlusDirectoryCountAt;
      break;
    default:
      return table;
  }
  const int entryAt = countAt + 4 + SecurityEntry * DirectoryEntrySize;
  const int entryEnd = entryAt + DirectoryEntrySize;
  if (ReadLe16(pe + OptionalHeaderSizeAt) < entryEnd || got < OptionalHeaderAt + entryEnd ||
      ReadLe32(optional + countAt) <= uint32_t{SecurityEntry}) {
    return table;
  }
  table.start = ReadLe32(optional + entryAt);
  table.length = ReadLe32(optional + entryAt + 4);
  return table;
}

PayloadDamage EndPayloadBeforeSignature(DosFile& file, uint32_t payloadOffset,
                                        const uint8_t (&titleBlock)[TitleBlockSize]) {
  // The table is found in the whole file, whatever an earlier call ended.
  file.readEnd = WholeFile;
  const CertificateTable table = FindCertificateTable(file);
  PayloadDamage damage;
  if (table.length != 0) damage = FitPayloadBefore(file, table, payloadOffset, titleBlock);
  SeekRecord(file, static_cast<int32_t>(payloadOffset + TitleBlockSize));
  return damage;
}
