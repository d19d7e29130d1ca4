// A DOS installer, built by zerith-pack from the DOS stub and the repository's
// sample tree, run in DOSBox beside the Linux installer of the same tree in
// a pseudo-terminal, both driven with the same keys: the same screens cell by
// cell at every stage, the installed tree read back byte for byte from the
// folder DOSBox mounts as C:, and every ending with its exit code.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/dos_compare.h"
#include "support/dos_screen.h"
#include "support/dosbox_session.h"
#include "support/payload_fixture.h"
#include "support/pty_harness.h"
#include "support/sample_tree.h"
#include "support/screen_compare.h"
#include "support/temp_dir.h"

namespace {

constexpr int StartTimeoutMs = 30000;
constexpr int RunTimeoutMs = 60000;
// The Linux screen counts as drawn when nothing more came for this long.
constexpr int QuietMs = 400;

const std::string SampleDir = ZERITH_SOURCE_DIR "/sample";
const std::string DosStub = ZERITH_DOS_STUB_PATH;
// The installer's name on drive C:.
const char* const DosInstaller = "SETUP.EXE";

class DosInstallerTest : public TempDirTest {
 protected:
  void SetUp() override {
    if (DosStub.empty()) GTEST_SKIP() << "this build makes no DOS stub (ZERITH_DOS_STUB)";
    ASSERT_NO_FATAL_FAILURE(TempDirTest::SetUp());
    ASSERT_TRUE(LoadGlyphs(ZERITH_DOS_GLYPHS_PATH, &glyphs))
        << "no glyph table; dos.calibration makes it";
    ASSERT_TRUE(WriteWholeFile(PathOf("linux/.keep"), ""));
    ASSERT_TRUE(WriteWholeFile(PathOf("dos/.keep"), ""));
    linuxInstaller = PathOf("setup.run");
    dosInstaller = PathOf("dos/") + DosInstaller;
    const ProgramResult packedLinux = RunProgram(
        {ZERITH_PACK_PATH, "--title", "Sample Product", "-o", linuxInstaller, SampleDir});
    ASSERT_EQ(0, packedLinux.exitCode) << DescribeResult(packedLinux);
    const ProgramResult packed = RunProgram({ZERITH_PACK_PATH, "--title", "Sample Product",
                                             "--stub", DosStub, "-o", dosInstaller, SampleDir});
    ASSERT_EQ(0, packed.exitCode) << DescribeResult(packed);
    // The DOS stub, then the same payload as the Linux installer's.
    const std::string stub = ReadWholeFile(DosStub);
    const std::string bytes = ReadWholeFile(dosInstaller);
    ASSERT_EQ(stub, bytes.substr(0, stub.size()));
    const std::string linuxBytes = ReadWholeFile(linuxInstaller);
    EXPECT_TRUE(bytes.substr(stub.size()) ==
                linuxBytes.substr(ReadWholeFile(ZERITH_STUB_PATH).size()));
  }

  // Both installers with the first record's stored CRC changed, sealed again
  // as a packer that wrote them so would have.
  void DamageBoth() {
    for (auto [path, stub] : {std::pair{linuxInstaller, std::string(ZERITH_STUB_PATH)},
                              std::pair{dosInstaller, DosStub}}) {
      std::string bytes = ReadWholeFile(path);
      const size_t stubSize = ReadWholeFile(stub).size();
      bytes[stubSize + 80 + 49] ^= 1;
      Reseal(bytes, stubSize);
      ASSERT_TRUE(WriteWholeFile(path, bytes));
    }
    ASSERT_EQ(0, chmod(linuxInstaller.c_str(), 0755));
  }

  // The DOS installer in DOSBox, C: its folder, up to the empty field.
  void StartDos(DosBoxSetup setup = {}) {
    setup.driveC = PathOf("dos");
    setup.command = DosInstaller;
    setup.holdScreen = true;
    onDos = StartDosBox(setup);
    ASSERT_EQ("", onDos.startError) << DescribeDosBox(onDos);
    DosScreen screen;
    ASSERT_TRUE(WaitForDosScreen(
        onDos, glyphs, [](const DosScreen& s) { return s.cells[22][75].code == FieldFill; },
        StartTimeoutMs, &screen))
        << DumpDosScreen(screen) << DescribeDosBox(onDos);
  }

