#include "extract/extract.h"

#include <cstring>

#include "extract/leftovers.h"
#include "extract/line_report.h"
#include "extract/probe.h"
#include "extract/run_files.h"
#include "payload/crc32.h"
#include "payload/decompress.h"
#include "payload/format.h"
#include "payload/payload_walk.h"
#include "payload/record_extension.h"
#include "payload/record_names.h"
#include "payload/record_verdict.h"
#include "platform/console.h"
#include "platform/file_writer.h"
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
// In place of the size, for what has none.
constexpr char DirectorySize[] = "<DIR>";
constexpr char LinkSize[] = "<LINK>";

// Every name the records may hold fits behind any destination typed into
// the field.
static_assert(FieldWidth + 1 <= LongestDestination);
// The extension area is read into the input buffer.
static_assert(ExtensionAreaMax <= ChunkBufferSize);
// A chunk is decoded into a piece of the file writer.
static_assert(ChunkBufferSize <= FilePieceSize);
// A file without stored permission bits: what the host gives a new file.
constexpr uint16_t PlainFileMode = 0666;

// What one call holds. Every stop gives it all back first, so that a stop
// leaves no descriptor or buffer behind when the run goes on (tests, fuzzing).
struct Extraction {
  uint8_t* input;   // a chunk's stored bytes
  uint32_t faults;  // records damaged or skipped
  // Reads each record's head and judges it; its links keep anything from
  // being made through a link made here.
  PayloadWalk walk;
  // The deepest directory this run has made or found, as MakeDirectory was
  // given it: it and every directory above it are not asked for again.
  ShortText knownDirectory;
  uint64_t written;  // bytes of the files that took their names
  bool payloadCut;   // the payload ended inside a record: nothing follows
};

// The files sent to the writer are written; the one whose commit was not
// sent is removed, and its final name keeps what it had.
void ReleaseExtraction(Extraction& x) {
  StopFileWriter();
  if (InstallerFile.handle >= 0) CloseFile(InstallerFile);
  if (x.input != nullptr) ReleaseBuffer(x.input, ChunkBufferSize);
  x.input = nullptr;
  TakeIoResult();
}

// A fault of the writer, which comes before anything the caller found
// since: it stops the run at the file it belongs to, as it would have
// stopped a run that wrote each file before it decoded the next.
void StopOnWriterFault() {
  const WriterFault fault = FileWriterFault();
  if (fault.code == 0) return;
  if (ExtractionReport == ReportStyle::Lines) {
    const int16_t below = static_cast<int16_t>(fault.path.length - DestinationPath.length);
    const ShortText name =
        SubText(fault.path, static_cast<int16_t>(DestinationPath.length + 1), below);
    LineReportStopped(false, &name);
  }
  StopWithRuntimeError(fault.code);
}

[[noreturn]] void StopExtraction(Extraction& x, uint16_t code) {
  ReleaseExtraction(x);
  StopOnWriterFault();
  if (ExtractionReport == ReportStyle::Lines) LineReportStopped(false);
  StopWithRuntimeError(code);
}

// Every file sent is written first: what the records make stays in their
// order.
void WaitForFiles(Extraction& x) {
  if (!DrainFileWriter()) StopExtraction(x, 0);
}

FilePiece& NextPiece(Extraction& x) {
  FilePiece* piece = NextFilePiece();
  if (piece == nullptr) StopExtraction(x, 0);
  return *piece;
}

// The stop on a pending I/O result, as StopOnIoError gives it.
void StopOnExtractionError(Extraction& x) {
  const uint16_t code = TakeIoResult();
  if (code != 0) StopExtraction(x, code);
}

// False when the payload ends first: the record is cut off, and going on
// would decode stale buffer contents.
bool ReadPayload(Extraction& x, uint8_t* into, uint16_t count) {
  const uint16_t got = ReadBlock(InstallerFile, into, count);
  StopOnExtractionError(x);
  return got == count;
}

// The next chunk's stored bytes into the input buffer; a length of 0 ends
// the record. False when the payload ends first. The break key ends the run
// here too, so a long file does not hold it up.
bool ReadChunk(Extraction& x, uint16_t* length) {
  if (BreakPending()) {
    ReleaseExtraction(x);
    StopOnWriterFault();
    if (ExtractionReport == ReportStyle::Lines) LineReportStopped(true);
    ActOnBreak();
  }
  uint8_t lengthBytes[ChunkLengthSize];
  if (!ReadPayload(x, lengthBytes, ChunkLengthSize)) return false;
  *length = ReadLe16(lengthBytes);
  if (*length > ChunkBufferSize) StopExtraction(x, BrokenChunkError);
  return *length == 0 || ReadPayload(x, x.input, *length);
}

struct WrittenData {
  uint32_t crc = 0;
  int64_t written = 0;
  bool whole = true;  // the record's terminator was read
};

