// An installer for ARM, built by zerith-pack --arch on this machine, run under
// qemu-user (ZERITH_QEMU_CPU: a Raspberry Pi's processor) in a
// pseudo-terminal beside the x86-64 installer of the same tree (the
// repository's sample/), both driven with the same keys: the same screens
// cell by cell, the same files, and the same --target and --check.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/pty_harness.h"
#include "support/sample_tree.h"
#include "support/screen_compare.h"
#include "support/temp_dir.h"

namespace {

// Emulation makes the start and the extraction slower than on the host.
constexpr int StartTimeoutMs = 30000;
constexpr int RunTimeoutMs = 60000;
// A screen counts as drawn when nothing more came for this long.
constexpr int QuietMs = 400;

const std::string SampleDir = ZERITH_SOURCE_DIR "/sample";

class ArmInstallerTest : public TempDirTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TempDirTest::SetUp());
    // One name in two directories: the installers name themselves in messages.
    native = PathOf("x86-64/setup.run");
    emulated = PathOf(ZERITH_ARCH "/setup.run");
    ASSERT_EQ(0, mkdir(PathOf("x86-64").c_str(), 0755));
    ASSERT_EQ(0, mkdir(PathOf(ZERITH_ARCH).c_str(), 0755));
    const ProgramResult packedNative =
        RunProgram({ZERITH_PACK_PATH, "--title", "Sample Product", "-o", native, SampleDir});
    ASSERT_EQ(0, packedNative.exitCode) << DescribeResult(packedNative);
    const ProgramResult packed = RunProgram({ZERITH_PACK_PATH, "--arch", ZERITH_ARCH, "--title",
                                             "Sample Product", "-o", emulated, SampleDir});
    ASSERT_EQ(0, packed.exitCode) << DescribeResult(packed);
    // The installer starts with that architecture's stub, and holds the same
    // payload as the x86-64 one.
    const std::string stub = ReadWholeFile(ZERITH_ARCH_STUB_PATH);
    const std::string bytes = ReadWholeFile(emulated);
    ASSERT_EQ(stub, bytes.substr(0, stub.size()));
    const std::string nativeBytes = ReadWholeFile(native);
    const size_t nativeStub = ReadWholeFile(ZERITH_STUB_PATH).size();
    EXPECT_TRUE(bytes.substr(stub.size()) == nativeBytes.substr(nativeStub));
    ASSERT_EQ(0, mkdir(PathOf("x86").c_str(), 0755));
    ASSERT_EQ(0, mkdir(PathOf("arm").c_str(), 0755));
  }

  // The program's argv under emulation: qemu-user runs it, as binfmt_misc
  // would on a machine that registers it, on a board's processor.
  static std::vector<std::string> Emulated(const std::string& program) {
    return {ZERITH_QEMU_PATH, "-cpu", ZERITH_QEMU_CPU, program};
  }

  ProgramResult RunIn(const std::string& dir, std::vector<std::string> argv,
                      const std::vector<std::string>& args) {
    ProgramRun run;
    argv.insert(argv.end(), args.begin(), args.end());
    run.child.argv = argv;
    run.child.workingDir = PathOf(dir);
    run.timeoutMs = RunTimeoutMs;
    return RunProgram(run);
  }

  void ExpectSampleIn(const std::string& dir) {
    EXPECT_EQ(ListTreeWithModes(SampleDir), ListTreeWithModes(dir));
    for (const std::string& entry : ListTree(SampleDir)) {
      if (entry.back() == '/') continue;
      EXPECT_TRUE(ReadWholeFile(SampleDir + "/" + entry) == ReadWholeFile(dir + "/" + entry))
          << entry;
    }
  }

  std::string native;
  std::string emulated;
};