  // Both installers started, each in its folder, up to the empty field.
  void StartBoth() {
    ChildSetup linuxSetup;
    linuxSetup.argv = {linuxInstaller};
    linuxSetup.workingDir = PathOf("linux");
    onLinux = StartInPty(linuxSetup, TerminalRows + 1);
    ASSERT_NO_FATAL_FAILURE(StartDos());
    ASSERT_TRUE(WaitUntil(onLinux, FieldReady, StartTimeoutMs)) << DumpScreen(onLinux);
  }

  DosComparedRuns Runs() { return {onLinux, "Linux", onDos, glyphs, QuietMs, RunTimeoutMs}; }

  // Both runs ended with this code; the DOS screen stays until a key.
  void ExpectExitCodes(int expected) {
    int linuxCode = -1;
    int dosCode = -1;
    ASSERT_TRUE(WaitForExit(onLinux, RunTimeoutMs, &linuxCode)) << DumpScreen(onLinux);
    ASSERT_TRUE(WaitForDosExitCode(onDos, RunTimeoutMs, &dosCode)) << DescribeDosBox(onDos);
    EXPECT_EQ(expected, linuxCode);
    EXPECT_EQ(expected, dosCode);
  }

  void EndDosBox() {
    ASSERT_TRUE(PressDosKeys(onDos, "space"));
    ASSERT_TRUE(WaitForDosBoxExit(onDos, RunTimeoutMs)) << DescribeDosBox(onDos);
  }

  // The sample tree below the folder, every file byte for byte.
  void ExpectSampleIn(const std::string& dir) {
    EXPECT_EQ(ListTree(SampleDir), ListTree(dir));
    for (const std::string& entry : ListTree(SampleDir)) {
      if (entry.back() == '/') continue;
      EXPECT_TRUE(ReadWholeFile(SampleDir + "/" + entry) == ReadWholeFile(dir + "/" + entry))
          << entry;
    }
  }

