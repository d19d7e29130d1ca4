#include "extract/line_report.h"

#include <cstring>

#include "payload/escape.h"
#include "platform/dos_path.h"
#include "platform/host_limits.h"
#include "platform/line_terminal.h"
#include "platform/messages.h"
#include "platform/write_all.h"
#include "text/line_buffer.h"

ReportStyle ExtractionReport = ReportStyle::Screen;

namespace {

constexpr int StandardError = 2;
// What a terminal that does not say its width is taken to have.
constexpr int AssumedColumns = 80;
// A path as shown: the destination and a stored name, every byte escaped at
// worst.
constexpr size_t ShownPathMax = EscapedPerByte * (HostPathMax + ShortTextMax) + 2;
constexpr size_t MessageLineMax = ShownPathMax + 128;
// The figures at their widest are far shorter.
constexpr size_t ProgressLineMax = 128;

struct LineReport {
  LineReportSetup setup{};
  bool inPlace = false;  // a terminal: the progress line is redrawn
  uint64_t recordsDone = 0;
  uint64_t bytesDone = 0;  // of the records done
  // The record being worked on; ExtractAll keeps the texts until its end.
  const ShortText* name = nullptr;
  const ShortText* linkTarget = nullptr;
  bool isDirectory = false;
  int64_t size = 0;  // its header's, never below 0
  int64_t written = 0;
  bool faulted = false;   // it had a record message
  int shownPercent = -1;  // what the progress line shows now
  uint64_t shownRecords = 0;
  size_t shownColumns = 0;  // how wide it is drawn; 0 when there is none
};

LineReport report;
char shownPath[ShownPathMax];
char progressLine[ProgressLineMax];

void Send(const char* text, size_t length) {
  WriteAll(StandardError, text, length);
}

// The destination as given, then the record's name with the host's
// separators, escaped;
// a name with no leading backslash is below the destination all the same.
const char* ShowPath(const ShortText& name) {
  LineBuffer line = LineInto(shownPath);
  const char* directory = report.setup.directory;
  const size_t directoryLength = std::strlen(directory);
  // EscapeName needs room for every byte escaped; the path is bounded by
  // the host's limit, so a longer one is shown cut.
  const size_t kept = directoryLength < HostPathMax ? directoryLength : HostPathMax;
  line.length = EscapeName(reinterpret_cast<const uint8_t*>(directory), kept, shownPath);
  if (line.length == 0 || shownPath[line.length - 1] != HostSeparator) {
    AppendChar(line, HostSeparator);
  }
  uint8_t bytes[ShortTextMax];
  int count = 0;
  for (int i = 0; i < name.length; ++i) {
    const uint8_t c = name.chars[i];
    if (i == 0 && c == '\\') continue;
    bytes[count++] = c == '\\' ? HostSeparator : c;
  }
  line.length += EscapeName(bytes, static_cast<size_t>(count), shownPath + line.length);
  return shownPath;
}

// A link's target as the link holds it, with the host's separators.
const char* ShowLinkTarget(const ShortText& target) {
  uint8_t bytes[ShortTextMax];
  for (int i = 0; i < target.length; ++i) {
    bytes[i] = target.chars[i] == '\\' ? HostSeparator : target.chars[i];
  }
  EscapeName(bytes, target.length, shownPath);
  return shownPath;
}

// The figures in bytes, KiB, MiB or GiB, as the total needs: its unit (as
// a power of 1024) keeps it under 10240 of them.
int UnitFor(uint64_t bytes) {
  int power = 0;
  while (power < 3 && bytes >= uint64_t{10240} << (10 * power)) ++power;
  return power;
}

// Whole units, rounded down: the figure never claims more than is done.
void AppendInUnit(LineBuffer& line, uint64_t bytes, int power) {
  AppendUnsigned(line, bytes >> (10 * power));
}

constexpr const char* UnitNames[] = {" bytes", " KiB", " MiB", " GiB"};

uint64_t BytesNow() {
  const int64_t current = report.written < report.size ? report.written : report.size;
  return report.bytesDone + static_cast<uint64_t>(current > 0 ? current : 0);
}

int PercentNow() {
  const uint64_t total = report.setup.bytes;
  if (total == 0) {
    if (report.setup.records == 0) return 100;
    return static_cast<int>(report.recordsDone * 100 / report.setup.records);
  }
  return static_cast<int>(BytesNow() * 100 / total);
}

// Blanks over what the progress line showed, the cursor at its start.
void ClearProgressLine() {
  if (report.shownColumns == 0) return;
  char blanks[ProgressLineMax];
  LineBuffer line = LineInto(blanks);
  AppendChar(line, '\r');
  PadToColumn(line, 1 + report.shownColumns);
  AppendChar(line, '\r');
  Send(line.text, line.length);
  report.shownColumns = 0;
}

// " 45%  2/3 entries  45/97 KiB", cut to stay under the terminal's width.
void DrawProgressLine() {
  const int percent = PercentNow();
  report.shownPercent = percent;
  report.shownRecords = report.recordsDone;
  LineBuffer line = LineInto(progressLine);
  AppendChar(line, '\r');
  AppendUnsigned(line, static_cast<uint64_t>(percent), 3);
  AppendChars(line, "%  ");
  AppendUnsigned(line, report.recordsDone);
  AppendChar(line, '/');
  AppendUnsigned(line, report.setup.records);
  AppendChars(line, " entries  ");
  const int unit = UnitFor(report.setup.bytes);
  AppendInUnit(line, BytesNow(), unit);
  AppendChar(line, '/');
  AppendInUnit(line, report.setup.bytes, unit);
  AppendChars(line, UnitNames[unit]);
  int width = TerminalColumns(StandardError);
  if (width <= 0) width = AssumedColumns;
  // The last column is left free: a terminal wraps after writing there.
  size_t columns = line.length - 1;
  if (columns >= static_cast<size_t>(width)) {
    columns = static_cast<size_t>(width - 1);
    line.length = columns + 1;
  }
  // Blanks over the rest of a longer line before.
  for (size_t i = columns; i < report.shownColumns; ++i) AppendChar(line, ' ');
  Send(line.text, line.length);
  report.shownColumns = columns;
}

void UpdateProgressLine() {
  if (report.setup.quiet || !report.inPlace) return;
  // Also after a fault's line took its place.
  if (PercentNow() != report.shownPercent || report.recordsDone != report.shownRecords ||
      report.shownColumns == 0) {
    DrawProgressLine();
  }
}

// The record's path alone (a directory's with a slash, a link's with its
// target, as ls shows them), or as an error with its message.
void PrintRecordLine(const char* message) {
  char text[MessageLineMax];
  LineBuffer line = LineInto(text);
  AppendChars(line, ShowPath(*report.name));
  if (message == nullptr) {
    if (report.isDirectory && line.text[line.length - 1] != '/') AppendChar(line, '/');
    if (report.linkTarget != nullptr) {
      AppendChars(line, " -> ");
      AppendChars(line, ShowLinkTarget(*report.linkTarget));
    }
    AppendChar(line, '\n');
    return Send(line.text, line.length);
  }
  AppendChars(line, ": ");
  AppendChars(line, message);
  PrintError(text);
}

}  // namespace

