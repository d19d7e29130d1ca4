#include "payload/payload_walk.h"

#include "payload/crc32.h"
#include "payload/decompress.h"
#include "payload/escape.h"
#include "payload/record_names.h"
#include "payload/signature_tail.h"
#include "platform/io_result.h"

namespace {

// Listing columns, as zerith-pack has always printed them.
constexpr size_t KindColumnWidth = 4;
constexpr int ModeColumnWidth = 4;
constexpr size_t NameColumnWidth = 40;
constexpr int NumberColumnWidth = 12;
constexpr size_t CrcColumnWidth = 8;
// The columns' names over those widths.
constexpr char ListingHeading[] =
    "kind mode name                                             size       stored      crc";
static_assert(sizeof ListingHeading - 1 == KindColumnWidth + 1 + ModeColumnWidth + 1 +
                                               NameColumnWidth + 1 + 2 * (NumberColumnWidth + 1) +
                                               CrcColumnWidth);

// A failed operation's code is kept for the message; true when none.
bool Readable(PayloadWalk& walk) {
  const uint16_t code = TakeIoResult();
  if (code != 0 && walk.ioResult == 0) walk.ioResult = code;
  return walk.ioResult == 0;
}

// Bytes the walk does not need: skipped, or read for the CRC when one is
// taken. False when the file ends first (*cut) or a read fails.
bool PassOver(PayloadWalk& walk, uint16_t count, bool* cut) {
  if (walk.crc == nullptr) {
    SkipRecords(*walk.file, count);
    walk.position += count;
    return Readable(walk);
  }
  while (count > 0) {
    const uint16_t piece = count < ChunkBufferSize ? count : ChunkBufferSize;
    if (!ReadWalkBytes(walk, walk.input, piece, cut)) return false;
    count = static_cast<uint16_t>(count - piece);
  }
  return true;
}

void NoteChunkFault(WalkedRecord* record, ChunkFault fault, uint32_t value) {
  if (record->chunkFault != ChunkFault::None) return;
  record->chunkFault = fault;
  record->faultValue = value;
}

// One chunk's stored bytes are in walk.input: decoded, checked and counted.
void DecodeChunk(PayloadWalk& walk, uint16_t length, WalkedRecord* record) {
  RemoveChunkBias(walk.input, length);
  bool malformed = false;
  const uint16_t produced = DecompressChunk(walk.input, length, walk.output, &malformed);
  if (malformed) NoteChunkFault(record, ChunkFault::Malformed, 0);
  if (produced < PreambleLength) return NoteChunkFault(record, ChunkFault::ShortOutput, produced);
  const uint16_t data = static_cast<uint16_t>(produced - PreambleLength);
  record->crc = Crc32Update(record->crc, walk.output + PreambleLength, data);
  record->decoded += data;
}

// Blanks until the line holds `width` characters from `start` on: the bytes
// that do not continue a UTF-8 sequence, so a name keeps its column.
void PadToCharacters(LineBuffer& line, size_t start, size_t width) {
  size_t characters = 0;
  for (size_t i = start; i < line.length; ++i) {
    if ((static_cast<uint8_t>(line.text[i]) & 0xC0) != 0x80) ++characters;
  }
  if (characters < width) PadToColumn(line, line.length + width - characters);
}

void AppendEscapedName(LineBuffer& line, const ShortText& name) {
  char escaped[EscapedPerByte * ShortTextMax + 1];
  EscapeName(name.chars, name.length, escaped);
  AppendChars(line, escaped);
}

// The extension area after a header whose `reserved` is not 0.
WalkFault ReadExtension(PayloadWalk& walk, WalkedRecord* record) {
  uint8_t lengthBytes[ExtensionLengthSize];
  bool cut = false;
  if (!ReadWalkBytes(walk, lengthBytes, ExtensionLengthSize, &cut)) {
    return cut ? WalkFault::CutChunks : WalkFault::ReadError;
  }
  const uint16_t length = ReadLe16(lengthBytes);
  if (length > ExtensionAreaMax) return WalkFault::BrokenArea;
  if (length > 0 && !ReadWalkBytes(walk, walk.input, length, &cut)) {
    return cut ? WalkFault::CutChunks : WalkFault::ReadError;
  }
  record->stored += ExtensionLengthSize + length;
  record->extensionFault =
      ParseRecordExtension(record->header.reserved, walk.input, length, &record->extension);
  return WalkFault::None;
}

// As the extraction would judge the record, with the records before as it
// has seen them.
void JudgeWalkedRecord(PayloadWalk& walk, WalkedRecord* record) {
  record->verdict = JudgeRecord(walk, *record);
  if (record->verdict != RecordVerdict::Accepted) {
    if (record->verdict == RecordVerdict::BelowLink)
      AssignText(record->lastLink, walk.links.lastLink);
    return;
  }
  const bool file = !IsDirectoryRecord(*record) && !IsLinkRecord(*record);
  NoteAccepted(walk, *record, IsLinkRecord(*record));
  if (file) record->verdict = JudgeRecordData(*record, record->crc, record->decoded);
}

void AppendChunkFault(const WalkedRecord& record, LineBuffer& line) {
  switch (record.chunkFault) {
    case ChunkFault::LongChunk:
      AppendChars(line, "a chunk length of ");
      AppendUnsigned(line, record.faultValue);
      AppendChars(line, " is over ");
      AppendUnsigned(line, ChunkBufferSize);
      return;
    case ChunkFault::Malformed:
      AppendChars(line, "a chunk's stream is malformed");
      return;
    case ChunkFault::ShortOutput:
      AppendChars(line, "a chunk decodes to less than its preamble");
      return;
    case ChunkFault::None:
      return;
  }
}

// What the verdict rests on, after its message.
void AppendVerdictDetail(const WalkedRecord& record, LineBuffer& line) {
  switch (record.verdict) {
    case RecordVerdict::Accepted:
      return;
    case RecordVerdict::UnsealedExtension:
      AppendChars(line, "extension bits 0x");
      AppendHex32(line, record.header.reserved);
      return AppendChars(line, " under a version 1 seal");
    case RecordVerdict::UnknownBits:
      AppendChars(line, "unknown extension bits in 0x");
      return AppendHex32(line, record.header.reserved);
    case RecordVerdict::BrokenArea:
      AppendChars(line, "a broken extension area, bits 0x");
      return AppendHex32(line, record.header.reserved);
    case RecordVerdict::NegativeSize:
      AppendChars(line, "a size of ");
      return AppendSigned(line, record.header.size);
    case RecordVerdict::DataWithoutFile:
      return AppendChars(line, "a directory or link with data, a size or a CRC-32");
    case RecordVerdict::UnsafeName:
      return AppendChars(line, "a name with a .. component, a NUL or no last component");
    case RecordVerdict::NameTooLong:
      AppendChars(line, "over ");
      AppendUnsigned(line, LongestFittingName);
      return AppendChars(line, " bytes");
    case RecordVerdict::BelowLink:
      AppendChars(line, "at or below the link ");
      return AppendEscapedName(line, record.lastLink);
    case RecordVerdict::OutOfOrder:
      return AppendChars(line, "after a link, out of record order");
    case RecordVerdict::KindClash:
      return AppendChars(line, "a directory and another kind of one name, one after the other");
    case RecordVerdict::LeavingLink:
      AppendChars(line, "the target ");
      AppendEscapedName(line, record.linkTarget);
      return AppendChars(line, " leaves the tree");
    case RecordVerdict::CutOff:
      return AppendChars(line, "the payload ends inside it");
    case RecordVerdict::Damaged:
      break;
  }
  if (record.crc != record.header.crc) {
    AppendChars(line, "CRC-32 stored ");
    AppendHex32(line, record.header.crc);
    AppendChars(line, ", decoded ");
    return AppendHex32(line, record.crc);
  }
  AppendChars(line, "size stored ");
  AppendSigned(line, record.header.size);
  AppendChars(line, ", decoded ");
  AppendUnsigned(line, record.decoded);
}

const char* KindOf(const WalkedRecord& record) {
  if (record.extensionFault != ExtensionFault::None) return "?";
  switch (record.extension.kind) {
    case RecordKind::Directory:
      return "dir";
    case RecordKind::Link:
      return "link";
    case RecordKind::File:
      break;
  }
  return "file";
}

// After the CRC: a link's target, or what is wrong with the extension.
void AppendListingTail(const WalkedRecord& record, LineBuffer& line) {
  const char* before = nullptr;
  switch (record.extensionFault) {
    case ExtensionFault::UnknownBits:
      before = " (unknown extension bits in 0x";
      break;
    case ExtensionFault::Malformed:
      before = " (broken extension, bits 0x";
      break;
    case ExtensionFault::None:
      if (!IsLinkRecord(record)) return;
      AppendChars(line, " -> ");
      return AppendEscapedName(line, record.linkTarget);
  }
  AppendChars(line, before);
  AppendHex32(line, record.header.reserved);
  AppendChar(line, ')');
}

}  // namespace