  DosGlyphs glyphs;
  std::string linuxInstaller;
  std::string dosInstaller;
  PtyProcess onLinux;
  DosBoxSession onDos;
};

TEST_F(DosInstallerTest, ShowsEveryScreenAsTheLinuxInstallerDoesAndInstallsTheSample) {
  ASSERT_NO_FATAL_FAILURE(StartBoth());
  DosScreen screen;
  ASSERT_NO_FATAL_FAILURE(ExpectSameDosScreensAtEachStage(
      Runs(),
      {{"destination screen", "", nullptr},
       // Typed and edited: the editing keys are scan codes on DOS.
       {"destination typed and edited",
        std::string("XSAMPLE\\DESX") + std::string(KeyLeft) + std::string(KeyDelete) + "T" +
            std::string(KeyHome) + std::string(KeyDelete),
        "SAMPLE\\DEST"},
       {"question", std::string(KeyEnter), Question},
       {"extraction log", "y", AllDone},
       {"closing screen", " ", CreditLine2}},
      &screen));
  ASSERT_NO_FATAL_FAILURE(ExpectExitCodes(0));
  ExpectSampleIn(PathOf("linux/SAMPLE/DEST"));
  ExpectSampleIn(PathOf("dos/SAMPLE/DEST"));
  ASSERT_NO_FATAL_FAILURE(EndDosBox());
}

// A write that DOS refuses (to a CD-ROM drive) is the stop: its message on
// the line below the picture, the error's number as the exit code, nothing
// written.
TEST_F(DosInstallerTest, AWriteDosRefusesStopsWithTheRuntimeErrorAndItsCode) {
  ASSERT_TRUE(WriteWholeFile(PathOf("cd/.keep"), ""));
  DosBoxSetup setup;
  setup.readOnlyDriveE = PathOf("cd");
  ASSERT_NO_FATAL_FAILURE(StartDos(setup));
  DosScreen screen;
  ASSERT_TRUE(SendDosKeys(onDos, "E:\\" + std::string(KeyEnter)));
  // The number is the one DOS gave for the failed create (DOSBox's CD-ROM
  // drive says 2, file not found).
  ASSERT_TRUE(WaitForDosText(onDos, glyphs, "Runtime error ", RunTimeoutMs, &screen))
      << DumpDosScreen(screen);
  const std::string stop = DosRowText(screen, 24);
  ASSERT_EQ(" at 0000:0000.", stop.substr(17, 14)) << DumpDosScreen(screen);
  int code = -1;
  ASSERT_TRUE(WaitForDosExitCode(onDos, RunTimeoutMs, &code)) << DescribeDosBox(onDos);
  EXPECT_EQ(std::stoi(stop.substr(14, 3)), code) << stop;
  EXPECT_NE(0, code);
  ASSERT_NO_FATAL_FAILURE(EndDosBox());
  EXPECT_EQ(std::vector<std::string>{".keep"}, ListTree(PathOf("cd")));
}

// One ending: what stands in both folders first, the stages up to the
// closing screen, its message and the exit code.
struct Ending {
  const char* name;
  const char* blocker;  // a file of this name in both folders, or null
  bool damaged;         // the first record's CRC no longer fits its data
  std::vector<ScreenStage> stages;
  int exitCode;
  std::vector<std::string> leftInDos;  // the DOS folder afterwards
};

void PrintTo(const Ending& ending, std::ostream* out) {
  *out << ending.name;
}

class DosEndingTest : public DosInstallerTest, public testing::WithParamInterface<Ending> {};

TEST_P(DosEndingTest, EndsAsTheLinuxInstallerDoes) {
  const Ending& ending = GetParam();
  if (ending.blocker != nullptr) {
    ASSERT_TRUE(WriteWholeFile(PathOf("linux/") + ending.blocker, "x"));
    ASSERT_TRUE(WriteWholeFile(PathOf("dos/") + ending.blocker, "x"));
  }
  if (ending.damaged) {
    ASSERT_NO_FATAL_FAILURE(DamageBoth());
    ASSERT_EQ(0, mkdir(PathOf("linux/DEST").c_str(), 0755));
    ASSERT_EQ(0, mkdir(PathOf("dos/DEST").c_str(), 0755));
  }
  ASSERT_NO_FATAL_FAILURE(StartBoth());
  DosScreen screen;
  ASSERT_NO_FATAL_FAILURE(ExpectSameDosScreensAtEachStage(Runs(), ending.stages, &screen));
  ASSERT_NO_FATAL_FAILURE(ExpectExitCodes(ending.exitCode));
  ASSERT_NO_FATAL_FAILURE(EndDosBox());
  std::vector<std::string> left = ending.leftInDos;
  left.push_back(".keep");
  left.push_back(DosInstaller);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, ListTree(PathOf("dos")));
}

std::vector<std::string> SampleBelow(const std::string& dir) {
  std::vector<std::string> entries = {dir + "/"};
  for (const std::string& entry : ListTree(SampleDir)) entries.push_back(dir + "/" + entry);
  return entries;
}

const Ending Endings[] = {
    {"EscapeAtTheField",
     nullptr,
     false,
     {{"typed", "NEW", "NEW"}, {"closing screen", std::string(KeyEscape), CreditLine2}},
     1,
     {}},
    {"CreationDeclined",
     nullptr,
     false,
     {{"question", "NEW\\SUB" + std::string(KeyEnter), Question},
      {"closing screen", "n", CreditLine2}},
     1,
     {}},
    {"ADirectoryThatCannotBeMade",
     "BLOCKER",
     false,
     {{"question", "BLOCKER\\SUB" + std::string(KeyEnter), Question},
      {"closing screen", "y", CreditLine2}},
     2,
     {"BLOCKER"}},
    {"ACrcFailure",
     nullptr,
     true,
     {{"extraction log", "DEST" + std::string(KeyEnter), " Done with errors!"},
      {"closing screen", " ", CreditLine2}},
     2,
     SampleBelow("DEST")},
};

