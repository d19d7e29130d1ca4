#include "extract/extract.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "extract/run_files.h"
#include "payload/format.h"
#include "payload/record_extension.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "screen/screen_model.h"
#include "support/payload_fixture.h"
#include "support/sample_data.h"
#include "support/temp_dir.h"

// The extraction tests are linked with mkdir wrapped (tests/CMakeLists.txt),
// so that a test can see which directories the extraction asks for.
std::vector<std::string>* mkdirCalls = nullptr;

extern "C" int __real_mkdir(const char* path, mode_t mode);
extern "C" int __wrap_mkdir(const char* path, mode_t mode) {
  if (mkdirCalls != nullptr) mkdirCalls->push_back(path);
  return __real_mkdir(path, mode);
}

namespace {

// ---- Screen ----------------------------------------------------------------

std::string Chars(int row, int from, int to) {
  std::string out;
  for (int column = from; column <= to; ++column) {
    out += static_cast<char>(ScreenMemory[(row - 1) * ScreenRowBytes + (column - 1) * 2]);
  }
  return out;
}

uint8_t AttributeAt(int column, int row) {
  return ScreenMemory[(row - 1) * ScreenRowBytes + (column - 1) * 2 + 1];
}

bool AllAttributes(int row, int from, int to, uint8_t attribute) {
  for (int column = from; column <= to; ++column) {
    if (AttributeAt(column, row) != attribute) return false;
  }
  return true;
}

void ClearScreen() {
  for (int i = 0; i < ScreenBytes; i += 2) {
    ScreenMemory[i] = ' ';
    ScreenMemory[i + 1] = 7;
  }
}

// The bar of a finished record: 20 cells, a gap, "100%".
bool ShowsFullBar(int row) {
  return Chars(row, 53, 78) == std::string(20, ' ') + "  100%" && AllAttributes(row, 53, 72, 112) &&
         AllAttributes(row, 75, 78, 15);
}

// ---- Running the extraction -------------------------------------------------

struct Stopped {
  int code;
};

void ThrowOnExit(int code) {
  throw Stopped{code};
}

int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++n;
  return n;
}

class ExtractTest : public TempDirTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TempDirTest::SetUp());
    InitScreenModel();
    ClearScreen();
    ASSERT_EQ(0, mkdir(PathOf("dest").c_str(), 0777));
    SetExitHookForTests(ThrowOnExit);
  }
  void TearDown() override {
    SetExitHookForTests(nullptr);
    TempDirTest::TearDown();
  }

  std::string Destination() const { return DosPath(PathOf("dest")) + "\\"; }
  std::string TargetOf(const std::string& name) const {
    return Destination() + (name[0] == '\\' ? name.substr(1) : name);
  }
  // What the status line shows of a target path: its last 29 characters.
  std::string TailOf(const std::string& name) const {
    const std::string target = TargetOf(name);
    return target.size() >= 29 ? target.substr(target.size() - 29)
                               : target + std::string(29 - target.size(), ' ');
  }

  // Opens the records as the installer file, as the start-up leaves it, and
  // runs ExtractAll in the extraction window from window row `row`. Gives the
  // exit code of a stop, or -1 when it returned; `stopMessage` gets standard
  // output.
  void Prepare(const std::string& records, int row = 1) {
    ASSERT_TRUE(WriteWholeFile(PathOf("payload.bin"), records));
    OpenExisting(InstallerFile, TextOf(DosPath(PathOf("payload.bin")).c_str()), 1);
    ASSERT_EQ(0, TakeIoResult());
    AssignText(DestinationPath, TextOf(Destination().c_str()));
    SetWindow(14, 11, 79, 18);
    SetCursor(14, static_cast<uint8_t>(10 + row));
    CurrentAttribute = 7;
  }

  int Extract(const std::string& records, int row = 1) {
    Prepare(records, row);
    const int descriptors = OpenDescriptors();
    testing::internal::CaptureStdout();
    int code = -1;
    faults = 0;
    try {
      faults = ExtractAll();
    } catch (const Stopped& stopped) {
      code = stopped.code;
    }
    stopMessage = testing::internal::GetCapturedStdout();
    // Every way out closes the installer file and the output file.
    EXPECT_EQ(-1, InstallerFile.handle);
    EXPECT_EQ(descriptors - 1, OpenDescriptors());
    EXPECT_EQ(0, TakeIoResult());
    return code;
  }

  std::string Extracted(const std::string& relative) {
    return ReadWholeFile(PathOf("dest/" + relative));
  }

  std::string stopMessage;
  uint32_t faults = 0;  // as ExtractAll gave it
};

std::string StopMessagePrefix(int code) {
  char text[32];
  std::snprintf(text, sizeof text, "Runtime error %03d at ", code);
  return text;
}

// ---- Extraction of valid payloads --------------------------------------------

TEST_F(ExtractTest, NestedNamesCreateTheirDirectoriesFromTheTop) {
  ASSERT_EQ(0, mkdir(PathOf("dest/A").c_str(), 0777));  // an existing one is no error
  const std::string deep = DataOf(20000, 1);
  const std::string small = DataOf(71, 2);
  const std::string payload = RecordOf("\\A\\B\\C\\DEEP.BIN", deep) +
                              RecordOf("\\A\\SMALL.TXT", small) + RecordOf("\\TOP.TXT", "") +
                              RecordOf("LOOSE.TXT", "no leading backslash");
  EXPECT_EQ(-1, Extract(payload));
  EXPECT_EQ(0u, faults);
  EXPECT_EQ((std::vector<std::string>{"A/", "A/B/", "A/B/C/", "A/B/C/DEEP.BIN", "A/SMALL.TXT",
                                      "LOOSE.TXT", "TOP.TXT"}),
            ListTree(PathOf("dest")));
  EXPECT_EQ(deep, Extracted("A/B/C/DEEP.BIN"));
  EXPECT_EQ(small, Extracted("A/SMALL.TXT"));
  EXPECT_EQ("", Extracted("TOP.TXT"));
  EXPECT_EQ("no leading backslash", Extracted("LOOSE.TXT"));
  for (int row = 11; row <= 14; ++row) {
    SCOPED_TRACE(row);
    EXPECT_TRUE(ShowsFullBar(row));
    EXPECT_EQ(std::string::npos, Chars(row + 1, 14, 20).find("ARGIVE"));
  }
  EXPECT_EQ(5, CursorRow());
}

