#include "extract/extract.h"

#include <cmath>
#include <cstring>

#include "extract/probe.h"
#include "extract/run_files.h"
#include "payload/crc32.h"
#include "payload/decompress.h"
#include "payload/format.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/io_result.h"
#include "platform/process.h"
#include "platform/video.h"
#include "screen/status_line.h"
#include "text/text_helpers.h"

namespace {

constexpr int16_t PathColumns = 29;
// Window column of the record message: screen column 63 of a window that
// starts at 14. A longer message wraps onto the next window line, where the
// final bar is then drawn, so the message stays visible.
constexpr uint8_t MessageColumn = 50;
constexpr char CrcMessage[] = "CRC ERROR! BROKEN ARGIVE";

// What one call holds. Every stop gives it all back first, so that a stop
// leaves no descriptor or buffer behind when the run goes on (tests, fuzzing).
struct Extraction {
  uint8_t* input;   // a chunk's stored bytes
  uint8_t* output;  // its decoded block
  DosFile target;   // the record's output file, staged
  uint32_t faults;  // records damaged or skipped
  // The deepest directory this run has made or found, as MakeDirectory was
  // given it: it and every directory above it are not asked for again.
  ShortText knownDirectory;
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
    ShowProgress(ProgressPercent(written, size));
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
      if (MakeDirectory(directory) != 0 && !IsDirectoryNow(directory)) return false;
      AssignText(x.knownDirectory, directory);
    }
    DeleteText(name, 1, p);
    if (FindText(backslash, name) > 0) InsertText(backslash, name, 1);
  }
  return true;
}

ShortText TargetPath(ShortText name) {
  if (name.length > 0 && name.chars[0] == '\\') DeleteText(name, 1, 1);
  return ConcatText(DestinationPath, name);
}

void WriteStatusLine(Extraction& x, const ShortText& target, int32_t size) {
  CurrentAttribute = LightGrey;
  ConsoleWrite(CharText(' '));
  StopOnExtractionError(x);
  ConsoleWrite(FitTail(target, PathColumns));
  StopOnExtractionError(x);
  ConsoleWriteNumber(size);
  StopOnExtractionError(x);
}

// Counted for the ending, and shown at once: the window may scroll it away
// before the next frame would go out.
void WriteRecordMessage(Extraction& x, const char* message) {
  ++x.faults;
  CurrentAttribute = LightRed;
  MoveCursor(MessageColumn, CursorRow());
  ClearToLineEnd();
  StopOnExtractionError(x);
  ConsoleWrite(TextOf(message));
  StopOnExtractionError(x);
  PresentScreen();
}

void ExtractRecord(Extraction& x) {
  uint8_t bytes[RecordHeaderSize];
  ReadPayload(x, bytes, RecordHeaderSize);
  const RecordHeader header = ParseRecordHeader(bytes);
  ShortText name;
  AssignText(name, DescrambleText(header.name));
  const ShortText target = TargetPath(name);
  WriteStatusLine(x, target, header.size);

  if (IsUnsafeName(name)) {
    DropChunks(x);
    WriteRecordMessage(x, UnsafeNameMessage);
  } else if (!MakeSubDirectories(x, name)) {
    DropChunks(x);
    WriteRecordMessage(x, NoDirectoryMessage);
  } else {
    CreateStagedFile(x.target, target, 1);
    StopOnExtractionError(x);
    const uint32_t crc = WriteChunks(x, header.size);
    // A file that fails its check still takes its name, as written.
    CommitStagedFile(x.target);
    StopOnExtractionError(x);
    if (crc != header.crc) WriteRecordMessage(x, CrcMessage);
  }
  ShowProgress(100);
  ConsoleNewLine();
  StopOnExtractionError(x);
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
               static_cast<uint8_t*>(AllocateBuffer(ChunkBufferSize)), DosFile{}, 0, ShortText{}};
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