INSTANTIATE_TEST_SUITE_P(Endings, DosEndingTest, testing::ValuesIn(Endings),
                         [](const testing::TestParamInfo<Ending>& param) {
                           return std::string(param.param.name);
                         });

// A .COM that writes its command tail to TAIL.TXT in the working directory
// and ends with exit code 7.
std::string TailWriterProgram() {
  const unsigned char code[] = {
      0xB4, 0x3C,              // mov ah, 3Ch: create
      0x31, 0xC9,              // xor cx, cx
      0xBA, 0x21, 0x01,        // mov dx, name
      0xCD, 0x21,              // int 21h
      0x89, 0xC3,              // mov bx, ax
      0xB4, 0x40,              // mov ah, 40h: write
      0x30, 0xED,              // xor ch, ch
      0x8A, 0x0E, 0x80, 0x00,  // mov cl, [80h]: the tail's length
      0xBA, 0x81, 0x00,        // mov dx, 81h: the tail
      0xCD, 0x21,              // int 21h
      0xB4, 0x3E,              // mov ah, 3Eh: close
      0xCD, 0x21,              // int 21h
      0xB8, 0x07, 0x4C,        // mov ax, 4C07h
      0xCD, 0x21,              // int 21h
  };
  return std::string(reinterpret_cast<const char*>(code), sizeof code) + "TAIL.TXT" +
         std::string(1, '\0');
}

// A vendor's installer: the licence screen as on Linux, then the default
// destination; after the install its setup program runs in the destination
// with its arguments, and its exit code is the installer's.
class DosVendorInstallerTest : public TempDirTest {};

TEST_F(DosVendorInstallerTest, ShowsTheLicenceInstallsAndRunsTheSetupProgram) {
  if (DosStub.empty()) GTEST_SKIP() << "this build makes no DOS stub (ZERITH_DOS_STUB)";
  DosGlyphs glyphs;
  ASSERT_TRUE(LoadGlyphs(ZERITH_DOS_GLYPHS_PATH, &glyphs))
      << "no glyph table; dos.calibration makes it";
  ASSERT_TRUE(WriteWholeFile(PathOf("tree/POST.COM"), TailWriterProgram()));
  ASSERT_TRUE(WriteWholeFile(PathOf("tree/README.TXT"), "read me\r\n"));
  ASSERT_TRUE(WriteWholeFile(PathOf("licence.txt"),
                             "Sample Product licence\n\nYou may install it.\nThat is all.\n"));
  ASSERT_TRUE(WriteWholeFile(PathOf("dos/.keep"), ""));
  ASSERT_TRUE(WriteWholeFile(PathOf("linux/.keep"), ""));
  const std::string linuxInstaller = PathOf("setup.run");
  const std::vector<std::string> pack = {
      ZERITH_PACK_PATH,      "--title",       "Sample Product", "--license",
      PathOf("licence.txt"), "--destination", "C:\\PROD"};
  const std::vector<std::string> setup = {PathOf("tree"), "POST.COM", "alpha", "Beta2"};
  for (const std::string& stub : {std::string(), DosStub}) {
    std::vector<std::string> argv = pack;
    if (!stub.empty()) argv.insert(argv.end(), {"--stub", stub});
    argv.insert(argv.end(), {"-o", stub.empty() ? linuxInstaller : PathOf("dos/") + DosInstaller});
    argv.insert(argv.end(), setup.begin(), setup.end());
    const ProgramResult packed = RunProgram(argv);
    ASSERT_EQ(0, packed.exitCode) << DescribeResult(packed);
  }

  ChildSetup linuxSetup;
  linuxSetup.argv = {linuxInstaller};
  linuxSetup.workingDir = PathOf("linux");
  PtyProcess onLinux = StartInPty(linuxSetup, TerminalRows + 1);
  DosBoxSetup dosSetup;
  dosSetup.driveC = PathOf("dos");
  dosSetup.command = DosInstaller;
  dosSetup.holdScreen = true;
  DosBoxSession onDos = StartDosBox(dosSetup);
  ASSERT_EQ("", onDos.startError) << DescribeDosBox(onDos);
  DosScreen screen;
  ASSERT_NO_FATAL_FAILURE(
      ExpectSameDosScreensAtEachStage({onLinux, "Linux", onDos, glyphs, QuietMs, StartTimeoutMs},
                                      {{"licence screen", "", "Do you accept the licence? [y/n] "},
                                       {"destination screen with its default", "y", "C:\\PROD"}},
                                      &screen));

  ASSERT_TRUE(SendDosKeys(onDos, KeyEnter));
  ASSERT_TRUE(WaitForDosText(onDos, glyphs, Question, RunTimeoutMs, &screen))
      << DumpDosScreen(screen);
  ASSERT_TRUE(SendDosKeys(onDos, "y"));
  ASSERT_TRUE(WaitForDosText(onDos, glyphs, AllDone, RunTimeoutMs, &screen))
      << DumpDosScreen(screen);
  ASSERT_TRUE(SendDosKeys(onDos, " "));
  int code = -1;
  ASSERT_TRUE(WaitForDosExitCode(onDos, RunTimeoutMs, &code)) << DescribeDosBox(onDos);
  EXPECT_EQ(7, code);
  ASSERT_TRUE(PressDosKeys(onDos, "space"));
  ASSERT_TRUE(WaitForDosBoxExit(onDos, RunTimeoutMs)) << DescribeDosBox(onDos);
  EXPECT_EQ("read me\r\n", ReadWholeFile(PathOf("dos/PROD/README.TXT")));
  // DOS hands the program one line, which it splits itself.
  EXPECT_EQ(" alpha Beta2", ReadWholeFile(PathOf("dos/PROD/TAIL.TXT")));
}

