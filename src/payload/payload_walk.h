// An installer's payload read record by record from its file, with fixed
// buffers and the stub's own decoder. The stub's --list and --check, the
// totals of an install without the screens and zerith-pack's --list and
// --verify all walk it so, and print the lines formatted here: what one
// says of an installer, the others say too.
#pragma once

#include <cstdint>

#include "payload/format.h"
#include "payload/link_watch.h"
#include "payload/record_extension.h"
#include "payload/seal.h"
#include "platform/files.h"
#include "text/line_buffer.h"
#include "text/short_text.h"

struct PayloadWalk {
  DosFile* file = nullptr;    // open; the walk reads it from the payload on
  uint8_t* input = nullptr;   // ChunkBufferSize bytes: extension areas, the seal's
  uint8_t* output = nullptr;  // reads, chunks; and output, for walks that decode
  uint32_t payloadOffset = 0;
  uint64_t position = 0;  // payload bytes walked, the title block included;
                          // the bytes there are when it is cut off
  uint16_t ioResult = 0;  // of the read that failed
  LinkWatch links = {};   // a decoding walk follows the records as the stub does
  // What StartPayloadWalk found wrong with a signature after the payload.
  PayloadDamage tailDamage = {};
};

// What ends a walk: the payload cannot be read on from there.
enum class WalkFault : uint8_t {
  None,
  CutTitleBlock,  // the file ends inside the title block
  CutHeader,      // ... inside a record header
  CutChunks,      // ... before a record's terminating zero length
  BrokenArea,     // an extension area cut off or over ExtensionAreaMax bytes
  ReadError,      // ioResult says why
};

// Why the stub would not make a record as it stands, whatever its chunks
// hold; a decoding walk finds it.
enum class RecordRefusal : uint8_t {
  None,
  UnknownBits,      // extension bits this reader does not know
  BrokenArea,       // an extension area whose fields do not fit
  BelowLink,        // at or below a link made before (refusalName)
  OutOfOrder,       // after a link, not in record order
  LeavingLink,      // a link whose target leaves the tree
  DataWithoutFile,  // a directory or link with chunks, a size or a CRC
};

// What is wrong inside one record's chunks; the walk goes on after it.
enum class ChunkFault : uint8_t {
  None,
  LongChunk,    // a stored length above ChunkBufferSize (faultValue)
  Malformed,    // a stream that does not decode cleanly
  ShortOutput,  // a chunk that decodes to less than its preamble
};

struct WalkedRecord {
  RecordHeader header;
  RecordExtension extension;  // as stored, its texts scrambled
  ExtensionFault extensionFault = ExtensionFault::None;
  ShortText name;        // descrambled, the long name when there is one
  ShortText linkTarget;  // descrambled
  uint64_t stored = 0;   // payload bytes of the record, its header included
  uint32_t chunks = 0;   // not counting the terminator
  // Only a walk that decodes fills these.
  RecordRefusal refusal = RecordRefusal::None;
  ShortText refusalName;                     // the link a record lies below
  ChunkFault chunkFault = ChunkFault::None;  // the first one
  uint32_t faultValue = 0;
  uint64_t decoded = 0;  // data bytes after the preambles
  uint32_t crc = 0;      // of those bytes
};

// Positions the file at payloadOffset and reads the title block (as stored,
// scrambled, a seal in its tail when sealed). The file's reads then end
// where the payload does, before a signature that follows it
// (EndPayloadBeforeSignature), for this walk and every later reader.
WalkFault StartPayloadWalk(PayloadWalk& walk, uint32_t payloadOffset,
                           uint8_t (&titleBlock)[TitleBlockSize]);
struct SealCheck {
  bool sealed = false;
  Seal seal;
  PayloadDamage damage;
};
// The seal of the title block StartPayloadWalk gave (with the fault it
// gave), then what it found after the payload, and when there is a seal,
// the payload after the title block read against it with walk.input; the
// walk then goes on from the title block's end. The stub checks the same at
// start-up.
SealCheck CheckPayloadSeal(PayloadWalk& walk, WalkFault startFault,
                           const uint8_t (&titleBlock)[TitleBlockSize]);
// "seal: " and "ok" with its length and CRC-32, "none" or the damage.
void FormatSealLine(const SealCheck& check, LineBuffer& line);

// True at the end of the file: no record follows. False after a read error,
// which the next WalkRecord reports.
bool PayloadWalkEnded(PayloadWalk& walk);
// The next record, from its header and extension area to its terminating
// zero length. With decode, every chunk goes through DecompressChunk and the
// CRC and the record is held against what the stub refuses; without, the
// chunks are passed over.
WalkFault WalkRecord(PayloadWalk& walk, bool decode, WalkedRecord* record);

// The longest line formatted here: a name of 255 bytes escaped four times
// over, a link target likewise, and the columns around them.
constexpr size_t PayloadLineMax = 2560;

// Records by kind; one whose kind is unknown counts as a file.
struct EntryCounts {
  uint64_t files = 0;
  uint64_t directories = 0;
  uint64_t links = 0;
};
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
// The heading of the listing's columns, then one line per record.
const char* ListingHeadingLine();
void FormatListingLine(const WalkedRecord& record, LineBuffer& line);
// What a decoding walk found wrong with the record: what the stub refuses,
// else the first chunk fault, else a CRC-32 or size that does not match its
// header. False when nothing.
bool DescribeRecordFault(const WalkedRecord& record, LineBuffer& line);
// The record's name, then "ok" or its fault; a walk that ended inside the
// record (fault CutChunks or ReadError) gives that instead.
void FormatCheckLine(const PayloadWalk& walk, WalkFault fault, const WalkedRecord& record,
                     LineBuffer& line);
// Why the walk ended early, e.g. "a record header is cut off at payload byte
// 1234".
void DescribeWalkFault(const PayloadWalk& walk, WalkFault fault, LineBuffer& line);