bool ReadWalkBytes(PayloadWalk& walk, uint8_t* into, uint16_t count, bool* cut) {
  const uint16_t got = ReadBlock(*walk.file, into, count);
  if (!Readable(walk)) return false;
  if (walk.crc != nullptr) {
    walk.crc->crc = Crc32Update(walk.crc->crc, into, got);
    walk.crc->length += got;
  }
  *cut = got != count;
  if (*cut) return false;
  walk.position += count;
  return true;
}

namespace {

// Records until the payload's end or a fault, each counted.
void CountRecords(PayloadWalk& walk, PayloadTotals* totals) {
  WalkFault fault = WalkFault::None;
  while (fault == WalkFault::None && !PayloadWalkEnded(walk)) {
    WalkedRecord record;
    fault = WalkRecord(walk, false, &record);
    CountEntry(totals->entries, record);
    if (record.header.size <= 0) continue;
    const auto size = static_cast<uint64_t>(record.header.size);
    totals->bytes += size;
    if (IsLinkRecord(record)) continue;
    for (int i = 0; i < RoundedBlockSizes; ++i) {
      const uint64_t block = uint64_t{1} << (RoundedBlockShiftFirst + i);
      totals->rounded[i] += (size + block - 1) / block * block;
    }
  }
  totals->fault = fault;
  totals->faultPosition = walk.position;
  totals->faultIoResult = walk.ioResult;
}

}  // namespace