void StartLineReport(const LineReportSetup& setup) {
  report = LineReport{};
  report.setup = setup;
  report.inPlace = IsTerminal(StandardError);
  UpdateProgressLine();
}

void LineRecordStarted(const ShortText& name, int32_t size, bool isDirectory,
                       const ShortText* linkTarget) {
  report.name = &name;
  report.isDirectory = isDirectory;
  report.linkTarget = linkTarget;
  report.size = size > 0 ? size : 0;
  report.written = 0;
  report.faulted = false;
}

void LineRecordProgress(int64_t written) {
  report.written = written;
  UpdateProgressLine();
}

void LineRecordFault(const char* message) {
  report.faulted = true;
  ClearProgressLine();
  PrintRecordLine(message);
}

void LineRecordDone() {
  if (!report.setup.quiet && !report.inPlace && !report.faulted) PrintRecordLine(nullptr);
  ++report.recordsDone;
  report.bytesDone += static_cast<uint64_t>(report.size);
  report.name = nullptr;
  report.size = report.written = 0;
  UpdateProgressLine();
}

void LineLeftoversRemoved(const ShortText& directory, uint32_t count) {
  if (report.setup.quiet) return;
  ClearProgressLine();
  char text[MessageLineMax];
  LineBuffer line = LineInto(text);
  AppendChars(line, ShowPath(directory));
  AppendChars(line, ": removed ");
  AppendUnsigned(line, count);
  AppendChars(line, count == 1 ? " temporary file" : " temporary files");
  AppendChars(line, " left by an installer that was killed");
  PrintError(text);
  UpdateProgressLine();
}

bool LineReportListsRecords() {
  return !report.setup.quiet && !report.inPlace;
}

void LineReportStopped(bool interrupted, const ShortText* name) {
  ClearProgressLine();
  if (name == nullptr) name = report.name;
  if (name == nullptr) return;
  char text[MessageLineMax];
  LineBuffer line = LineInto(text);
  AppendChars(line, interrupted ? "interrupted while writing " : "stopped while writing ");
  AppendChars(line, ShowPath(*name));
  PrintError(text);
}

void EndLineReport() {
  if (report.shownColumns == 0) return;
  Send("\n", 1);
  report.shownColumns = 0;
}