// Decodes, shows and checks every chunk of the record, each into a piece
// for the writer, the first of which opens the file; the last one commits
// it, or removes it when the payload ends first. A piece is sent once the
// next chunk's length is known.
WrittenData WriteChunks(Extraction& x, int32_t size, FilePiece* piece) {
  WrittenData data;
  int64_t& written = data.written;
  uint32_t& crc = data.crc;
  uint16_t length = 0;
  while ((data.whole = ReadChunk(x, &length)) && length != 0) {
    if (piece->count > 0) {
      SendFilePiece();
      piece = &NextPiece(x);
    }
    RemoveChunkBias(x.input, length);
    bool malformed = false;
    const uint16_t produced = DecompressChunk(x.input, length, piece->bytes, &malformed);
    if (malformed || produced < PreambleLength) StopExtraction(x, BrokenChunkError);
    // Every chunk starts with its own preamble: neither written nor counted.
    piece->offset = PreambleLength;
    piece->count = static_cast<uint16_t>(produced - PreambleLength);
    written += piece->count;
    if (ExtractionReport == ReportStyle::Lines) {
      LineRecordProgress(written);
    } else {
      ShowProgress(ProgressPercent(written, size));
    }
    crc = Crc32Update(crc, piece->bytes + PreambleLength, piece->count);
  }
  piece->commits = data.whole;
  piece->discards = !data.whole;
  SendFilePiece();
  return data;
}

// False when the payload ends first; counts the chunks.
bool DropChunks(Extraction& x, uint32_t* chunks) {
  uint16_t length = 0;
  while (ReadChunk(x, &length)) {
    if (length == 0) return true;
    ++*chunks;
  }
  return false;
}

// A directory that could not be made is still one when the probe finds it
// (it existed, or is a link to one the user keeps there).
bool IsDirectoryNow(const ShortText& path) {
  return ProbeDirectory(path) == IoFileNotFound;
}