WalkFault StartPayloadWalk(PayloadWalk& walk, uint32_t payloadOffset,
                           uint8_t (&titleBlock)[TitleBlockSize]) {
  walk.payloadOffset = payloadOffset;
  walk.position = 0;
  walk.ioResult = 0;
  SeekRecord(*walk.file, static_cast<int32_t>(payloadOffset));
  if (!Readable(walk)) return WalkFault::ReadError;
  const uint16_t got = ReadBlock(*walk.file, titleBlock, TitleBlockSize);
  if (!Readable(walk)) return WalkFault::ReadError;
  walk.position = got;
  if (got != TitleBlockSize) return WalkFault::CutTitleBlock;
  Seal seal;
  bool sealed = false;
  ReadSeal(titleBlock, &seal, &sealed);
  walk.sealVersion = sealed ? seal.version : 0;
  walk.tailDamage = EndPayloadBeforeSignature(*walk.file, payloadOffset, titleBlock);
  return Readable(walk) ? WalkFault::None : WalkFault::ReadError;
}

SealCheck CheckPayloadSeal(PayloadWalk& walk, WalkFault startFault,
                           const uint8_t (&titleBlock)[TitleBlockSize], PayloadTotals* totals,
                           InstallerSettings* settings) {
  SealCheck check;
  if (startFault == WalkFault::CutTitleBlock) {
    check.damage = CutTitleBlockDamage(static_cast<int>(walk.position));
    return check;
  }
  if (startFault != WalkFault::None) return check;
  check.damage = ReadSeal(titleBlock, &check.seal, &check.sealed);
  if (check.damage.kind == DamageKind::None) check.damage = walk.tailDamage;
  if (check.damage.kind != DamageKind::None || (!check.sealed && totals == nullptr)) return check;
  PayloadCrc crc;
  if (totals != nullptr) {
    if (check.sealed) walk.crc = &crc;
    totals->settingsFault = ReadSettings(walk, settings);
    totals->recordsAt = walk.position;
    if (totals->settingsFault == WalkFault::None) CountRecords(walk, totals);
    walk.crc = nullptr;
  }
  // What the count left, or all of it.
  while (check.sealed) {
    const uint16_t got = ReadBlock(*walk.file, walk.input, ChunkBufferSize);
    if (!Readable(walk)) return check;
    crc.length += got;
    crc.crc = Crc32Update(crc.crc, walk.input, got);
    if (got < ChunkBufferSize) break;
  }
  if (check.sealed) check.damage = CompareWithSeal(check.seal, crc.length, crc.crc);
  walk.position = totals != nullptr ? totals->recordsAt : TitleBlockSize;
  SeekRecord(*walk.file, static_cast<int32_t>(walk.payloadOffset + walk.position));
  Readable(walk);
  return check;
}

