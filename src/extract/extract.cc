#include "extract/extract.h"

#include <cmath>
#include <cstring>

#include "extract/leftovers.h"
#include "extract/line_report.h"
#include "extract/probe.h"
#include "extract/run_files.h"
#include "payload/crc32.h"
#include "payload/decompress.h"
#include "payload/format.h"
#include "payload/link_watch.h"
#include "payload/record_extension.h"
#include "payload/record_names.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/io_result.h"
#include "platform/process.h"
#include "platform/video.h"
#include "screen/layout.h"
#include "screen/status_line.h"
#include "text/text_helpers.h"

namespace {

constexpr int16_t PathColumns = 29;
// Window column of the record message: screen column 63 of a window that
// starts at 14. A longer message wraps onto the next window line, where the
// final bar is then drawn, so the message stays visible.
constexpr uint8_t MessageColumn = 50;
constexpr char CrcMessage[] = "CRC ERROR! BROKEN ARGIVE";
// In place of the size, for what has none.
constexpr char DirectorySize[] = "<DIR>";
constexpr char LinkSize[] = "<LINK>";

// Every name zerith-pack stores fits behind any destination typed into the
// field.
static_assert(FieldWidth + 1 + StoredNameMaxLength - 1 <= ShortTextMax);
// The extension area is read into the input buffer.
static_assert(ExtensionAreaMax <= ChunkBufferSize);

// What one call holds. Every stop gives it all back first, so that a stop
// leaves no descriptor or buffer behind when the run goes on (tests, fuzzing).
struct Extraction {
  uint8_t* input;   // a chunk's stored bytes
  uint8_t* output;  // its decoded block
  DosFile target;   // the record's output file, staged
  uint32_t faults;  // records damaged or skipped
  LinkWatch links;  // so that nothing is made through a link made here
  // The deepest directory this run has made or found, as MakeDirectory was
  // given it: it and every directory above it are not asked for again.
  ShortText knownDirectory;
};

// One record as its header and extension area give it.
struct StoredRecord {
  RecordHeader header;
  RecordExtension extension;
  ExtensionFault fault = ExtensionFault::None;
  ShortText name;        // descrambled
  ShortText linkTarget;  // descrambled
};

// The output file not yet committed is removed: its final name keeps what
// it had.
void ReleaseExtraction(Extraction& x) {
  DiscardStagedFile(x.target);
  if (InstallerFile.handle >= 0) CloseFile(InstallerFile);
  if (x.input != nullptr) ReleaseBuffer(x.input, ChunkBufferSize);
  if (x.output != nullptr) ReleaseBuffer(x.output, ChunkBufferSize);
  x.input = x.output = nullptr;
  TakeIoResult();
}

[[noreturn]] void StopExtraction(Extraction& x, uint16_t code) {
  ReleaseExtraction(x);
  if (ExtractionReport == ReportStyle::Lines) LineReportStopped(false);
  StopWithRuntimeError(code);
}

// The stop on a pending I/O result, as StopOnIoError gives it.
void StopOnExtractionError(Extraction& x) {
  const uint16_t code = TakeIoResult();
  if (code != 0) StopExtraction(x, code);
}

// A payload that ends inside a record is a read past the end of the file;
// going on would decode stale buffer contents.
void ReadPayload(Extraction& x, uint8_t* into, uint16_t count) {
  const uint16_t got = ReadBlock(InstallerFile, into, count);
  StopOnExtractionError(x);
  if (got != count) StopExtraction(x, IoDiskReadError);
}

// A short write is a full disk: the file is incomplete even if its CRC, taken
// over the bytes handed to the write, would match.
void WriteData(Extraction& x, const uint8_t* data, uint16_t count) {
  const uint16_t put = WriteBlock(x.target, data, count);
  StopOnExtractionError(x);
  if (put != count) StopExtraction(x, IoDiskWriteError);
}

// The next chunk's stored bytes into the input buffer; 0 ends the record.
// The break key ends the run here too, so a long file does not hold it up.
uint16_t ReadChunk(Extraction& x) {
  if (BreakPending()) {
    ReleaseExtraction(x);
    if (ExtractionReport == ReportStyle::Lines) LineReportStopped(true);
    ActOnBreak();
  }
  uint8_t lengthBytes[ChunkLengthSize];
  ReadPayload(x, lengthBytes, ChunkLengthSize);
  const uint16_t length = ReadLe16(lengthBytes);
  if (length > ChunkBufferSize) StopExtraction(x, BrokenChunkError);
  if (length > 0) ReadPayload(x, x.input, length);
  return length;
}

// Decodes, shows, writes and checks every chunk of the record; gives the CRC
// of the bytes written.
uint32_t WriteChunks(Extraction& x, int32_t size) {
  int64_t written = 0;
  uint32_t crc = 0;
  for (uint16_t length = ReadChunk(x); length != 0; length = ReadChunk(x)) {
    RemoveChunkBias(x.input, length);
    bool malformed = false;
    const uint16_t produced = DecompressChunk(x.input, length, x.output, &malformed);
    if (malformed || produced < PreambleLength) StopExtraction(x, BrokenChunkError);
    // Every chunk starts with its own preamble: neither written nor counted.
    const uint8_t* data = x.output + PreambleLength;
    const uint16_t count = static_cast<uint16_t>(produced - PreambleLength);
    written += count;
    if (ExtractionReport == ReportStyle::Lines) {
      LineRecordProgress(written);
    } else {
      ShowProgress(ProgressPercent(written, size));
    }
    WriteData(x, data, count);
    crc = Crc32Update(crc, data, count);
  }
  return crc;
}

void DropChunks(Extraction& x) {
  while (ReadChunk(x) != 0) {
  }
}

// A directory that could not be made is still one when the probe finds it
// (it existed, or is a link to one the user keeps there).
bool IsDirectoryNow(const ShortText& path) {
  const int16_t code = ProbeDirectory(path);
  return code == IoFileNotFound || code == 0;
}

// A directory path ends in a backslash (or is the destination's), so one
// that begins another is a directory above it or the same.
bool Encloses(const ShortText& directory, const ShortText& known) {
  return directory.length <= known.length &&
         std::memcmp(directory.chars, known.chars, directory.length) == 0;
}

// Every directory above the file, from the top: \A\B\F.EXT makes A, then
// A\B. One that exists already is fine; false when one is neither made nor
// there (a file or a broken link in its place), and the file cannot be
// written. A name without a leading backslash makes none. Files of one
// directory come one after another, so their directories are asked for once.
bool MakeSubDirectories(Extraction& x, ShortText name) {
  const ShortText backslash = CharText('\\');
  ShortText prefix;
  while (name.length > 0 && name.chars[0] == '\\') {
    DeleteText(name, 1, 1);
    const int16_t p = FindText(backslash, name);
    prefix = ConcatText(prefix, SubText(name, 1, p));
    const ShortText directory = ConcatText(DestinationPath, prefix);
    if (!Encloses(directory, x.knownDirectory)) {
      const bool made = MakeDirectory(directory) == 0;
      if (!made && !IsDirectoryNow(directory)) return false;
      ClearLeftoversOnEntry(directory, made, x.knownDirectory.length == 0);
      AssignText(x.knownDirectory, directory);
    }
    DeleteText(name, 1, p);
    if (FindText(backslash, name) > 0) InsertText(backslash, name, 1);
  }
  return true;
}

ShortText WithoutLeadingBackslash(ShortText name) {
  if (name.length > 0 && name.chars[0] == '\\') DeleteText(name, 1, 1);
  return name;
}

// Whether the destination and the name fit in one text: a longer name is
// never cut short into another.
bool TargetFits(const ShortText& name) {
  return DestinationPath.length + WithoutLeadingBackslash(name).length <= ShortTextMax;
}

ShortText TargetPath(const ShortText& name) {
  return ConcatText(DestinationPath, WithoutLeadingBackslash(name));
}

// The end of the target path, which the status line shows, even for one too
// long to hold.
ShortText ShownPath(const ShortText& name) {
  const ShortText rest = WithoutLeadingBackslash(name);
  const int16_t room = static_cast<int16_t>(ShortTextMax - rest.length);
  const int16_t from = static_cast<int16_t>(DestinationPath.length - room + 1);
  return ConcatText(SubText(DestinationPath, from, room), rest);
}

bool IsDirectoryRecord(const StoredRecord& r) {
  return r.fault == ExtensionFault::None && r.extension.kind == RecordKind::Directory;
}

bool IsLinkRecord(const StoredRecord& r) {
  return r.fault == ExtensionFault::None && r.extension.kind == RecordKind::Link;
}

void WriteStatusLine(Extraction& x, const StoredRecord& r) {
  if (ExtractionReport == ReportStyle::Lines) {
    return LineRecordStarted(r.name, r.header.size, IsDirectoryRecord(r),
                             IsLinkRecord(r) ? &r.linkTarget : nullptr);
  }
  CurrentAttribute = LightGrey;
  ConsoleWrite(CharText(' '));
  StopOnExtractionError(x);
  ConsoleWrite(FitTail(ShownPath(r.name), PathColumns));
  StopOnExtractionError(x);
  if (IsDirectoryRecord(r)) {
    ConsoleWrite(TextOf(DirectorySize));
  } else if (IsLinkRecord(r)) {
    ConsoleWrite(TextOf(LinkSize));
  } else {
    ConsoleWriteNumber(r.header.size);
  }
  StopOnExtractionError(x);
}

// Counted for the ending, and shown at once: the window may scroll it away
// before the next frame would go out.
void WriteRecordMessage(Extraction& x, const char* message) {
  ++x.faults;
  if (ExtractionReport == ReportStyle::Lines) return LineRecordFault(message);
  CurrentAttribute = LightRed;
  MoveCursor(MessageColumn, CursorRow());
  ClearToLineEnd();
  StopOnExtractionError(x);
  ConsoleWrite(TextOf(message));
  StopOnExtractionError(x);
  PresentScreen();
}

// The header, then the extension area when the header announces one.
void ReadRecordHead(Extraction& x, StoredRecord& r) {
  uint8_t bytes[RecordHeaderSize];
  ReadPayload(x, bytes, RecordHeaderSize);
  r.header = ParseRecordHeader(bytes);
  if (r.header.reserved != 0) {
    uint8_t lengthBytes[ExtensionLengthSize];
    ReadPayload(x, lengthBytes, ExtensionLengthSize);
    const uint16_t length = ReadLe16(lengthBytes);
    if (length > ExtensionAreaMax) StopExtraction(x, BrokenChunkError);
    if (length > 0) ReadPayload(x, x.input, length);
    r.fault = ParseRecordExtension(r.header.reserved, x.input, length, &r.extension);
  }
  const bool longName = r.fault == ExtensionFault::None && r.extension.hasLongName;
  AssignText(r.name, DescrambleText(longName ? r.extension.longName : r.header.name));
  AssignText(r.linkTarget, DescrambleText(r.extension.target));
}

// Why the record is not written, or nullptr.
const char* RefusalOf(const Extraction& x, const StoredRecord& r) {
  if (r.fault == ExtensionFault::UnknownBits) return UnknownRecordMessage;
  if (r.fault == ExtensionFault::Malformed) return BrokenRecordMessage;
  if (IsUnsafeName(r.name)) return UnsafeNameMessage;
  if (!TargetFits(r.name)) return NameTooLongMessage;
  switch (CheckAgainstLinks(x.links, NameOf(r.name), IsDirectoryRecord(r))) {
    case LinkVerdict::BelowLink:
      return LinkInPathMessage;
    case LinkVerdict::OutOfOrder:
      return OutOfOrderMessage;
    case LinkVerdict::Clear:
      break;
  }
  if (r.extension.kind == RecordKind::Link &&
      !IsContainedLinkTarget(NameOf(r.name), NameOf(r.linkTarget)))
    return UnsafeLinkMessage;
  return nullptr;
}

void ExtractFile(Extraction& x, const StoredRecord& r) {
  if (!MakeSubDirectories(x, r.name)) {
    DropChunks(x);
    return WriteRecordMessage(x, NoDirectoryMessage);
  }
  CreateStagedFile(x.target, TargetPath(r.name), 1);
  StopOnExtractionError(x);
  if (r.extension.hasMode) {
    SetFileMode(x.target, r.extension.mode);
    StopOnExtractionError(x);
  }
  const uint32_t crc = WriteChunks(x, r.header.size);
  // A file that fails its check still takes its name, as written.
  CommitStagedFile(x.target);
  StopOnExtractionError(x);
  NoteRecord(x.links, NameOf(r.name), false, false);
  if (crc != r.header.crc) WriteRecordMessage(x, CrcMessage);
}

// A directory record names the directory itself; one without components
// is the destination, which stays as the user has it.
void MakeStoredDirectory(Extraction& x, const StoredRecord& r) {
  DropChunks(x);
  NoteRecord(x.links, NameOf(r.name), true, false);
  if (CountComponents(NameOf(r.name)) == 0) return;
  const ShortText target = TargetPath(r.name);
  if (!MakeSubDirectories(x, r.name)) return WriteRecordMessage(x, DirectoryErrorMessage);
  if (MakeDirectory(target) != 0 && !IsDirectoryNow(target))
    return WriteRecordMessage(x, DirectoryErrorMessage);
  if (!r.extension.hasMode) return;
  // A link to a directory, or one of another owner, keeps its mode.
  SetDirectoryMode(target, r.extension.mode);
  TakeIoResult();
}

void MakeStoredLink(Extraction& x, const StoredRecord& r) {
  DropChunks(x);
  bool made = MakeSubDirectories(x, r.name);
  if (made) {
    CreateSymbolicLink(TargetPath(r.name), r.linkTarget);
    made = TakeIoResult() == 0;
  }
  NoteRecord(x.links, NameOf(r.name), false, made);
  if (!made) WriteRecordMessage(x, LinkErrorMessage);
}

void EndStatusLine(Extraction& x) {
  if (ExtractionReport == ReportStyle::Lines) return LineRecordDone();
  ShowProgress(100);
  ConsoleNewLine();
  StopOnExtractionError(x);
}

void ExtractRecord(Extraction& x) {
  StoredRecord r;
  ReadRecordHead(x, r);
  WriteStatusLine(x, r);
  if (const char* refusal = RefusalOf(x, r)) {
    DropChunks(x);
    WriteRecordMessage(x, refusal);
  } else if (r.extension.kind == RecordKind::Directory) {
    MakeStoredDirectory(x, r);
  } else if (r.extension.kind == RecordKind::Link) {
    MakeStoredLink(x, r);
  } else {
    ExtractFile(x, r);
  }
  EndStatusLine(x);
}

bool IsSeparator(uint8_t c) {
  return c == '\\' || c == '/';
}

}  // namespace

uint8_t ProgressPercent(int64_t written, int32_t size) {
  // A record with data but a size of 0 would divide by zero.
  if (size == 0) return 100;
  const double percent = std::round(static_cast<double>(written) / size * 100.0);
  // fmod keeps the low 8 bits of an integral value of any magnitude exactly,
  // where a conversion to an integer type could overflow.
  double low = std::fmod(percent, 256.0);
  if (low < 0) low += 256.0;
  return static_cast<uint8_t>(low);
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

uint32_t ExtractAll() {
  Extraction x{static_cast<uint8_t*>(AllocateBuffer(ChunkBufferSize)),
               static_cast<uint8_t*>(AllocateBuffer(ChunkBufferSize)),
               DosFile{},
               0,
               LinkWatch{},
               ShortText{}};
  for (;;) {
    const bool atEnd = AtEndOfFile(InstallerFile);
    StopOnExtractionError(x);
    if (atEnd) break;
    ExtractRecord(x);
  }
  ReleaseBuffer(x.input, ChunkBufferSize);
  ReleaseBuffer(x.output, ChunkBufferSize);
  CloseFile(InstallerFile);
  StopOnIoError();
  return x.faults;
}
