// An installer's payload read record by record from its file, with fixed
// buffers and the stub's own decoder. The stub's --list and --check, the
// totals of an install without the screens and zerith-pack's --list and
// --verify all walk it so, and print the lines formatted here: what one
// says of an installer, the others say too.
#pragma once

#include <cstdint>

#include "payload/escape.h"
#include "payload/format.h"
#include "payload/link_watch.h"
#include "payload/record_extension.h"
#include "payload/record_verdict.h"
#include "payload/seal.h"
#include "payload/settings.h"
#include "platform/files.h"
#include "text/line_buffer.h"
#include "text/short_text.h"

// The CRC-32 of payload bytes as a walk reads them, and their number.
struct PayloadCrc {
  uint32_t crc = 0;
  uint64_t length = 0;
};

struct PayloadWalk {
  DosFile* file = nullptr;    // open; the walk reads it from the payload on
  uint8_t* input = nullptr;   // ChunkBufferSize bytes: extension areas, the seal's
  uint8_t* output = nullptr;  // reads, chunks; and output, for walks that decode
  uint32_t payloadOffset = 0;
  uint64_t position = 0;                        // payload bytes walked, the title block included;
                                                // the bytes there are when it is cut off
  uint16_t ioResult = 0;                        // of the read that failed
  uint8_t sealVersion = 0;                      // the title block's seal, 0 for none
  int longestDestination = LongestDestination;  // what names must fit behind
  LinkWatch links = {};  // a judging walk follows the records as the stub does
  // What StartPayloadWalk found wrong with a signature after the payload.
  PayloadDamage tailDamage = {};
  SettingsProblem settingsProblem = {};  // what ReadSettings found wrong
  // Not nullptr: every byte the walk reads after the title block goes into
  // it, and chunks are read rather than passed over.
  PayloadCrc* crc = nullptr;
};

// What ends a walk: the payload cannot be read on from there.
enum class WalkFault : uint8_t {
  None,
  CutTitleBlock,   // the file ends inside the title block
  CutHeader,       // ... inside a record header
  CutChunks,       // ... after a record's header, before its terminating zero length
  BrokenArea,      // an extension area over ExtensionAreaMax bytes
  BrokenSettings,  // walk.settingsProblem says what
  UnknownVersion,  // a seal version past SealVersion: the records may read otherwise
  ReadError,       // ioResult says why
};

// What is wrong inside one record's chunks; the walk goes on after it.
enum class ChunkFault : uint8_t {
  None,
  LongChunk,    // a stored length above ChunkBufferSize (faultValue)
  Malformed,    // a stream that does not decode cleanly
  ShortOutput,  // a chunk that decodes to less than its preamble
};

struct WalkedRecord {
  RecordHeader header = {};
  RecordExtension extension;  // as stored, its texts scrambled
  ExtensionFault extensionFault = ExtensionFault::None;
  ShortText name;        // descrambled, the long name when there is one
  ShortText linkTarget;  // descrambled
  uint64_t stored = 0;   // payload bytes of the record, its header included
  uint32_t chunks = 0;   // not counting the terminator
  // Only a walk that decodes fills these.
  RecordVerdict verdict = RecordVerdict::Accepted;
  ShortText lastLink;                        // the link made before, for BelowLink
  ChunkFault chunkFault = ChunkFault::None;  // the first one
  uint32_t faultValue = 0;
  uint64_t decoded = 0;  // data bytes after the preambles
  uint32_t crc = 0;      // of those bytes
};

bool IsDirectoryRecord(const WalkedRecord& record);
bool IsLinkRecord(const WalkedRecord& record);

// Positions the file at payloadOffset and reads the title block (as stored,
// scrambled, a seal in its tail when sealed) and notes the seal's version.
// The file's reads then end where the payload does, before a signature that
// follows it (EndPayloadBeforeSignature), for this walk and every later reader.
WalkFault StartPayloadWalk(PayloadWalk& walk, uint32_t payloadOffset,
                           uint8_t (&titleBlock)[TitleBlockSize]);
struct SealCheck {
  bool sealed = false;
  Seal seal;
  PayloadDamage damage;
};
// Records by kind; one whose kind is unknown counts as a file.
struct EntryCounts {
  uint64_t files = 0;
  uint64_t directories = 0;
  uint64_t links = 0;
};
// What the records add up to, counted in the same reading as the seal's
// check: what the progress and a look at the destination's room need.
// Each file's size is also rounded up to whole blocks of every size that
// file systems give them, 512 bytes to 64 KiB, so that the room an install
// needs is known before the destination is (SpaceNeeded).
constexpr int RoundedBlockShiftFirst = 9;
constexpr int RoundedBlockSizes = 8;
struct PayloadTotals {
  EntryCounts entries;
  uint64_t bytes = 0;                         // the headers' sizes
  uint64_t rounded[RoundedBlockSizes] = {};   // files' sizes in blocks of 512 << i bytes
  uint64_t recordsAt = 0;                     // payload position of the first record
  WalkFault settingsFault = WalkFault::None;  // of ReadSettings, before the records
  // What ended the count before the payload's end, and where
  // (DescribeTotalsFault).
  WalkFault fault = WalkFault::None;
  uint64_t faultPosition = 0;
  uint16_t faultIoResult = 0;
};
// The seal of the title block StartPayloadWalk gave (with the fault it
// gave), then what it found after the payload, and when there is a seal,
// the payload after the title block read against it with walk.input; the
// walk then goes on from the title block's end. The stub checks the same at
// start-up. With totals, the settings (into *settings) and the records are
// read from the same reading, sealed or not (a payload without damage only),
// and the walk goes on from the first record.
SealCheck CheckPayloadSeal(PayloadWalk& walk, WalkFault startFault,
                           const uint8_t (&titleBlock)[TitleBlockSize],
                           PayloadTotals* totals = nullptr, InstallerSettings* settings = nullptr);
