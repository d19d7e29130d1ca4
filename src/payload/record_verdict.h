// What every reader of an installer says of one record: the extraction
// (on the screens and with --target), the stub's --check and zerith-pack's
// --verify all judge a record here and give the same verdict in the same
// words, the message the screens show on its status line.
#pragma once

#include <cstdint>

#include "payload/record_extension.h"

struct PayloadWalk;
struct WalkedRecord;

enum class RecordVerdict : uint8_t {
  Accepted,
  // Refused before anything of the record is made.
  UnsealedExtension,  // extension bits under a seal that promises design records only
  UnknownBits,        // extension bits this reader does not know
  BrokenArea,         // an extension area whose fields do not fit
  NegativeSize,       // a file whose size field is below 0
  DataWithoutFile,    // a directory or link with chunks, a size or a CRC
  UnsafeName,         // a ".." component, a NUL, or a file or link named by no last component
  NameTooLong,        // longer than fits behind the longest destination
  BelowLink,          // at or below the last link made
  OutOfOrder,         // after a link, not after the record before in record order
  KindClash,          // a directory right after a file or link of one name, or the other
                      // way round
  LeavingLink,        // a link whose target leaves the tree
  // Found in the data.
  CutOff,   // the payload ends inside the record
  Damaged,  // the data's CRC-32 or length differ from the header's
};

// The words of each verdict, as its status line ends.
constexpr char UnsafeNameMessage[] = "UNSAFE NAME! FILE SKIPPED";
constexpr char NameTooLongMessage[] = "NAME TOO LONG! FILE SKIPPED";
constexpr char LinkInPathMessage[] = "LINK IN PATH! FILE SKIPPED";
constexpr char OutOfOrderMessage[] = "OUT OF ORDER! FILE SKIPPED";
constexpr char UnsafeLinkMessage[] = "UNSAFE LINK! LINK SKIPPED";
constexpr char UnknownRecordMessage[] = "UNKNOWN RECORD! SKIPPED";
constexpr char BrokenRecordMessage[] = "BROKEN RECORD! SKIPPED";
constexpr char CrcMessage[] = "CRC ERROR! BROKEN ARGIVE";

// nullptr for Accepted.
const char* VerdictMessage(RecordVerdict verdict);

// The longest destination a name must fit behind: the 60 characters the
// destination field takes and the backslash added to them. Where there is no
// destination (--check, --verify) and where the real one is shorter, a name
// is judged against this one, so that every reader says the same of it.
constexpr int LongestDestination = 61;
// The longest name in a record that fits, its leading backslash included.
constexpr int LongestFittingName = ShortTextMax - LongestDestination + 1;
static_assert(LongestFittingName == StoredNameMaxLength);

// The record as its header and extension area give it, against the records
// before it as the walk has noted them. Apart from the data checks below,
// everything a reader refuses is found here; a directory's or link's chunks
// count, so those are judged once their chunks are read. No side effects:
// NoteAccepted notes a record that is acted on.
RecordVerdict JudgeRecord(const PayloadWalk& walk, const WalkedRecord& record);
// A file's data against its header: Damaged, or Accepted.
RecordVerdict JudgeRecordData(const WalkedRecord& record, uint32_t crc, uint64_t written);
// The record becomes the one before the next; madeLink when a link was made
// (a walk that makes nothing takes every accepted link as made).
void NoteAccepted(PayloadWalk& walk, const WalkedRecord& record, bool madeLink);

// True when the descrambled name has a ".." component; backslash and slash
// both separate components, as in every DOS path on the host.
bool IsUnsafeName(const ShortText& name);