// While the files of a directory come one after another, it and the
// directories above it are asked for once. One that can be neither made nor
// found is asked for again by the next file below it, which is skipped too.
TEST_F(ExtractTest, DirectoriesAreAskedForOnceAndFailuresAgain) {
  const std::string payload = RecordOf("\\A\\B\\ONE.TXT", "one") +
                              RecordOf("\\A\\B\\TWO.TXT", "two") +
                              RecordOf("\\A\\C\\THREE.TXT", "three") +
                              RecordOf("\\A\\TOP.TXT", "top") + RecordOf("\\ROOT.TXT", "root") +
                              RecordOf("\\A\\F", "a file") + RecordOf("\\A\\F\\G.TXT", "g") +
                              RecordOf("\\A\\F\\H.TXT", "h") + RecordOf("\\A\\LAST.TXT", "last");
  std::vector<std::string> calls;
  mkdirCalls = &calls;
  EXPECT_EQ(-1, Extract(payload));
  mkdirCalls = nullptr;
  const std::string below = PathOf("dest/");
  for (std::string& call : calls) {
    if (call.rfind(below, 0) == 0) call.erase(0, below.size());
  }
  EXPECT_EQ((std::vector<std::string>{"A", "A/B", "A/C", "A/F", "A/F"}), calls);
  EXPECT_EQ(2u, faults);
  EXPECT_EQ(
      (std::vector<std::string>{"A/", "A/B/", "A/B/ONE.TXT", "A/B/TWO.TXT", "A/C/", "A/C/THREE.TXT",
                                "A/F", "A/LAST.TXT", "A/TOP.TXT", "ROOT.TXT"}),
      ListTree(PathOf("dest")));
  EXPECT_EQ("a file", Extracted("A/F"));
  EXPECT_EQ("last", Extracted("A/LAST.TXT"));
}

TEST_F(ExtractTest, StatusLineShowsTailAndSizeUnderTheBar) {
  const std::string data = DataOf(71, 3);
  std::string payload = HeaderOf("\\NUMBERS.DAT", CrcOf(data), 1234567890) + DataChunk(data) +
                        EndMark + RecordOf("\\SEVEN", "1234567");
  EXPECT_EQ(-1, Extract(payload));

  EXPECT_EQ(" " + TailOf("\\NUMBERS.DAT") + "123456789", Chars(11, 14, 52));
  EXPECT_TRUE(AllAttributes(11, 14, 52, 7));
  // The tenth digit, at column 53, lies under the bar; 71 bytes do not fill
  // that size, which is damage.
  EXPECT_EQ("CRC ERROR! BROKEN", Chars(11, 63, 79));
  EXPECT_TRUE(ShowsFullBar(12));
  EXPECT_EQ(" " + TailOf("\\SEVEN") + "7" + std::string(8, ' '), Chars(13, 14, 52));
  EXPECT_TRUE(ShowsFullBar(13));
  EXPECT_EQ(4, CursorRow());
  EXPECT_EQ(7, CurrentAttribute);
}

TEST_F(ExtractTest, ChunkShapesGiveTheFileExactly) {
  struct Case {
    const char* what;
    std::vector<size_t> pieces;  // data bytes of each chunk
  } const cases[] = {
      {"no chunk", {}},
      {"one chunk of exactly the preamble", {0}},
      {"shorter than the preamble", {71}},
      {"one full literal chunk", {12000}},
      {"three chunks, each with its own preamble", {10000, 10000, 10000}},
      {"empty chunks between data", {0, 500, 0, 1, 0}},
  };
  uint32_t seed = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string data;
    std::string chunks;
    for (size_t n : c.pieces) {
      const std::string piece = DataOf(n, ++seed);
      data += piece;
      chunks += DataChunk(piece);
    }
    ClearScreen();
    const std::string payload =
        HeaderOf("\\FILE.BIN", CrcOf(data), static_cast<int32_t>(data.size())) + chunks + EndMark;
    EXPECT_EQ(-1, Extract(payload));
    EXPECT_EQ(data, Extracted("FILE.BIN"));
    EXPECT_TRUE(ShowsFullBar(11));
    EXPECT_EQ(std::string(66, ' '), Chars(12, 14, 79));  // no message wrapped
  }
}

TEST_F(ExtractTest, PayloadWithoutRecordsWritesNothing) {
  const std::string before = Chars(11, 1, 80);
  EXPECT_EQ(-1, Extract(""));
  EXPECT_EQ(before, Chars(11, 1, 80));
  EXPECT_EQ(1, CursorRow());
  EXPECT_TRUE(ListTree(PathOf("dest")).empty());
}

TEST_F(ExtractTest, OverwritesAnExistingFile) {
  ASSERT_TRUE(WriteWholeFile(PathOf("dest/F.TXT"), std::string(50000, 'z')));
  EXPECT_EQ(-1, Extract(RecordOf("\\F.TXT", "fresh")));
  EXPECT_EQ("fresh", Extracted("F.TXT"));
}

TEST_F(ExtractTest, CrcMismatchIsShownAndTheNextRecordFollows) {
  const std::string first = DataOf(9000, 4);
  const std::string second = DataOf(300, 5);
  std::string payload = HeaderOf("\\FIRST.BIN", CrcOf(first) ^ 1, 9000) + DataChunk(first) +
                        EndMark + RecordOf("\\SECOND.BIN", second);
  EXPECT_EQ(-1, Extract(payload));
  EXPECT_EQ(1u, faults);

  EXPECT_EQ(first, Extracted("FIRST.BIN"));  // left on disk as written
  EXPECT_EQ(second, Extracted("SECOND.BIN"));
  // The message starts at window column 50 and wraps at the window's edge.
  EXPECT_EQ("CRC ERROR! BROKEN", Chars(11, 63, 79));
  EXPECT_TRUE(AllAttributes(11, 63, 79, 12));
  EXPECT_EQ(" ARGIVE", Chars(12, 14, 20));
  EXPECT_TRUE(AllAttributes(12, 14, 20, 12));
  EXPECT_EQ(std::string(32, ' '), Chars(12, 21, 52));
  EXPECT_TRUE(ShowsFullBar(12));
  // The next status line is back in light grey.
  EXPECT_EQ(" " + TailOf("\\SECOND.BIN") + "300", Chars(13, 14, 46));
  EXPECT_TRUE(AllAttributes(13, 14, 46, 7));
  EXPECT_TRUE(ShowsFullBar(13));
}

TEST_F(ExtractTest, CrcMessageOnTheBottomLineScrollsTheWindowTwice) {
  std::string payload;
  for (int i = 1; i <= 7; ++i) payload += RecordOf("\\F" + std::to_string(i), DataOf(10, i));
  payload += HeaderOf("\\F8", 12345, 3) + DataChunk("bad") + EndMark;
  EXPECT_EQ(-1, Extract(payload));

  EXPECT_EQ(TailOf("\\F3"), Chars(11, 15, 43));  // F1 and F2 scrolled away
  EXPECT_EQ(TailOf("\\F7"), Chars(15, 15, 43));
  EXPECT_EQ(TailOf("\\F8"), Chars(16, 15, 43));
  EXPECT_EQ("CRC ERROR! BROKEN", Chars(16, 63, 79));
  EXPECT_EQ(" ARGIVE", Chars(17, 14, 20));
  EXPECT_TRUE(ShowsFullBar(17));
  EXPECT_EQ(std::string(66, ' '), Chars(18, 14, 79));
  EXPECT_TRUE(AllAttributes(18, 14, 79, 12));  // scrolled in after the message
  EXPECT_EQ(8, CursorRow());
}

