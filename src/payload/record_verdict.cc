#include "payload/record_verdict.h"

#include <cstring>

#include "payload/payload_walk.h"
#include "payload/record_names.h"
#include "text/text_helpers.h"

namespace {

// A file or a link needs a last component of its own: an empty name, a
// trailing separator or a last "." name a directory, which a file cannot be
// written as.
bool EndsInAName(const ShortText& name) {
  int start = name.length;
  while (start > 0 && !IsSeparator(name.chars[start - 1])) --start;
  const int last = name.length - start;
  return last > 0 && !(last == 1 && name.chars[start] == '.');
}

bool IsNamedUnsafely(const WalkedRecord& record) {
  const ShortText& name = record.name;
  if (IsUnsafeName(name)) return true;
  // The host would cut the path short at a NUL and name another file.
  if (std::memchr(name.chars, 0, name.length) != nullptr) return true;
  return !IsDirectoryRecord(record) && !EndsInAName(name);
}

int LengthBehindDestination(const ShortText& name) {
  return name.length > 0 && name.chars[0] == '\\' ? name.length - 1 : name.length;
}

// A directory and something else of one name, one right after the other:
// whichever comes second cannot be made where the first stands.
bool ClashesWithPrevious(const LinkWatch& links, const WalkedRecord& record) {
  if (!links.hasPrevious || links.previousIsDirectory == IsDirectoryRecord(record)) return false;
  const NameBytes name = NameOf(record.name);
  const NameBytes previous = NameOf(links.previous);
  return IsAtOrBelow(name, previous) && IsAtOrBelow(previous, name);
}

}  // namespace

const char* VerdictMessage(RecordVerdict verdict) {
  switch (verdict) {
    case RecordVerdict::Accepted:
      return nullptr;
    case RecordVerdict::UnknownBits:
      return UnknownRecordMessage;
    case RecordVerdict::UnsealedExtension:
    case RecordVerdict::BrokenArea:
    case RecordVerdict::NegativeSize:
    case RecordVerdict::DataWithoutFile:
    case RecordVerdict::CutOff:
      return BrokenRecordMessage;
    case RecordVerdict::UnsafeName:
      return UnsafeNameMessage;
    case RecordVerdict::NameTooLong:
      return NameTooLongMessage;
    case RecordVerdict::BelowLink:
      return LinkInPathMessage;
    case RecordVerdict::OutOfOrder:
    case RecordVerdict::KindClash:
      return OutOfOrderMessage;
    case RecordVerdict::LeavingLink:
      return UnsafeLinkMessage;
    case RecordVerdict::Damaged:
      return CrcMessage;
  }
  return nullptr;
}

RecordVerdict JudgeRecord(const PayloadWalk& walk, const WalkedRecord& record) {
  // A version 1 seal promises records a reader of design records reads
  // right; one with extension bits is not what its seal says.
  if (record.header.reserved != 0 && walk.sealVersion == 1) return RecordVerdict::UnsealedExtension;
  switch (record.extensionFault) {
    case ExtensionFault::UnknownBits:
      return RecordVerdict::UnknownBits;
    case ExtensionFault::Malformed:
      return RecordVerdict::BrokenArea;
    case ExtensionFault::None:
      break;
  }
  const bool directory = IsDirectoryRecord(record);
  const bool link = IsLinkRecord(record);
  if (directory || link) {
    if (record.chunks > 0 || record.header.size != 0 || record.header.crc != 0)
      return RecordVerdict::DataWithoutFile;
  } else if (record.header.size < 0) {
    return RecordVerdict::NegativeSize;
  }
  if (IsNamedUnsafely(record)) return RecordVerdict::UnsafeName;
  if (LengthBehindDestination(record.name) + walk.longestDestination > ShortTextMax)
    return RecordVerdict::NameTooLong;
  switch (CheckAgainstLinks(walk.links, NameOf(record.name), directory)) {
    case LinkVerdict::BelowLink:
      return RecordVerdict::BelowLink;
    case LinkVerdict::OutOfOrder:
      return RecordVerdict::OutOfOrder;
    case LinkVerdict::Clear:
      break;
  }
  if (ClashesWithPrevious(walk.links, record)) return RecordVerdict::KindClash;
  if (link && !IsContainedLinkTarget(NameOf(record.name), NameOf(record.linkTarget)))
    return RecordVerdict::LeavingLink;
  return RecordVerdict::Accepted;
}

RecordVerdict JudgeRecordData(const WalkedRecord& record, uint32_t crc, uint64_t written) {
  // A size below 0 was refused before the data.
  const bool whole = crc == record.header.crc &&
                     written == static_cast<uint64_t>(static_cast<uint32_t>(record.header.size));
  return whole ? RecordVerdict::Accepted : RecordVerdict::Damaged;
}

void NoteAccepted(PayloadWalk& walk, const WalkedRecord& record, bool madeLink) {
  NoteRecord(walk.links, NameOf(record.name), IsDirectoryRecord(record), madeLink);
}

bool IsUnsafeName(const ShortText& name) {
  int componentStart = 0;
  for (int i = 0; i <= name.length; ++i) {
    if (i < name.length && !IsSeparator(name.chars[i])) continue;
    if (i - componentStart == 2 && name.chars[componentStart] == '.' &&
        name.chars[componentStart + 1] == '.') {
      return true;
    }
    componentStart = i + 1;
  }
  return false;
}