// "seal: " and "ok" with its length and CRC-32, "none" or the damage.
void FormatSealLine(const SealCheck& check, LineBuffer& line);

// After the title block, or after CheckPayloadSeal: under a seal version
// from SettingsSealVersion on, reads the settings record into *settings and
// leaves the file at the first record; under an older one, or none, there
// is none and nothing is read. A version this program does not know is
// refused rather than misread. Every reader of the records calls it, so no
// reader takes the settings for a record. *settings is filled in, so it
// starts as InstallerSettings{}; its licence points into a buffer of this
// module, which the next call overwrites.
WalkFault ReadSettings(PayloadWalk& walk, InstallerSettings* settings);
// False when the file ends first (*cut) or a read fails; walk.position
// counts the bytes read.
bool ReadWalkBytes(PayloadWalk& walk, uint8_t* into, uint16_t count, bool* cut);

// True at the end of the file: no record follows. False after a read error,
// which the next WalkRecord reports.
bool PayloadWalkEnded(PayloadWalk& walk);
// The record's header and extension area, its name and link target
// descrambled; the file is left at its first chunk length. The one reading
// of a record's head, the extraction's too. CutChunks when the file ends in
// the extension area (the header's name is then the record's).
WalkFault ReadRecordHead(PayloadWalk& walk, WalkedRecord* record);
// The next record, from its head to its terminating zero length. With
// decode, every chunk goes through DecompressChunk and the CRC, and the
// record is judged as the extraction judges it (JudgeRecord, then
// JudgeRecordData for a file); without, the chunks are passed over. A record
// cut off in its chunks gives CutChunks with the verdict CutOff.
WalkFault WalkRecord(PayloadWalk& walk, bool decode, WalkedRecord* record);

// The longest line formatted here: a name of 255 bytes escaped four times
// over, a link target likewise, and the columns around them.
constexpr size_t PayloadLineMax = 2560;

void CountEntry(EntryCounts& counts, const WalkedRecord& record);
uint64_t EntriesOf(const EntryCounts& counts);
// "4 files, 2 directories, 1 link": directories and links only when there
// are any.
void AppendEntryCounts(LineBuffer& line, const EntryCounts& counts);

// The lines both programs print. Names and the title are escaped
// (payload/escape.h).
//
// "title: " and the descrambled title.
void FormatTitleLine(const uint8_t (&titleBlock)[TitleBlockSize], LineBuffer& line);
// "setup: " and the setup command: each argument escaped as names are, one
// that is empty or holds a blank or a double quote in double quotes, with
// a double quote inside written \x22. False, with nothing appended, when
// there is no setup command.
bool FormatSetupLine(const InstallerSettings& settings, LineBuffer& line);
// Room for the longest setup line this host holds.
constexpr size_t SetupLineMax = 8 + (EscapedPerByte + 4) * SetupArgumentsHeld;
// The heading of the listing's columns, then one line per record. The
// columns: kind 4, mode 4, name 40, size 12, stored 12, CRC-32 8, one blank
// between them, counted in characters (a UTF-8 name keeps its column); a
// longer name pushes the rest to the right.
const char* ListingHeadingLine();
void FormatListingLine(const WalkedRecord& record, LineBuffer& line);
// What a decoding walk found wrong with the record: its verdict's message
// (record_verdict.h), the words the extraction shows, with what it found in
// brackets; else the first chunk fault, on which the extraction stops. False
// when nothing.
bool DescribeRecordFault(const WalkedRecord& record, LineBuffer& line);
// The record's name, then "ok" or its fault; a walk that ended inside the
// record with a read error gives that instead.
void FormatCheckLine(const PayloadWalk& walk, WalkFault fault, const WalkedRecord& record,
                     LineBuffer& line);
// What walk.settingsProblem says, e.g. "settings field 5 is unknown,
// repeated or out of order".
void DescribeSettingsProblem(const PayloadWalk& walk, LineBuffer& line);
// Why the walk ended early, e.g. "a record header is cut off at payload byte
// 1234".
void DescribeWalkFault(const PayloadWalk& walk, WalkFault fault, LineBuffer& line);
// The same for what ended a count of the totals.
void DescribeTotalsFault(const PayloadTotals& totals, LineBuffer& line);
// Whether the count holds together: it reached the payload's end, or a
// record cut off after its header, which the extraction names as every
// reader does.
bool TotalsHoldTogether(const PayloadTotals& totals);