TEST_F(ExtractTest, AFileThatCannotBeCreatedStops) {
  struct Case {
    const char* what;
    std::string name;
    int code;
  } const cases[] = {
      {"no leading backslash, directory missing", "SUB\\F.TXT", IoPathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.code, Extract(RecordOf(c.name, "data") + RecordOf("\\NEXT", "never")));
    EXPECT_EQ(0u, stopMessage.find(StopMessagePrefix(c.code))) << stopMessage;
    EXPECT_TRUE(ListTree(PathOf("dest")).empty());
  }
  // The last record's, told after the files before it are written, stops
  // the same way and gives everything back.
  EXPECT_EQ(IoPathNotFound, Extract(RecordOf("\\FIRST", "first") + RecordOf("SUB\\F.TXT", "data")));
  EXPECT_EQ("first", Extracted("FIRST"));
  ASSERT_EQ(0, unlink(PathOf("dest/FIRST").c_str()));
  ASSERT_EQ(0, mkdir(PathOf("dest/SUB").c_str(), 0777));
  EXPECT_EQ(-1, Extract(RecordOf("SUB\\F.TXT", "data")));
  EXPECT_EQ("data", Extracted("SUB/F.TXT"));
}

TEST_F(ExtractTest, SizeZeroWithDataShowsAFullBarOnly) {
  const std::string data = DataOf(5000, 6);
  EXPECT_EQ(-1, Extract(HeaderOf("\\Z", CrcOf(data), 0) + DataChunk(data) + EndMark));
  // Kept as written, but data its size does not account for are damage.
  EXPECT_EQ(data, Extracted("Z"));
  EXPECT_EQ(1u, faults);
  EXPECT_EQ("CRC ERROR! BROKEN", Chars(11, 63, 79));
  EXPECT_TRUE(ShowsFullBar(12));
  EXPECT_EQ(std::string(80, ' '), Chars(13, 1, 80));
}

TEST_F(ExtractTest, DataBeyondTheSizeRunsTheBarOnAsDrawn) {
  // 2 bytes of a size of 1 are 200 percent: 40 cells, 12 of them on row 12.
  EXPECT_EQ(-1, Extract(HeaderOf("\\OVER", CrcOf("ab"), 1) + DataChunk("ab") + EndMark));
  EXPECT_EQ("ab", Extracted("OVER"));
  EXPECT_EQ(1u, faults);  // more data than the size says
  EXPECT_TRUE(AllAttributes(12, 1, 12, 112));
  EXPECT_EQ(7, AttributeAt(13, 12));
}

TEST_F(ExtractTest, TreePackedByThePackerExtractsIdentically) {
  if (access(ZERITH_PACK_PATH, X_OK) != 0) GTEST_SKIP() << "no " << ZERITH_PACK_PATH;
  const std::string prose = ProseOf(60000);
  const std::string sheet = SheetOf(70000);
  struct File {
    std::string path;
    std::string data;
  } const files[] = {
      {"DOCS/PROSE.TXT", prose},
      {"DOCS/DEEP/NESTED/MIXED.BIN", DataOf(38000, 11)},
      {"DATA/SHEET.XLS", sheet},
      {"DATA/ONECHUNK.BIN", sheet.substr(0, ChunkDataMax)},
      {"DATA/TWOCHUNK.BIN", sheet.substr(0, ChunkDataMax + 1)},
      {"EMPTY.TXT", ""},
      {"RUNS.DAT", std::string(40000, 'z')},
  };
  for (const File& f : files) ASSERT_TRUE(WriteWholeFile(PathOf("tree/" + f.path), f.data));
  const std::string command = std::string(ZERITH_PACK_PATH) + " --stub " + ZERITH_STUB_PATH +
                              " -o " + PathOf("setup") + " " + PathOf("tree") + " >/dev/null 2>&1";
  ASSERT_EQ(0, std::system(command.c_str()));

  // The payload starts at the stub's size; the title block comes first.
  const std::string installer = ReadWholeFile(PathOf("setup"));
  const size_t stubSize = std::filesystem::file_size(ZERITH_STUB_PATH);
  ASSERT_GT(installer.size(), stubSize + TitleBlockSize);
  EXPECT_EQ(-1, Extract(installer.substr(stubSize + TitleBlockSize)));
  EXPECT_EQ(ListTree(PathOf("tree")), ListTree(PathOf("dest")));
  for (const File& f : files) {
    SCOPED_TRACE(f.path);
    EXPECT_EQ(f.data, Extracted(f.path));
  }
  for (int row = 11; row <= 18; ++row) {
    EXPECT_EQ(std::string::npos, Chars(row, 14, 79).find("ARGIVE")) << row;
  }
}

// ---- Faults ------------------------------------------------------------------