// A licence larger than the DOS stub holds: one line that says so before any
// screen, exit 2, nothing installed.
TEST_F(DosVendorInstallerTest, RefusesSettingsLargerThanItHolds) {
  if (DosStub.empty()) GTEST_SKIP() << "this build makes no DOS stub (ZERITH_DOS_STUB)";
  DosGlyphs glyphs;
  ASSERT_TRUE(LoadGlyphs(ZERITH_DOS_GLYPHS_PATH, &glyphs))
      << "no glyph table; dos.calibration makes it";
  ASSERT_TRUE(WriteWholeFile(PathOf("tree/README.TXT"), "read me\r\n"));
  ASSERT_TRUE(WriteWholeFile(PathOf("dos/.keep"), ""));
  std::string licence;
  while (licence.size() < 3000) licence += "You may install it.\n";
  ASSERT_TRUE(WriteWholeFile(PathOf("licence.txt"), licence));
  const ProgramResult packed =
      RunProgram({ZERITH_PACK_PATH, "--license", PathOf("licence.txt"), "--stub", DosStub, "-o",
                  PathOf("dos/") + DosInstaller, PathOf("tree")});
  ASSERT_EQ(0, packed.exitCode) << DescribeResult(packed);
  DosBoxSetup setup;
  setup.driveC = PathOf("dos");
  setup.command = DosInstaller;
  setup.holdScreen = true;
  DosBoxSession onDos = StartDosBox(setup);
  ASSERT_EQ("", onDos.startError) << DescribeDosBox(onDos);
  DosScreen screen;
  ASSERT_TRUE(WaitForDosText(onDos, glyphs,
                             "Installer too large for this system: its settings record takes",
                             StartTimeoutMs, &screen))
      << DumpDosScreen(screen) << DescribeDosBox(onDos);
  int code = -1;
  ASSERT_TRUE(WaitForDosExitCode(onDos, RunTimeoutMs, &code)) << DescribeDosBox(onDos);
  EXPECT_EQ(2, code);
  ASSERT_TRUE(PressDosKeys(onDos, "space"));
  ASSERT_TRUE(WaitForDosBoxExit(onDos, RunTimeoutMs)) << DescribeDosBox(onDos);
  EXPECT_EQ((std::vector<std::string>{".keep", DosInstaller}), ListTree(PathOf("dos")));
}

}  // namespace