TEST_F(ArmInstallerTest, ShowsEveryScreenAsTheX86InstallerDoes) {
  ChildSetup nativeSetup;
  nativeSetup.argv = {native};
  nativeSetup.workingDir = PathOf("x86");
  ChildSetup emulatedSetup;
  emulatedSetup.argv = Emulated(emulated);
  emulatedSetup.workingDir = PathOf("arm");
  PtyProcess onX86 = StartInPty(nativeSetup, TerminalRows + 1);
  PtyProcess onArm = StartInPty(emulatedSetup, TerminalRows + 1);
  ASSERT_EQ("", onArm.startError);
  ASSERT_TRUE(WaitUntil(onX86, FieldReady, StartTimeoutMs)) << DumpScreen(onX86);
  ASSERT_TRUE(WaitUntil(onArm, FieldReady, StartTimeoutMs)) << DumpScreen(onArm);

  const ComparedRuns runs{onX86, "x86-64", onArm, ZERITH_ARCH, QuietMs, RunTimeoutMs};
  ASSERT_NO_FATAL_FAILURE(
      ExpectSameScreensAtEachStage(runs, {{"destination screen", "", nullptr},
                                          {"destination typed", "sample\\dest", "sample\\dest"},
                                          {"question", std::string(KeyEnter), Question},
                                          {"extraction log", "y", AllDone}}));
  SendKeys(onX86, " ");
  SendKeys(onArm, " ");
  int x86Code = -1;
  int armCode = -1;
  ASSERT_TRUE(WaitForExit(onX86, RunTimeoutMs, &x86Code));
  ASSERT_TRUE(WaitForExit(onArm, RunTimeoutMs, &armCode)) << DumpScreen(onArm);
  EXPECT_EQ(0, x86Code);
  EXPECT_EQ(0, armCode);
  EXPECT_EQ("", CellDifferences(onX86, onArm, "x86-64", ZERITH_ARCH))
      << DumpScreen(onX86) << DumpScreen(onArm);
  EXPECT_EQ(CursorOf(onX86), CursorOf(onArm));
  EXPECT_EQ(CreditLine1, TextAt(onArm, 3, 1, static_cast<int>(std::string(CreditLine1).size())));
  ExpectSampleIn(PathOf("x86/sample/dest"));
  ExpectSampleIn(PathOf("arm/sample/dest"));
}

TEST_F(ArmInstallerTest, TargetAndCheckSayWhatTheX86InstallerSays) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--target", "out"}, std::vector<std::string>{"--check"},
        std::vector<std::string>{"--list"}}) {
    SCOPED_TRACE(args[0]);
    const ProgramResult onX86 = RunIn("x86", {native}, args);
    const ProgramResult onArm = RunIn("arm", Emulated(emulated), args);
    EXPECT_EQ(0, onX86.exitCode) << DescribeResult(onX86);
    EXPECT_EQ(0, onArm.exitCode) << DescribeResult(onArm);
    EXPECT_EQ(onX86.out, onArm.out);
    EXPECT_EQ(onX86.err, onArm.err);
  }
  ExpectSampleIn(PathOf("x86/out"));
  ExpectSampleIn(PathOf("arm/out"));

  // A flipped byte in the last record's data: both name the same damage,
  // with the same exit code, and --target writes nothing.
  for (std::string* installer : {&native, &emulated}) {
    std::string bytes = ReadWholeFile(*installer);
    bytes[bytes.size() - 100] ^= 0x5A;
    ASSERT_TRUE(WriteWholeFile(*installer, bytes));
  }
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--check"}, std::vector<std::string>{"--target", "broken"}}) {
    SCOPED_TRACE(args[0] + " of a damaged installer");
    const ProgramResult onX86 = RunIn("x86", {native}, args);
    const ProgramResult onArm = RunIn("arm", Emulated(emulated), args);
    EXPECT_EQ(2, onX86.exitCode) << DescribeResult(onX86);
    EXPECT_EQ(2, onArm.exitCode) << DescribeResult(onArm);
    EXPECT_EQ(onX86.out, onArm.out);
    EXPECT_EQ(onX86.err, onArm.err);
  }
  EXPECT_EQ(ListTree(PathOf("x86")), ListTree(PathOf("arm")));
}

}  // namespace