// A record cut off after its header is named and not made, and ends the
// extraction; one cut inside its header has no name to show and stops.
TEST_F(ExtractTest, PayloadEndingInsideARecordEndsTheExtraction) {
  const std::string first = RecordOf("\\ONE", DataOf(1000, 7));
  const std::string secondHeader = HeaderOf("\\TWO", 0, 20000);
  const std::string chunkA = DataChunk(DataOf(10000, 8));
  const std::string chunkB = DataChunk(DataOf(10000, 9));
  const std::string payload = first + secondHeader + chunkA + chunkB + EndMark;
  const size_t two = first.size();
  struct Case {
    const char* what;
    size_t length;
    bool inHeader;
  } const cases[] = {
      {"inside the first header", 30, true},
      {"after the first header", RecordHeaderSize, false},
      {"inside the first chunk length", RecordHeaderSize + 1, false},
      {"inside the first chunk", RecordHeaderSize + 2 + 500, false},
      {"before the first end mark", first.size() - 2, false},
      {"inside the first end mark", first.size() - 1, false},
      {"one byte into the second record", two + 1, true},
      {"inside the second header", two + RecordHeaderSize - 1, true},
      {"after a chunk", two + RecordHeaderSize + chunkA.size(), false},
      {"inside the second chunk", two + RecordHeaderSize + chunkA.size() + chunkB.size() - 1,
       false},
      {"inside the last end mark", payload.size() - 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearScreen();
    const bool inFirst = c.length < two;
    if (c.inHeader) {
      EXPECT_EQ(IoDiskReadError, Extract(payload.substr(0, c.length)));
      EXPECT_EQ(0u, stopMessage.find(StopMessagePrefix(IoDiskReadError))) << stopMessage;
    } else {
      EXPECT_EQ(-1, Extract(payload.substr(0, c.length)));
      EXPECT_EQ(1u, faults);
      const int row = inFirst ? 11 : 12;
      EXPECT_EQ("BROKEN RECORD! SK", Chars(row, 63, 79));
      EXPECT_EQ("IPPED", Chars(row + 1, 14, 18));
      // Nothing of the cut record is left, not even its staged file.
      const std::vector<std::string> left =
          inFirst ? std::vector<std::string>{"dest/", "payload.bin"}
                  : std::vector<std::string>{"dest/", "dest/ONE", "payload.bin"};
      EXPECT_EQ(left, ListTree(temp.path));
    }
    std::filesystem::remove_all(PathOf("dest"));
    ASSERT_EQ(0, mkdir(PathOf("dest").c_str(), 0777));
  }
  EXPECT_EQ(-1, Extract(payload.substr(0, two)));
  EXPECT_EQ(0u, faults);
  EXPECT_EQ(-1, Extract(payload));
}

// Streams, bias not yet applied, that a chunk must not hold.
std::string BrokenStream(int kind) {
  switch (kind) {
    case 0:  // decodes to one byte short of the preamble
      return LiteralStream(Preamble().substr(1));
    case 1:  // a single literal
      return LiteralStream("x");
    case 2: {  // four long runs of 4114: past the output buffer
      std::string stream = Le16(0xF000);
      for (int i = 0; i < 4; ++i) stream += "\x1F\xFF\x20";
      return stream;
    }
    case 3:  // a copy from before the start of the output
      return Le16(0x8000) + "\x30" + std::string(1, '\0');
    case 4:  // a control word with no item after it
      return LiteralStream(Preamble() + DataOf(12, 1)) + Le16(0);
    default:  // a long run cut off by the end of the stream
      return LiteralStream(Preamble() + DataOf(12, 1)) + Le16(0x8000) + "\x10\x05";
  }
}

TEST_F(ExtractTest, ChunksBreakingTheBufferLimitsStop) {
  const std::string good = RecordOf("\\GOOD", DataOf(100, 11));
  const std::string header = HeaderOf("\\BAD", 0, 100);
  struct Case {
    const char* what;
    std::string chunk;  // stored, with its length
  } const cases[] = {
      {"stored length 16385", Le16(16385) + std::string(16385, 'x')},
      {"stored length 65535, nothing after it", Le16(65535)},
      {"output below the preamble", StoredChunk(BrokenStream(0))},
      {"output of one byte", StoredChunk(BrokenStream(1))},
      {"output past the buffer", StoredChunk(BrokenStream(2))},
      {"copy before the output", StoredChunk(BrokenStream(3))},
      {"trailing control word", StoredChunk(BrokenStream(4))},
      {"item cut off", StoredChunk(BrokenStream(5))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(BrokenChunkError, Extract(good + header + c.chunk + EndMark + good));
    EXPECT_EQ(0u, stopMessage.find(StopMessagePrefix(BrokenChunkError))) << stopMessage;
    EXPECT_EQ(DataOf(100, 11), Extracted("GOOD"));
  }
}

TEST_F(ExtractTest, UnsafeNamesAreSkippedAndTheExtractionGoesOn) {
  // A NUL would cut the host's path short; a file named by no last
  // component would be the destination or a directory.
  const std::string names[] = {"\\..\\EVIL.TXT",
                               "..",
                               "..\\EVIL.TXT",
                               "\\SUB\\..\\..\\EVIL.TXT",
                               "\\SUB/../../EVIL.TXT",
                               "\\SUB\\..",
                               std::string("\\A\0B", 4),
                               "\\",
                               "",
                               "\\SUB\\",
                               "\\SUB\\."};
  const std::string evil = DataOf(20000, 12);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ClearScreen();
    std::string payload = RecordOf(name, evil) + RecordOf("\\OK.TXT", "fine");
    EXPECT_EQ(-1, Extract(payload));
    EXPECT_EQ(1u, faults);
    EXPECT_EQ((std::vector<std::string>{"dest/", "dest/OK.TXT", "payload.bin"}),
              ListTree(temp.path));
    EXPECT_EQ("fine", Extracted("OK.TXT"));
    EXPECT_EQ(" " + TailOf(name) + "20000", Chars(11, 14, 48));
    EXPECT_EQ("UNSAFE NAME! FILE", Chars(11, 63, 79));
    EXPECT_TRUE(AllAttributes(11, 63, 79, 12));
    EXPECT_EQ(" SKIPPED", Chars(12, 14, 21));
    EXPECT_TRUE(AllAttributes(12, 14, 21, 12));
    EXPECT_TRUE(ShowsFullBar(12));
    EXPECT_EQ(TailOf("\\OK.TXT"), Chars(13, 15, 43));
    ASSERT_EQ(0, unlink(PathOf("dest/OK.TXT").c_str()));
  }
}

TEST_F(ExtractTest, LongTargetPathsAreWrittenInFull) {
  const std::string name = "\\LONGDIRECTORY\\ABCDEFGHIJKLMNOPQRSTUVW.X";
  ASSERT_EQ(40u, name.size());
  ASSERT_GT(TargetOf(name).size(), 79u);
  EXPECT_EQ(-1, Extract(RecordOf(name, "long")));
  EXPECT_EQ("long", Extracted("LONGDIRECTORY/ABCDEFGHIJKLMNOPQRSTUVW.X"));
  EXPECT_EQ(TailOf(name), Chars(11, 15, 43));
}

// Runs ExtractAll in a child process on the prepared installer file, with
// standard output into stdout.txt; `during` runs in the parent meanwhile.
// Gives the child's wait status.
int ExtractInChild(const std::string& output, void (*childSetUp)(),
                   const std::function<void(pid_t)>& during = {}) {
  fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    SetExitHookForTests(nullptr);
    const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(fd, 1);
    close(fd);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    close(null);
    childSetUp();
    ExtractAll();
    _exit(77);
  }
  if (child < 0) return -1;
  if (during) during(child);
  int status = 0;
  waitpid(child, &status, 0);
  CloseFile(InstallerFile);
  TakeIoResult();
  return status;
}

// The child's descriptor of the staged file in the directory, as a path
// under /proc: the file has no name there until its commit (or only a
// temporary one, where the file system makes no unnamed files).
std::string StagedDescriptor(pid_t child, const std::string& directory) {
  const std::string fds = "/proc/" + std::to_string(child) + "/fd";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (target.rfind(directory + "/", 0) == 0) return entry.path().string();
  }
  return "";
}