void FormatSealLine(const SealCheck& check, LineBuffer& line) {
  AppendChars(line, "seal: ");
  if (check.damage.kind != DamageKind::None) {
    AppendDamage(line, check.damage);
  } else if (check.sealed) {
    AppendChars(line, "ok, ");
    AppendUnsigned(line, check.seal.length);
    AppendChars(line, " bytes, CRC-32 ");
    AppendHex32(line, check.seal.crc, true);
  } else {
    AppendChars(line, "none (not made by zerith-pack, or by an older one)");
  }
}

bool PayloadWalkEnded(PayloadWalk& walk) {
  const bool atEnd = AtEndOfFile(*walk.file);
  return Readable(walk) && atEnd;
}

bool IsDirectoryRecord(const WalkedRecord& record) {
  return record.extensionFault == ExtensionFault::None &&
         record.extension.kind == RecordKind::Directory;
}

bool IsLinkRecord(const WalkedRecord& record) {
  return record.extensionFault == ExtensionFault::None && record.extension.kind == RecordKind::Link;
}

WalkFault ReadRecordHead(PayloadWalk& walk, WalkedRecord* record) {
  *record = WalkedRecord{};
  if (walk.ioResult != 0) return WalkFault::ReadError;
  uint8_t bytes[RecordHeaderSize];
  bool cut = false;
  if (!ReadWalkBytes(walk, bytes, RecordHeaderSize, &cut)) {
    return cut ? WalkFault::CutHeader : WalkFault::ReadError;
  }
  record->header = ParseRecordHeader(bytes);
  record->stored = RecordHeaderSize;
  AssignText(record->name, DescrambleText(record->header.name));
  if (record->header.reserved != 0) {
    const WalkFault fault = ReadExtension(walk, record);
    if (fault != WalkFault::None) return fault;
  }
  if (record->extensionFault == ExtensionFault::None && record->extension.hasLongName)
    AssignText(record->name, DescrambleText(record->extension.longName));
  AssignText(record->linkTarget, DescrambleText(record->extension.target));
  return WalkFault::None;
}

WalkFault WalkRecord(PayloadWalk& walk, bool decode, WalkedRecord* record) {
  WalkFault fault = ReadRecordHead(walk, record);
  if (fault == WalkFault::CutChunks) record->verdict = RecordVerdict::CutOff;
  if (fault != WalkFault::None) return fault;
  bool cut = false;
  for (;;) {
    uint8_t lengthBytes[ChunkLengthSize];
    if (!ReadWalkBytes(walk, lengthBytes, ChunkLengthSize, &cut)) break;
    const uint16_t length = ReadLe16(lengthBytes);
    record->stored += ChunkLengthSize + length;
    if (length == 0) {
      if (decode) JudgeWalkedRecord(walk, record);
      return WalkFault::None;
    }
    ++record->chunks;
    if (decode && length <= ChunkBufferSize) {
      if (!ReadWalkBytes(walk, walk.input, length, &cut)) break;
      DecodeChunk(walk, length, record);
      continue;
    }
    // Passed over; a chunk cut short shows as a missing terminator.
    if (decode) NoteChunkFault(record, ChunkFault::LongChunk, length);
    if (!PassOver(walk, length, &cut)) break;
  }
  if (!cut) return WalkFault::ReadError;
  record->verdict = RecordVerdict::CutOff;
  return WalkFault::CutChunks;
}

void CountEntry(EntryCounts& counts, const WalkedRecord& record) {
  if (IsDirectoryRecord(record)) {
    ++counts.directories;
  } else if (IsLinkRecord(record)) {
    ++counts.links;
  } else {
    ++counts.files;
  }
}

uint64_t EntriesOf(const EntryCounts& counts) {
  return counts.files + counts.directories + counts.links;
}

void AppendEntryCounts(LineBuffer& line, const EntryCounts& counts) {
  AppendUnsigned(line, counts.files);
  AppendChars(line, counts.files == 1 ? " file" : " files");
  if (counts.directories > 0) {
    AppendChars(line, ", ");
    AppendUnsigned(line, counts.directories);
    AppendChars(line, counts.directories == 1 ? " directory" : " directories");
  }
  if (counts.links > 0) {
    AppendChars(line, ", ");
    AppendUnsigned(line, counts.links);
    AppendChars(line, counts.links == 1 ? " link" : " links");
  }
}