// A directory made ahead of the files still being written, where several
// threads write them: the writer takes it back if one of them fails, as the
// run would not have come to it, so its piece is taken before it is made.
// Where one of them is to take its name, or it is not made (what stands
// there may be theirs, or one of them may fail first), they are written
// first.
bool MakeDirectoryAhead(Extraction& x, const ShortText& directory) {
  ShortText name = directory;
  if (name.length > 0 && name.chars[name.length - 1] == '\\') --name.length;
  FilePiece* piece = nullptr;
  if (!FileWriterMakesAhead() || FileInFlightAt(name)) {
    WaitForFiles(x);
  } else {
    piece = &NextPiece(x);
  }
  if (MakeDirectory(name) != 0) {
    WaitForFiles(x);
    return false;
  }
  if (piece != nullptr) {
    piece->madeDirectory = true;
    piece->path = name;
    SendFilePiece();
  }
  return true;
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
      const bool made = MakeDirectoryAhead(x, directory);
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

void WriteStatusLine(Extraction& x, const WalkedRecord& r) {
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

// The payload ends inside this record: it is not made, and nothing follows.
void EndAtCut(Extraction& x) {
  x.payloadCut = true;
  WriteRecordMessage(x, VerdictMessage(RecordVerdict::CutOff));
}

void ExtractFile(Extraction& x, const WalkedRecord& r) {
  if (!MakeSubDirectories(x, r.name)) {
    uint32_t chunks = 0;
    if (!DropChunks(x, &chunks)) return EndAtCut(x);
    return WriteRecordMessage(x, NoDirectoryMessage);
  }
  FilePiece& first = NextPiece(x);
  first.opens = true;
  first.path = TargetPath(r.name);
  first.mode = r.extension.hasMode ? r.extension.mode : PlainFileMode;
  const WrittenData data = WriteChunks(x, r.header.size, &first);
  if (!data.whole) return EndAtCut(x);
  // A file that fails its check still takes its name, as written.
  x.written += static_cast<uint64_t>(data.written);
  NoteAccepted(x.walk, r, false);
  const RecordVerdict verdict = JudgeRecordData(r, data.crc, static_cast<uint64_t>(data.written));
  if (verdict != RecordVerdict::Accepted) WriteRecordMessage(x, VerdictMessage(verdict));
}

// A directory record names the directory itself; one without components
// is the destination, which stays as the user has it.
void MakeStoredDirectory(Extraction& x, const WalkedRecord& r) {
  NoteAccepted(x.walk, r, false);
  if (CountComponents(NameOf(r.name)) == 0) return;
  const ShortText target = TargetPath(r.name);
  if (!MakeSubDirectories(x, r.name)) return WriteRecordMessage(x, DirectoryErrorMessage);
  const bool made = MakeDirectoryAhead(x, target);
  if (!made && !IsDirectoryNow(target)) return WriteRecordMessage(x, DirectoryErrorMessage);
  // One made now holds nothing a killed run left: the files that follow it
  // need not ask for it again.
  if (made) {
    const ShortText known = WithTrailingBackslash(target);
    ClearLeftoversOnEntry(known, true, x.knownDirectory.length == 0);
    AssignText(x.knownDirectory, known);
  }
  if (!r.extension.hasMode) return;
  // A link to a directory, or one of another owner, keeps its mode.
  SetDirectoryMode(target, r.extension.mode);
  TakeIoResult();
}

void MakeStoredLink(Extraction& x, const WalkedRecord& r) {
  WaitForFiles(x);
  bool made = MakeSubDirectories(x, r.name);
  if (made) {
    FilePiece& piece = NextPiece(x);
    piece.path = TargetPath(r.name);
    piece.linkTarget = &r.linkTarget;
    SendFilePiece();
    WaitForFiles(x);
    made = FileWriterLinkMade();
  }
  NoteAccepted(x.walk, r, made);
  if (!made) WriteRecordMessage(x, LinkErrorMessage);
}

void EndStatusLine(Extraction& x) {
  if (ExtractionReport == ReportStyle::Lines) return LineRecordDone();
  ShowProgress(100);
  ConsoleNewLine();
  StopOnExtractionError(x);
}

// The record's head through the payload walk. False when the payload ends
// in its extension area; one that ends in its header, or an area over its
// limit, stops the run as a cut or broken chunk once did.
bool ReadHead(Extraction& x, WalkedRecord& r) {
  switch (ReadRecordHead(x.walk, &r)) {
    case WalkFault::None:
      return true;
    case WalkFault::CutChunks:
      return false;
    case WalkFault::BrokenArea:
      StopExtraction(x, BrokenChunkError);
    case WalkFault::ReadError:
      StopExtraction(x, x.walk.ioResult);
    case WalkFault::CutHeader:
    case WalkFault::CutTitleBlock:
    case WalkFault::BrokenSettings:  // read at start-up, never by a record
    case WalkFault::UnknownVersion:
      break;
  }
  // No header, no name to show.
  StopExtraction(x, IoDiskReadError);
}

// Why a whole record is not made: its verdict, or a name that the host
// would make into another (a long one on DOS without long names).
const char* RefusalOf(const PayloadWalk& walk, const WalkedRecord& r) {
  const RecordVerdict verdict = JudgeRecord(walk, r);
  if (verdict != RecordVerdict::Accepted) return VerdictMessage(verdict);
  return HostTakesName(r.name) ? nullptr : NameTooLongMessage;
}

void ExtractRecord(Extraction& x) {
  WalkedRecord r;
  const bool headWhole = ReadHead(x, r);
  WriteStatusLine(x, r);
  // A directory's or link's chunks are part of its verdict, and dropped
  // whatever it is.
  const bool dataless = IsDirectoryRecord(r) || IsLinkRecord(r);
  if (!headWhole || (dataless && !DropChunks(x, &r.chunks))) {
    EndAtCut(x);
  } else if (const char* refusal = RefusalOf(x.walk, r); refusal != nullptr) {
    if (!dataless && !DropChunks(x, &r.chunks)) {
      EndAtCut(x);
    } else {
      WriteRecordMessage(x, refusal);
    }
  } else if (r.extension.kind == RecordKind::Directory) {
    MakeStoredDirectory(x, r);
  } else if (r.extension.kind == RecordKind::Link) {
    MakeStoredLink(x, r);
  } else {
    ExtractFile(x, r);
  }
  EndStatusLine(x);
}

}  // namespace

uint32_t ExtractAll(uint64_t* bytesWritten) {
  Extraction x{static_cast<uint8_t*>(AllocateBuffer(ChunkBufferSize)),
               0,
               PayloadWalk{},
               ShortText{},
               0,
               false};
  x.walk.file = &InstallerFile;
  x.walk.input = x.input;
  x.walk.sealVersion = InstallerSealVersion;
  // A name is never cut short into another: one that does not fit behind a
  // destination longer than the field's (only a caller's) is refused too.
  if (DestinationPath.length > x.walk.longestDestination)
    x.walk.longestDestination = DestinationPath.length;
  // What the screen's window shows is drawn as the records are decoded; a
  // line per record written waits for its file.
  StartFileWriter(ExtractionReport == ReportStyle::Screen || !LineReportListsRecords());
  while (!x.payloadCut) {
    const bool atEnd = AtEndOfFile(InstallerFile);
    StopOnExtractionError(x);
    if (atEnd) break;
    ExtractRecord(x);
  }
  // The last files' fault, as every other stop, after everything is given
  // back.
  StopFileWriter();
  if (FileWriterFault().code != 0) StopExtraction(x, 0);
  if (bytesWritten != nullptr) *bytesWritten = x.written;
  ReleaseBuffer(x.input, ChunkBufferSize);
  CloseFile(InstallerFile);
  StopOnIoError();
  return x.faults;
}