TEST_F(ExtractTest, FullDiskStopsWith101AndLeavesTheOldFile) {
  const std::string data = DataOf(30000, 13);
  for (const char* old : {"", "the file that was there"}) {
    SCOPED_TRACE(old);
    if (*old != '\0') {
      ASSERT_TRUE(WriteWholeFile(PathOf("dest/BIG.BIN"), old));
    }
    Prepare(RecordOf("\\BIG.BIN", data, 10000) + RecordOf("\\NEXT", "never"));
    const int status = ExtractInChild(PathOf("stdout.txt"), [] {
      // Past the limit writes fail with EFBIG instead of raising SIGXFSZ.
      signal(SIGXFSZ, SIG_IGN);
      const struct rlimit limit = {15000, 15000};
      setrlimit(RLIMIT_FSIZE, &limit);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(IoDiskWriteError, WEXITSTATUS(status));
    const std::string message = ReadWholeFile(PathOf("stdout.txt"));
    EXPECT_EQ(0u, message.find(StopMessagePrefix(IoDiskWriteError))) << message;
    // Nothing half-written under the final name, no temporary left.
    if (*old == '\0') {
      EXPECT_TRUE(ListTree(PathOf("dest")).empty());
    } else {
      EXPECT_EQ(old, Extracted("BIG.BIN"));
      EXPECT_EQ((std::vector<std::string>{"BIG.BIN"}), ListTree(PathOf("dest")));
    }
  }
}

TEST_F(ExtractTest, TheBreakKeyInTheMiddleOfALargeFileRemovesItAndKeepsTheOldOne) {
  ASSERT_TRUE(WriteWholeFile(PathOf("dest/LARGE.BIN"), "the old file"));
  // About 1300 chunks: long enough to stop the child while it writes.
  const std::string data = DataOf(16000000, 14);
  Prepare(RecordOf("\\LARGE.BIN", data, 12000) + RecordOf("\\AFTER", "never"));
  std::string stagedSize;
  const int status = ExtractInChild(
      PathOf("stdout.txt"), [] { PlatformStart(); },
      [&](pid_t child) {
        // Stopped while the staged file grows, then the break key.
        std::string staged;
        for (int i = 0; i < 20000 && staged.empty(); ++i) {
          staged = StagedDescriptor(child, PathOf("dest"));
          if (staged.empty()) usleep(100);
        }
        EXPECT_FALSE(staged.empty());
        kill(child, SIGSTOP);
        int stopped = 0;
        waitpid(child, &stopped, WUNTRACED);
        struct stat st {};
        stat(staged.c_str(), &st);
        stagedSize = std::to_string(st.st_size);
        EXPECT_LT(st.st_size, static_cast<off_t>(data.size()));
        kill(child, SIGINT);
        kill(child, SIGCONT);
      });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(255, WEXITSTATUS(status)) << "staged " << stagedSize;
  EXPECT_EQ("the old file", Extracted("LARGE.BIN"));
  EXPECT_EQ((std::vector<std::string>{"LARGE.BIN"}), ListTree(PathOf("dest")));
}

// What a user may have standing at a stored file's name: each is replaced
// by the new file, and nothing it points to is written.
TEST_F(ExtractTest, NothingStandingAtAFileNameIsWrittenThrough) {
  const std::string outside = PathOf("outside.txt");
  struct Case {
    const char* what;
    std::function<int()> make;  // 0 when made
    bool outsideExists;         // after the run
  } const cases[] = {
      {"a symbolic link to a file outside",
       [&] { return symlink(outside.c_str(), PathOf("dest/F.TXT").c_str()); }, true},
      {"a dangling symbolic link",
       [&] {
         unlink(outside.c_str());
         return symlink(outside.c_str(), PathOf("dest/F.TXT").c_str());
       },
       false},
      {"a FIFO", [&] { return mkfifo(PathOf("dest/F.TXT").c_str(), 0600); }, true},
      {"a hard link to a file outside",
       [&] { return link(outside.c_str(), PathOf("dest/F.TXT").c_str()); }, true},
      {"a plain file", [&] { return WriteWholeFile(PathOf("dest/F.TXT"), "old") ? 0 : -1; }, true},
  };
  const std::string data = DataOf(20000, 15);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteWholeFile(outside, "outside, untouched"));
    ASSERT_EQ(0, c.make());
    EXPECT_EQ(-1, Extract(RecordOf("\\F.TXT", data)));
    EXPECT_EQ(0u, faults);
    struct stat st {};
    ASSERT_EQ(0, lstat(PathOf("dest/F.TXT").c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(1u, st.st_nlink);
    EXPECT_EQ(data, Extracted("F.TXT"));
    EXPECT_EQ((std::vector<std::string>{"F.TXT"}), ListTree(PathOf("dest")));
    if (c.outsideExists) {
      EXPECT_EQ("outside, untouched", ReadWholeFile(outside));
    } else {
      EXPECT_FALSE(std::filesystem::exists(outside));
    }
    ASSERT_EQ(0, unlink(PathOf("dest/F.TXT").c_str()));
  }
}

// What may stand where a stored name needs a directory: a directory link is
// the user's own layout and is followed; anything else cannot become a
// directory, and the record is skipped and counted, not written elsewhere.
TEST_F(ExtractTest, WhatStandsWhereADirectoryGoes) {
  ASSERT_EQ(0, mkdir(PathOf("elsewhere").c_str(), 0777));
  ASSERT_TRUE(WriteWholeFile(PathOf("plain.txt"), "plain"));
  struct Case {
    const char* what;
    std::function<int()> make;
    bool followed;
  } const cases[] = {
      {"a directory link",
       [&] { return symlink(PathOf("elsewhere").c_str(), PathOf("dest/A").c_str()); }, true},
      {"a file", [&] { return WriteWholeFile(PathOf("dest/A"), "a file") ? 0 : -1; }, false},
      {"a link to a file",
       [&] { return symlink(PathOf("plain.txt").c_str(), PathOf("dest/A").c_str()); }, false},
      {"a dangling link",
       [&] { return symlink(PathOf("missing").c_str(), PathOf("dest/A").c_str()); }, false},
      {"a FIFO", [&] { return mkfifo(PathOf("dest/A").c_str(), 0600); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearScreen();
    ASSERT_EQ(0, c.make());
    EXPECT_EQ(-1, Extract(RecordOf("\\A\\B\\F.TXT", "inner") + RecordOf("\\NEXT.TXT", "next")));
    EXPECT_EQ("next", Extracted("NEXT.TXT"));
    if (c.followed) {
      EXPECT_EQ(0u, faults);
      EXPECT_EQ("inner", ReadWholeFile(PathOf("elsewhere/B/F.TXT")));
      EXPECT_TRUE(ShowsFullBar(11));
      ASSERT_EQ(0, std::system(("rm -r " + PathOf("elsewhere/B")).c_str()));
    } else {
      EXPECT_EQ(1u, faults);
      EXPECT_EQ("MKDIR ERROR! FILE", Chars(11, 63, 79));
      EXPECT_TRUE(AllAttributes(11, 63, 79, 12));
      EXPECT_EQ(" SKIPPED", Chars(12, 14, 21));
      EXPECT_TRUE(ShowsFullBar(12));
      EXPECT_FALSE(std::filesystem::exists(PathOf("missing")));
      EXPECT_EQ("plain", ReadWholeFile(PathOf("plain.txt")));
    }
    EXPECT_EQ((std::vector<std::string>{}), ListTree(PathOf("elsewhere")));
    ASSERT_EQ(0, unlink(PathOf("dest/A").c_str()));
    ASSERT_EQ(0, unlink(PathOf("dest/NEXT.TXT").c_str()));
  }
}

// ---- Extended records ----------------------------------------------------------

// The record message that wrapped from the status line on `row` onto the next.
std::string RecordMessageAt(int row) {
  std::string message = Chars(row, 63, 79) + Chars(row + 1, 14, 30);
  while (!message.empty() && message.back() == ' ') message.pop_back();
  return message;
}

class UmaskScope {
 public:
  explicit UmaskScope(mode_t mask) : saved(umask(mask)) {}
  ~UmaskScope() { umask(saved); }

 private:
  mode_t saved;
};

// A tree of everything the packer stores, packed, extracted and extracted
// again over itself: the same kinds, permissions (less the umask), link
// targets and bytes; the links the packer left out are the only difference.
TEST_F(ExtractTest, RealTreeSurvivesTheRoundTripWithPermissionsLinksAndDirectories) {
  const UmaskScope mask(022);
  const std::string name41 = "\\" + std::string(34, 'D') + "\\" + "F.TXT";
  const std::string name195 = "\\" + std::string(100, 'L') + "\\" + std::string(93, 'N');
  ASSERT_EQ(41u, name41.size());
  ASSERT_EQ(size_t{StoredNameMaxLength}, name195.size());
  const struct {
    std::string path;
    std::string data;
    mode_t mode;
  } files[] = {
      {"bin/run.sh", "#!/bin/sh\necho ran\n", 0755},
      {"etc/readonly.conf", "key = value\n", 0444},
      {"private/key", DataOf(3000, 7), 0600},
      {"shared.txt", "group writable, cut by the umask\n", 0666},
      {"lib/libfoo.so.1", DataOf(20000, 8), 0644},
      {name41.substr(1), "forty-one", 0644},
      {name195.substr(1), "one hundred and ninety-five", 0640},
  };
  for (const auto& f : files) {
    std::string path = f.path;
    std::replace(path.begin(), path.end(), '\\', '/');
    ASSERT_TRUE(WriteWholeFile(PathOf("tree/" + path), f.data));
    ASSERT_EQ(0, chmod(PathOf("tree/" + path).c_str(), f.mode));
  }
  ASSERT_EQ(0, mkdir(PathOf("tree/empty").c_str(), 0750));
  ASSERT_EQ(0, chmod(PathOf("tree/private").c_str(), 0700));
  ASSERT_EQ(0, chmod(PathOf("tree/etc").c_str(), 0555));
  const std::pair<const char*, const char*> links[] = {
      {"lib/libfoo.so", "libfoo.so.1"}, {"lib/bin", "../bin"},
      {"dangling", "lib/missing.so"},   {"lib/self", "."},
      {"outside", "../../elsewhere"},   {"absolute", "/etc/passwd"},
  };
  for (const auto& l : links)
    ASSERT_EQ(0, symlink(l.second, PathOf(std::string("tree/") + l.first).c_str()));

  const std::string command = std::string(ZERITH_PACK_PATH) + " --stub " + ZERITH_STUB_PATH +
                              " -o " + PathOf("setup") + " " + PathOf("tree") + " 2>" +
                              PathOf("pack.err");
  ASSERT_EQ(0, std::system(command.c_str()));
  const std::string packMessages = ReadWholeFile(PathOf("pack.err"));
  EXPECT_NE(std::string::npos, packMessages.find("tree/outside: symbolic link")) << packMessages;
  EXPECT_NE(std::string::npos, packMessages.find("tree/absolute: symbolic link")) << packMessages;
  const std::string installer = ReadWholeFile(PathOf("setup"));
  const size_t stubSize = std::filesystem::file_size(ZERITH_STUB_PATH);

  std::vector<std::string> expected;
  for (const std::string& line : ListTreeWithModes(PathOf("tree"))) {
    if (line.find(" outside -> ") != std::string::npos) continue;
    if (line.find(" absolute -> ") != std::string::npos) continue;
    expected.push_back(line.rfind("666 f ", 0) == 0 ? "644" + line.substr(3) : line);
  }
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    ClearScreen();
    EXPECT_EQ(-1, Extract(installer.substr(stubSize + TitleBlockSize)));
    EXPECT_EQ(expected, ListTreeWithModes(PathOf("dest")));
    for (const auto& f : files) {
      std::string path = f.path;
      std::replace(path.begin(), path.end(), '\\', '/');
      EXPECT_EQ(f.data, Extracted(path)) << path;
    }
    for (int row = 11; row <= 18; ++row)
      EXPECT_EQ(std::string::npos, Chars(row, 14, 79).find('!')) << row;
  }
  EXPECT_EQ("libfoo.so.1", std::filesystem::read_symlink(PathOf("dest/lib/libfoo.so")).string());
  EXPECT_EQ(DataOf(20000, 8), Extracted("lib/libfoo.so"));
  EXPECT_EQ("#!/bin/sh\necho ran\n", Extracted("lib/bin/run.sh"));
}

// Directories and links on the status line: the path as for a file, <DIR>
// or <LINK> where the size goes, the full bar, all in the same colours.
TEST_F(ExtractTest, StatusLinesOfDirectoriesAndLinks) {
  EXPECT_EQ(-1, Extract(DirectoryRecordOf("\\DOCS", 0755) + LinkRecordOf("\\LATEST", "DOCS") +
                        FileRecordOf("\\README", 0644, "1234567")));
  EXPECT_EQ(" " + TailOf("\\DOCS") + "<DIR>" + std::string(4, ' '), Chars(11, 14, 52));
  EXPECT_EQ(" " + TailOf("\\LATEST") + "<LINK>" + std::string(3, ' '), Chars(12, 14, 52));
  EXPECT_EQ(" " + TailOf("\\README") + "7" + std::string(8, ' '), Chars(13, 14, 52));
  for (int row = 11; row <= 13; ++row) {
    SCOPED_TRACE(row);
    EXPECT_TRUE(AllAttributes(row, 14, 52, 7));
    EXPECT_TRUE(ShowsFullBar(row));
  }
  EXPECT_EQ(4, CursorRow());
  EXPECT_EQ((std::vector<std::string>{"755 d DOCS", "777 l LATEST -> DOCS", "644 f README"}),
            ListTreeWithModes(PathOf("dest")));
}

TEST_F(ExtractTest, ModesLoseTheUmaskAndNeverCarrySpecialBits) {
  const UmaskScope mask(027);
  EXPECT_EQ(-1, Extract(FileRecordOf("\\SUID", 04755, "x") + FileRecordOf("\\STICKY", 01777, "y") +
                        FileRecordOf("\\OPEN", 0666, "z") + RecordOf("\\PLAIN", "design") +
                        DirectoryRecordOf("\\SGID", 02775) +
                        ExtendedHeaderOf("\\BARE", DirectoryBit, "") + EndMark));
  EXPECT_EQ((std::vector<std::string>{"750 d BARE", "640 f OPEN", "640 f PLAIN", "750 d SGID",
                                      "750 f STICKY", "750 f SUID"}),
            ListTreeWithModes(PathOf("dest")));
}

// An empty directory of the payload, one that stands there already, and
// one whose files come first, in the order zerith-pack writes.
TEST_F(ExtractTest, DirectoryRecordsMakeAndSetTheirDirectories) {
  ASSERT_EQ(0, mkdir(PathOf("dest/OLD").c_str(), 0777));
  EXPECT_EQ(-1,
            Extract(DirectoryRecordOf("\\A\\B\\EMPTY", 0700) + DirectoryRecordOf("\\OLD", 0711) +
                    FileRecordOf("\\RO\\F.TXT", 0444, "inside") + DirectoryRecordOf("\\RO", 0555) +
                    DirectoryRecordOf("\\", 0700)));
  EXPECT_EQ((std::vector<std::string>{"755 d A", "755 d A/B", "700 d A/B/EMPTY", "711 d OLD",
                                      "555 d RO", "444 f RO/F.TXT"}),
            ListTreeWithModes(PathOf("dest")));
  struct stat info;
  ASSERT_EQ(0, stat(PathOf("dest").c_str(), &info));
  EXPECT_EQ(0777u & ~0022u, info.st_mode & 0777);  // the destination itself stays
}

// As root too, a directory of another user keeps its mode.
TEST_F(ExtractTest, ADirectoryOfAnotherOwnerKeepsItsMode) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a directory to another user";
  ASSERT_EQ(0, mkdir(PathOf("dest/THEIRS").c_str(), 0700));
  ASSERT_EQ(0, chown(PathOf("dest/THEIRS").c_str(), 4321, 4321));
  const UmaskScope mask(022);
  EXPECT_EQ(-1, Extract(FileRecordOf("\\THEIRS\\F.TXT", 0644, "f") +
                        DirectoryRecordOf("\\THEIRS", 0755) + DirectoryRecordOf("\\MINE", 0711)));
  EXPECT_EQ(0u, faults);
  EXPECT_EQ((std::vector<std::string>{"711 d MINE", "700 d THEIRS", "644 f THEIRS/F.TXT"}),
            ListTreeWithModes(PathOf("dest")));
}

// The probe's name is an ordinary name, in the payload and in the
// destination: whatever stands under it, the directory it is in exists, and
// nothing there is opened (a FIFO would hold the run forever).
TEST_F(ExtractTest, WhatStandsUnderTheProbesNameIsLeftAlone) {
  alarm(60);  // a probe that opens the FIFOs hangs: the test fails instead
  ASSERT_EQ(0, mkfifo(PathOf("dest/T%E%S%T").c_str(), 0600));
  ASSERT_EQ(0, mkdir(PathOf("dest/OLD").c_str(), 0777));
  ASSERT_EQ(0, mkfifo(PathOf("dest/OLD/T%E%S%T").c_str(), 0600));
  ASSERT_EQ(0, mkdir(PathOf("dest/LINKED").c_str(), 0777));
  ASSERT_EQ(0, symlink("gone", PathOf("dest/LINKED/T%E%S%T").c_str()));
  EXPECT_EQ(-1,
            Extract(FileRecordOf("\\LIB\\T%E%S%T\\F.TXT", 0644, "f") +
                    DirectoryRecordOf("\\LIB\\T%E%S%T", 0755) + DirectoryRecordOf("\\LIB", 0755) +
                    RecordOf("\\OLD\\X.TXT", "x") + RecordOf("\\LINKED\\Y.TXT", "y") +
                    DirectoryRecordOf("\\OLD", 0755) + RecordOf("\\TOP.TXT", "top")));
  alarm(0);
  EXPECT_EQ(0u, faults);
  EXPECT_EQ((std::vector<std::string>{"LIB/", "LIB/T%E%S%T/", "LIB/T%E%S%T/F.TXT", "LINKED/",
                                      "LINKED/T%E%S%T", "LINKED/Y.TXT", "OLD/", "OLD/T%E%S%T",
                                      "OLD/X.TXT", "T%E%S%T", "TOP.TXT"}),
            ListTree(PathOf("dest")));
  EXPECT_EQ("f", Extracted("LIB/T%E%S%T/F.TXT"));
}

// A process number that no process has now: a child's, once it is reaped.
uint32_t EndedProcess() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return static_cast<uint32_t>(pid);
}

// Staged files of killed installers go from the destination and from every
// directory the extraction writes into; other directories keep theirs.
TEST_F(ExtractTest, StagedFilesOfKilledInstallersGoFromTheDirectoriesWritten) {
  char suffix[StagedSuffixMax];
  const std::string stale(suffix, FormatStagedSuffix(EndedProcess(), 3, suffix));
  for (const char* dir : {"dest/", "dest/A/", "dest/A/B/", "dest/OTHER/"}) {
    ASSERT_TRUE(WriteWholeFile(PathOf(dir) + stale, "left by a killed run"));
  }
  EXPECT_EQ(-1, Extract(RecordOf("\\A\\B\\F.TXT", "f") + RecordOf("\\A\\G.TXT", "g")));
  EXPECT_EQ(0u, faults);
  EXPECT_EQ(
      (std::vector<std::string>{"A/", "A/B/", "A/B/F.TXT", "A/G.TXT", "OTHER/", "OTHER/" + stale}),
      ListTree(PathOf("dest")));
}

TEST_F(ExtractTest, LongNamesFitBehindTheDestinationOrAreSkipped) {
  // Components of at most 100 bytes, as any host takes them.
  auto NameOfLength = [](size_t length) {
    std::string name;
    while (name.size() < length)
      name += "\\" + std::string(std::min<size_t>(100, length - name.size() - 1), 'n');
    return name;
  };
  // Names are judged against the longest destination the field takes, as
  // --check judges them, or against a longer one given.
  const size_t destination = std::max<size_t>(Destination().size(), LongestDestination);
  const std::string fits = NameOfLength(ShortTextMax - destination + 1);
  const std::string over = NameOfLength(fits.size() + 1);
  ASSERT_LE(TargetOf(fits).size(), size_t{ShortTextMax});
  EXPECT_EQ(-1, Extract(LongFileRecordOf(fits, "fits") + LongFileRecordOf(over, "never") +
                        LongFileRecordOf("\\SHORT", "a short name in the long field")));
  std::string fitsPath = fits.substr(1);
  std::replace(fitsPath.begin(), fitsPath.end(), '\\', '/');
  EXPECT_EQ("fits", Extracted(fitsPath));
  EXPECT_EQ("a short name in the long field", Extracted("SHORT"));
  EXPECT_EQ(std::string::npos, Chars(11, 14, 79).find('!'));
  // The status line shows the end of what the path would be.
  EXPECT_EQ(TargetOf(over).substr(TargetOf(over).size() - 29), Chars(12, 15, 43));
  EXPECT_EQ("NAME TOO LONG! FILE SKIPPED", RecordMessageAt(12));
  EXPECT_TRUE(AllAttributes(12, 63, 79, 12));
  EXPECT_TRUE(ShowsFullBar(13));
  const std::vector<std::string> made = ListTreeWithModes(PathOf("dest"));
  EXPECT_EQ(2, std::count_if(made.begin(), made.end(), [](const std::string& line) {
              return line.find(" f ") != std::string::npos;
            }));
}

// Links whose target would lead out of the destination, or be read through
// another link, are skipped; the extraction goes on.
TEST_F(ExtractTest, LinksLeavingTheDestinationAreSkipped) {
  const struct {
    const char* name;
    std::string target;
  } cases[] = {
      {"\\L", ".."},
      {"\\A\\L", "..\\..\\ESCAPE"},
      {"\\A\\L", "../../ESCAPE"},
      {"\\L", "\\ESCAPE"},
      {"\\L", "/tmp"},
      {"\\A\\L", "B\\..\\..\\.."},
      {"\\A\\L", "B\\..\\C"},
      {"\\L", std::string("OK\0..", 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " -> " + c.target);
    ClearScreen();
    EXPECT_EQ(-1, Extract(LinkRecordOf(c.name, c.target) + RecordOf("\\NEXT", "next")));
    EXPECT_EQ("UNSAFE LINK! LINK SKIPPED", RecordMessageAt(11));
    EXPECT_TRUE(AllAttributes(11, 63, 79, 12));
    EXPECT_TRUE(ShowsFullBar(12));
    EXPECT_EQ((std::vector<std::string>{"NEXT"}), ListTree(PathOf("dest")));
    ASSERT_EQ(0, unlink(PathOf("dest/NEXT").c_str()));
  }
  // Climbing to the destination itself is inside.
  EXPECT_EQ(-1, Extract(LinkRecordOf("\\A\\B\\C", "D\\E") + LinkRecordOf("\\A\\B\\TOP", "..\\..")));
  EXPECT_EQ("../..", std::filesystem::read_symlink(PathOf("dest/A/B/TOP")).string());
  EXPECT_EQ("D/E", std::filesystem::read_symlink(PathOf("dest/A/B/C")).string());
}

// Nothing is created through a link the installer made: a record at or
// below it, or any record out of order after it, is skipped.
TEST_F(ExtractTest, NothingIsMadeThroughALinkTheInstallerMade) {
  const std::string link = LinkRecordOf("\\L", "SUB");
  const struct {
    const char* what;
    std::string record;
    const char* message;
  } cases[] = {
      {"a file below it", RecordOf("\\L\\EVIL", "evil"), "LINK IN PATH! FILE SKIPPED"},
      {"a file below it with a slash", RecordOf("\\L/EVIL", "evil"), "LINK IN PATH! FILE SKIPPED"},
      {"a file through a dot", RecordOf("\\.\\L\\\\EVIL", "evil"), "LINK IN PATH! FILE SKIPPED"},
      {"a directory of its name", DirectoryRecordOf("\\L", 0700), "LINK IN PATH! FILE SKIPPED"},
      {"a link below it", LinkRecordOf("\\L\\M", "X"), "LINK IN PATH! FILE SKIPPED"},
      {"the same link again", LinkRecordOf("\\L", "OTHER"), "LINK IN PATH! FILE SKIPPED"},
      {"a file before it in order", RecordOf("\\A", "early"), "OUT OF ORDER! FILE SKIPPED"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearScreen();
    ASSERT_EQ(0, mkdir(PathOf("dest/SUB").c_str(), 0777));
    EXPECT_EQ(-1, Extract(link + c.record + RecordOf("\\Z", "after")));
    EXPECT_EQ(c.message, RecordMessageAt(12));
    EXPECT_EQ((std::vector<std::string>{"777 l L -> SUB", "755 d SUB", "644 f Z"}),
              ListTreeWithModes(PathOf("dest")));
    ASSERT_EQ(0, std::system(("rm -r " + PathOf("dest") + "/*").c_str()));
  }
  // A record below an earlier link than the last.
  ClearScreen();
  ASSERT_EQ(0, mkdir(PathOf("dest/SUB").c_str(), 0777));
  EXPECT_EQ(-1, Extract(link + LinkRecordOf("\\M", "SUB") + RecordOf("\\L\\LATE", "late")));
  EXPECT_EQ("OUT OF ORDER! FILE SKIPPED", RecordMessageAt(13));
  EXPECT_FALSE(std::filesystem::exists(PathOf("dest/SUB/LATE")));
}

// A link replaces a file or link of its name, never writing through it; a
// directory of its name stays and the link is skipped.
TEST_F(ExtractTest, LinksReplaceWhatStandsAtTheirName) {
  ASSERT_TRUE(WriteWholeFile(PathOf("outside.txt"), "untouched"));
  ASSERT_EQ(0, symlink(PathOf("outside.txt").c_str(), PathOf("dest/OLDLINK").c_str()));
  ASSERT_TRUE(WriteWholeFile(PathOf("dest/OLDFILE"), "old"));
  ASSERT_EQ(0, mkdir(PathOf("dest/DIR").c_str(), 0777));
  EXPECT_EQ(-1, Extract(LinkRecordOf("\\DIR", "X") + LinkRecordOf("\\OLDFILE", "NEW") +
                        LinkRecordOf("\\OLDLINK", "NEW")));
  EXPECT_EQ("LINK ERROR! LINK SKIPPED", RecordMessageAt(11));
  EXPECT_EQ((std::vector<std::string>{"755 d DIR", "777 l OLDFILE -> NEW", "777 l OLDLINK -> NEW"}),
            ListTreeWithModes(PathOf("dest")));
  EXPECT_EQ("untouched", ReadWholeFile(PathOf("outside.txt")));
  EXPECT_EQ((std::vector<std::string>{"dest/", "dest/DIR/", "dest/OLDFILE", "dest/OLDLINK",
                                      "outside.txt", "payload.bin"}),
            ListTree(temp.path));
}

// Records this stub cannot read are skipped, their data dropped, and the
// extraction goes on; an area beyond its limit stops the run.
TEST_F(ExtractTest, UnknownAndBrokenExtendedRecordsAreSkipped) {
  const std::string data = DataOf(5000, 21);
  const struct {
    const char* what;
    uint32_t bits;
    std::string fields;
    const char* message;
  } cases[] = {
      {"bit 4", 1u << 4, "", "UNKNOWN RECORD! SKIPPED"},
      {"bit 31 with a mode", ModeBit | 1u << 31, ModeField(0644), "UNKNOWN RECORD! SKIPPED"},
      {"a directory and a link", DirectoryBit | LinkBit, TextField("X"), "BROKEN RECORD! SKIPPED"},
      {"a mode cut short", ModeBit, "\x01", "BROKEN RECORD! SKIPPED"},
      {"bytes after the fields", ModeBit, ModeField(0644) + "x", "BROKEN RECORD! SKIPPED"},
      {"an empty target", LinkBit, std::string(1, '\0'), "BROKEN RECORD! SKIPPED"},
      {"a target past the area", LinkBit, std::string(1, '\x09') + "ABC", "BROKEN RECORD! SKIPPED"},
      {"an empty long name", LongNameBit, std::string(1, '\0'), "BROKEN RECORD! SKIPPED"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearScreen();
    const std::string record = ExtendedHeaderOf("\\SKIPPED", c.bits, c.fields, CrcOf(data), 5000) +
                               DataChunk(data) + EndMark;
    EXPECT_EQ(-1, Extract(record + RecordOf("\\NEXT", "next")));
    EXPECT_EQ(" " + TailOf("\\SKIPPED") + "5000", Chars(11, 14, 47));
    EXPECT_EQ(c.message, RecordMessageAt(11));
    EXPECT_TRUE(ShowsFullBar(12));
    EXPECT_EQ((std::vector<std::string>{"NEXT"}), ListTree(PathOf("dest")));
    ASSERT_EQ(0, unlink(PathOf("dest/NEXT").c_str()));
  }
  const std::string header = HeaderOf("\\F", 0, 0).replace(57, 1, "\x01");
  EXPECT_EQ(BrokenChunkError, Extract(header + Le16(16385) + std::string(16385, 'x') + EndMark));
  // Cut off in its area: named, not made, the end of the extraction.
  for (const std::string& cut : {header + Le16(2) + "\x01", header + "\x02"}) {
    ClearScreen();
    EXPECT_EQ(-1, Extract(cut));
    EXPECT_EQ(1u, faults);
    EXPECT_EQ("BROKEN RECORD! SKIPPED", RecordMessageAt(11));
    EXPECT_TRUE(ListTree(PathOf("dest")).empty());
  }
}

}  // namespace