void FormatTitleLine(const uint8_t (&titleBlock)[TitleBlockSize], LineBuffer& line) {
  const ShortText title = DescrambleText(ParseTitleBlock(titleBlock));
  char escaped[EscapedPerByte * TitleMaxLength + 1];
  EscapeTitle(title.chars, title.length, escaped);
  AppendChars(line, "title: ");
  AppendChars(line, escaped);
}

const char* ListingHeadingLine() {
  return ListingHeading;
}

void FormatListingLine(const WalkedRecord& record, LineBuffer& line) {
  size_t start = line.length;
  AppendChars(line, KindOf(record));
  PadToColumn(line, start + KindColumnWidth);
  AppendChar(line, ' ');
  const bool hasMode = record.extensionFault == ExtensionFault::None && record.extension.hasMode &&
                       !IsLinkRecord(record);
  if (hasMode) {
    AppendOctal(line, record.extension.mode, ModeColumnWidth);
  } else {
    PadToColumn(line, line.length + ModeColumnWidth - 1);
    AppendChar(line, '-');
  }
  AppendChar(line, ' ');
  start = line.length;
  AppendEscapedName(line, record.name);
  PadToCharacters(line, start, NameColumnWidth);
  AppendChar(line, ' ');
  AppendSigned(line, record.header.size, NumberColumnWidth);
  AppendChar(line, ' ');
  AppendUnsigned(line, record.stored, NumberColumnWidth);
  AppendChar(line, ' ');
  AppendHex32(line, record.header.crc);
  AppendListingTail(record, line);
}

bool DescribeRecordFault(const WalkedRecord& record, LineBuffer& line) {
  const RecordVerdict verdict = record.verdict;
  // The extraction stops on a broken chunk before it could check the data.
  if (record.chunkFault != ChunkFault::None &&
      (verdict == RecordVerdict::Accepted || verdict == RecordVerdict::Damaged)) {
    AppendChunkFault(record, line);
    return true;
  }
  if (verdict == RecordVerdict::Accepted) return false;
  AppendChars(line, VerdictMessage(verdict));
  AppendChars(line, " (");
  AppendVerdictDetail(record, line);
  AppendChar(line, ')');
  return true;
}

void FormatCheckLine(const PayloadWalk& walk, WalkFault fault, const WalkedRecord& record,
                     LineBuffer& line) {
  const size_t start = line.length;
  AppendEscapedName(line, record.name);
  PadToCharacters(line, start, NameColumnWidth);
  AppendChar(line, ' ');
  if (fault != WalkFault::None && fault != WalkFault::CutChunks)
    return DescribeWalkFault(walk, fault, line);
  if (!DescribeRecordFault(record, line)) AppendChars(line, "ok");
}

bool TotalsHoldTogether(const PayloadTotals& totals) {
  return totals.fault == WalkFault::None || totals.fault == WalkFault::CutChunks;
}

void DescribeTotalsFault(const PayloadTotals& totals, LineBuffer& line) {
  PayloadWalk walk;
  walk.position = totals.faultPosition;
  walk.ioResult = totals.faultIoResult;
  DescribeWalkFault(walk, totals.fault, line);
}

void DescribeWalkFault(const PayloadWalk& walk, WalkFault fault, LineBuffer& line) {
  switch (fault) {
    case WalkFault::None:
      break;
    case WalkFault::CutTitleBlock:
      AppendChars(line, "the title block is cut off");
      break;
    case WalkFault::CutHeader:
      AppendChars(line, "a record header is cut off at payload byte ");
      AppendUnsigned(line, walk.position);
      break;
    case WalkFault::CutChunks:
      AppendChars(line, "a record is cut off before its terminator");
      break;
    case WalkFault::BrokenArea:
      AppendChars(line, "an extension area is over ");
      AppendUnsigned(line, ExtensionAreaMax);
      AppendChars(line, " bytes");
      break;
    case WalkFault::BrokenSettings:
      DescribeSettingsProblem(walk, line);
      break;
    case WalkFault::UnknownVersion:
      AppendDamage(line, PayloadDamage{DamageKind::UnknownVersion, walk.sealVersion, SealVersion});
      break;
    case WalkFault::ReadError:
      AppendChars(line, "a read failed with I/O result ");
      AppendUnsigned(line, walk.ioResult);
      break;
  }
}
