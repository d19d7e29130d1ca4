// What a vendor adds beside the files, on real installers built by
// zerith-pack: the settings record shown by --info and --list, the payload
// of an installer without settings as before, malformed settings and seal
// versions past the reader's refused before anything is written, the root
// check as another user, the space check on a small file system, and the
// default destination in the field.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "payload/format.h"
#include "payload/seal.h"
#include "payload/settings.h"
#include "support/child_process.h"
#include "support/payload_fixture.h"
#include "support/pty_harness.h"
#include "support/sample_tree.h"
#include "support/temp_dir.h"

namespace {

constexpr int StartTimeoutMs = 10000;
constexpr int RunTimeoutMs = 20000;

const std::string SetupScript = "#!/bin/sh\necho \"$@\"\n";

std::string Le32(uint32_t v) {
  return Le16(static_cast<uint16_t>(v)) + Le16(static_cast<uint16_t>(v >> 16));
}

// A settings field as docs/payload-format.md lays it out.
std::string Field(uint8_t tag, const std::string& value) {
  return std::string(1, static_cast<char>(tag)) + Le32(static_cast<uint32_t>(value.size())) + value;
}

std::string SettingsRecord(const std::string& fields) {
  return "ZSET" + Le32(static_cast<uint32_t>(fields.size())) + fields;
}

// Enter on the field, yes to the question, a key on the closing screen: the
// run ends with 0.
void InstallFromTheField(PtyProcess& p) {
  SendKeys(p, KeyEnter);
  ASSERT_TRUE(WaitForText(p, Question, RunTimeoutMs)) << DumpScreen(p);
  SendKeys(p, "y");
  ASSERT_TRUE(WaitForText(p, AllDone, RunTimeoutMs)) << DumpScreen(p);
  SendKeys(p, " ");
  int code = -1;
  ASSERT_TRUE(WaitForExit(p, RunTimeoutMs, &code)) << DumpScreen(p);
  EXPECT_EQ(0, code);
}

class VendorSettingsTest : public TempDirTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TempDirTest::SetUp());
    ASSERT_TRUE(WriteWholeFile(PathOf("tree/README.TXT"), std::string(100, 'r')));
    ASSERT_TRUE(WriteWholeFile(PathOf("tree/bin/setup.sh"), SetupScript));
    ASSERT_EQ(0, chmod(PathOf("tree/bin/setup.sh").c_str(), 0755));
    ASSERT_EQ(0, mkdir(PathOf("work").c_str(), 0755));
    stubSize = ReadWholeFile(ZERITH_STUB_PATH).size();
    installer = PathOf("vendor.run");
  }

  // zerith-pack with these arguments, writing `installer`; asserts success.
  void Pack(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {ZERITH_PACK_PATH, "--title", "Vendor Product", "-o",
                                     installer};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProgramResult packed = RunProgram(argv);
    ASSERT_EQ(0, packed.exitCode) << DescribeResult(packed);
  }

  ProgramResult Run(const std::vector<std::string>& args) {
    ProgramRun run;
    run.child.argv = {installer};
    run.child.argv.insert(run.child.argv.end(), args.begin(), args.end());
    run.child.workingDir = PathOf("work");
    run.timeoutMs = RunTimeoutMs;
    return RunProgram(run);
  }

  // The installer of the plain tree with `settings` put after its title
  // block under seal version 3, and sealed again, as another packer could
  // write it.
  void WriteWithSettings(const std::string& settings, bool dropRecords = false) {
    Pack({PathOf("tree")});
    std::string bytes = ReadWholeFile(installer);
    const size_t records = stubSize + TitleBlockSize;
    bytes = bytes.substr(0, records) + settings + (dropRecords ? "" : bytes.substr(records));
    bytes[stubSize + SealOffset + 4] = static_cast<char>(SettingsSealVersion);
    Reseal(bytes, stubSize);
    ASSERT_TRUE(WriteWholeFile(installer, bytes));
    ASSERT_EQ(0, chmod(installer.c_str(), 0755));
  }

  std::string installer;
  size_t stubSize = 0;
};

TEST_F(VendorSettingsTest, EverySettingComesBackInInfoAndList) {
  ASSERT_TRUE(WriteWholeFile(PathOf("LICENSE"), "Terms\r\n\t\xc3\xbc ok\r\n"));
  Pack({"--license", PathOf("LICENSE"), "--destination", "C:\\PRODUCT", "--needroot",
        PathOf("tree"), "./bin//setup.sh", "--prefix", "a b", ";", "q\"x", ""});
  const ProgramResult info = Run({"--info"});
  ASSERT_EQ(0, info.exitCode) << DescribeResult(info);
  const std::string licence = "Terms\n        \x81 ok\n";
  const std::string expected =
      "title: Vendor Product\n"
      "entries: 2 files, 1 directory, " +
      std::to_string(100 + SetupScript.size()) +
      " bytes\n"
      "space needed: 12288 bytes in blocks of 4096\n"
      "setup: bin/setup.sh --prefix \"a b\" ; \"q\\x22x\" \"\"\n"
      "licence: " +
      std::to_string(licence.size()) +
      " bytes\n"
      "default destination: C:\\PRODUCT\n"
      "root: required\n";
  EXPECT_EQ(expected, info.out.substr(0, expected.size()));
  EXPECT_EQ(expected.size(), info.out.find("seal: ok, ")) << info.out;

  // The record as the format describes it, the licence in code page 437.
  const std::string bytes = ReadWholeFile(installer);
  EXPECT_EQ(SettingsSealVersion, static_cast<uint8_t>(bytes[stubSize + SealOffset + 4]));
  const std::string command = std::string("bin/setup.sh\0--prefix\0a b\0;\0q\"x\0\0", 33);
  const std::string record = SettingsRecord(Field(1, licence) + Field(2, "C:\\PRODUCT") +
                                            Field(3, "") + Field(4, command));
  EXPECT_EQ(record, bytes.substr(stubSize + TitleBlockSize, record.size()));

  // Both listings show the command after the title; the records follow.
  for (const ProgramResult& list :
       {Run({"--list"}), RunProgram({ZERITH_PACK_PATH, "--list", installer})}) {
    EXPECT_EQ(0, list.exitCode) << DescribeResult(list);
    EXPECT_EQ(0u, list.out.find("title: Vendor Product\n"
                                "setup: bin/setup.sh --prefix \"a b\" ; \"q\\x22x\" \"\"\n"
                                "kind mode name"))
        << list.out;
    EXPECT_NE(std::string::npos, list.out.find("\\bin\\setup.sh")) << list.out;
  }
  const ProgramResult verified = RunProgram({ZERITH_PACK_PATH, "--verify", installer});
  EXPECT_EQ(0, verified.exitCode) << DescribeResult(verified);
  const ProgramResult checked = Run({"--check"});
  EXPECT_EQ(0, checked.exitCode) << DescribeResult(checked);
}

TEST_F(VendorSettingsTest, WithoutSettingsThePayloadIsTheOneWrittenBefore) {
  Pack({PathOf("tree")});
  const std::string bytes = ReadWholeFile(installer);
  // Seal version 2, and the first record right after the title block.
  EXPECT_EQ(SealVersionWithoutSettings, static_cast<uint8_t>(bytes[stubSize + SealOffset + 4]));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(RecordSignature), sizeof RecordSignature),
            bytes.substr(stubSize + TitleBlockSize, sizeof RecordSignature));
  const ProgramResult info = Run({"--info"});
  EXPECT_EQ(0, info.exitCode) << DescribeResult(info);
  EXPECT_NE(std::string::npos, info.out.find("setup: none\n"
                                             "licence: none\n"
                                             "default destination: none\n"
                                             "root: not required\n"))
      << info.out;
}

// Only a host short of memory holds less (the DOS stub's test in DOSBox).
static_assert(SettingsHeldMax == SettingsFieldsMax,
              "this host holds every record the format allows");

struct MalformedCase {
  const char* what;
  std::string settings;
  const char* message;  // after "the settings record is malformed: "
  bool dropRecords = false;
};

TEST_F(VendorSettingsTest, MalformedSettingsAreRefusedBeforeAnythingIsWritten) {
  const std::string tooLong = "ZSET" + Le32(SettingsFieldsMax + 1);
  const MalformedCase cases[] = {
      {"marker", "ZSEX" + Le32(0), "no ZSET marker"},
      {"fields length", tooLong, "over its length limit"},
      {"field past the end", "ZSET" + Le32(7) + std::string("\x01\x05\0\0\0ab", 7),
       "a field past its end (field 1)"},
      {"half a field header", SettingsRecord(std::string("\x01\x00\x00", 3)),
       "a field past its end"},
      {"unknown tag", SettingsRecord(Field(9, "")), "an unknown or misplaced field (field 9)"},
      {"out of order", SettingsRecord(Field(2, "C:\\A") + Field(1, "x")),
       "an unknown or misplaced field (field 1)"},
      {"root flag with a value", SettingsRecord(Field(3, "x")),
       "a field of a wrong length (field 3)"},
      {"empty licence", SettingsRecord(Field(1, "")), "a field of a wrong length (field 1)"},
      {"long destination", SettingsRecord(Field(2, std::string(61, 'A'))),
       "a field of a wrong length (field 2)"},
      {"command without its NUL", SettingsRecord(Field(4, std::string("a\0b", 3))),
       "a setup command without its last NUL (field 4)"},
      {"program above the tree", SettingsRecord(Field(4, std::string("x/../../sh\0", 11))),
       "a setup program outside the tree (field 4)"},
      {"absolute program", SettingsRecord(Field(4, std::string("/bin/sh\0", 8))),
       "a setup program outside the tree (field 4)"},
      {"cut off", "ZSET" + Le32(100) + Field(1, "abc"), "cut off", true},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(WriteWithSettings(c.settings, c.dropRecords));
    const std::string message = std::string("the settings record is malformed: ") + c.message;
    const ProgramResult target = Run({"--target", "out"});
    EXPECT_EQ(2, target.exitCode) << DescribeResult(target);
    EXPECT_EQ("Damaged installer: " + message + "\n", target.err);
    EXPECT_EQ(std::vector<std::string>{}, ListTree(PathOf("work")));
    const ProgramResult list = Run({"--list"});
    EXPECT_EQ(2, list.exitCode);
    EXPECT_NE(std::string::npos, list.err.find(message)) << list.err;
    const ProgramResult verify = RunProgram({ZERITH_PACK_PATH, "--verify", installer});
    EXPECT_EQ(1, verify.exitCode);
    EXPECT_NE(std::string::npos, verify.err.find(message)) << verify.err;
  }
}

// What a reader that knows only older seal versions does with a newer one
// (as a stub that knows versions 1 to 2 does with 3): it refuses it with the
// version named, and never reads the payload's bytes as records.
TEST_F(VendorSettingsTest, ASealVersionPastTheReadersIsRefusedNotMisread) {
  Pack({"--needroot", PathOf("tree"), "bin/setup.sh"});
  std::string bytes = ReadWholeFile(installer);
  bytes[stubSize + SealOffset + 4] = static_cast<char>(SealVersion + 1);
  ASSERT_TRUE(WriteWholeFile(installer, bytes));
  const std::string message = "seal version " + std::to_string(SealVersion + 1) +
                              ", this program reads versions 1 to " + std::to_string(SealVersion);
  const ProgramResult target = Run({"--target", "out"});
  EXPECT_EQ(2, target.exitCode) << DescribeResult(target);
  EXPECT_EQ("Damaged installer: " + message + "\n", target.err);
  EXPECT_EQ(std::vector<std::string>{}, ListTree(PathOf("work")));
  for (const ProgramResult& refused : {Run({"--list"}), Run({"--info"}), Run({"--check"}),
                                       RunProgram({ZERITH_PACK_PATH, "--list", installer})}) {
    EXPECT_NE(0, refused.exitCode);
    EXPECT_NE(std::string::npos, (refused.out + refused.err).find(message))
        << DescribeResult(refused);
    EXPECT_EQ(std::string::npos, refused.out.find("kind mode")) << refused.out;
  }
}

TEST_F(VendorSettingsTest, AnInstallerForRootRefusesAnyoneElse) {
  Pack({"--needroot", PathOf("tree")});
  ASSERT_EQ(0, chmod(temp.path.c_str(), 0755));
  ASSERT_EQ(0, chmod(PathOf("work").c_str(), 0777));
  // As root the test runs the installer as nobody; as anyone else, as itself.
  const bool root = geteuid() == 0;
  auto asUser = [&](const std::vector<std::string>& args) {
    ProgramRun run;
    if (root) run.child.argv = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    run.child.argv.push_back(installer);
    run.child.argv.insert(run.child.argv.end(), args.begin(), args.end());
    run.child.workingDir = PathOf("work");
    return RunProgram(run);
  };
  const ProgramResult target = asUser({"--target", "out"});
  if (!target.started) GTEST_SKIP() << "setpriv cannot be run here";
  EXPECT_EQ(2, target.exitCode) << DescribeResult(target);
  EXPECT_EQ("This installer must be run as root.\n", target.err);
  const PtyProcess screens = [&] {
    ChildSetup setup;
    setup.argv = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", installer};
    if (!root) setup.argv = {installer};
    setup.workingDir = PathOf("work");
    PtyProcess p = StartInPty(setup);
    WaitForExit(p, RunTimeoutMs);
    return p;
  }();
  EXPECT_EQ(2, screens.exitCode);
  EXPECT_NE(std::string::npos, screens.transcript.find("This installer must be run as root."));
  EXPECT_EQ(std::string::npos, screens.transcript.find("Vendor Product")) << "a screen was drawn";
  EXPECT_EQ(std::vector<std::string>{}, ListTree(PathOf("work")));
  // Telling what it is needs no root.
  const ProgramResult info = asUser({"--info"});
  EXPECT_EQ(0, info.exitCode) << DescribeResult(info);
  EXPECT_NE(std::string::npos, info.out.find("root: required\n"));
  if (!root) return;
  const ProgramResult installed = Run({"--target", "out"});
  EXPECT_EQ(0, installed.exitCode) << DescribeResult(installed);
}

// A tmpfs of 64 KiB: directories take none of its pages, so a tree of many
// empty directories fits although the check, counting a block for each,
// says it does not.
class SmallFileSystemTest : public VendorSettingsTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(VendorSettingsTest::SetUp());
    ASSERT_EQ(0, mkdir(PathOf("small").c_str(), 0755));
    // In a mount namespace of this test's own where it may have one: a
    // wine process of another test that starts while the system's mounts
    // change may fail to start.
    if (unshare(CLONE_NEWNS) == 0) mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    if (mount("tmpfs", PathOf("small").c_str(), "tmpfs", 0, "size=64k") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    mounted = true;
    for (int i = 0; i < 24; ++i)
      ASSERT_EQ(0, mkdir(PathOf("tree/d" + std::to_string(i)).c_str(), 0755));
    Pack({PathOf("tree")});
  }
  void TearDown() override {
    if (mounted) umount2(PathOf("small").c_str(), MNT_DETACH);
    VendorSettingsTest::TearDown();
  }

  bool mounted = false;
};

// Two files of a block each, the bin directory and 24 more.
constexpr uint64_t SmallTreeNeed = (2 + 1 + 24) * 4096;

TEST_F(SmallFileSystemTest, TargetRefusesWithNeededAndFreeAndWritesNothing) {
  const ProgramResult refused = Run({"--target", PathOf("small/dest/sub")});
  EXPECT_EQ(101, refused.exitCode) << DescribeResult(refused);
  EXPECT_EQ("vendor.run: not enough space for '" + PathOf("small/dest/sub") +
                "': " + std::to_string(SmallTreeNeed) + " bytes needed, 65536 bytes free\n",
            refused.err);
  EXPECT_EQ(std::vector<std::string>{}, ListTree(PathOf("small")));

  const ProgramResult installed = Run({"--target", PathOf("small/dest"), "--nodiskspace"});
  EXPECT_EQ(0, installed.exitCode) << DescribeResult(installed);
  EXPECT_EQ(SetupScript, ReadWholeFile(PathOf("small/dest/bin/setup.sh")));
}

TEST_F(SmallFileSystemTest, TheScreensStopAsOnAFullDiskWithNothingCreated) {
  ChildSetup setup;
  setup.argv = {installer};
  setup.workingDir = PathOf("work");
  PtyProcess p = StartInPty(setup, TerminalRows + 1);
  ASSERT_TRUE(WaitUntil(p, FieldReady, StartTimeoutMs)) << DumpScreen(p);
  SendKeys(p, DosPath(PathOf("small")) + "\\new");
  SendKeys(p, KeyEnter);
  int code = -1;
  ASSERT_TRUE(WaitForExit(p, RunTimeoutMs, &code)) << DumpScreen(p);
  EXPECT_EQ(101, code);
  EXPECT_NE(std::string::npos, p.transcript.find("Runtime error 101 at ")) << DumpScreen(p);
  EXPECT_EQ(std::string::npos, p.transcript.find(Question));
  EXPECT_EQ(std::vector<std::string>{}, ListTree(PathOf("small")));

  // Without the check the same destination is asked for and filled.
  setup.argv = {installer, "--nodiskspace"};
  p = StartInPty(setup, TerminalRows + 1);
  ASSERT_TRUE(WaitUntil(p, FieldReady, StartTimeoutMs)) << DumpScreen(p);
  SendKeys(p, DosPath(PathOf("small")) + "\\new");
  ASSERT_NO_FATAL_FAILURE(InstallFromTheField(p));
  EXPECT_EQ(SetupScript, ReadWholeFile(PathOf("small/new/bin/setup.sh")));
}

class DefaultDestinationTest : public VendorSettingsTest {
 protected:
  void Start() {
    Pack({"--destination", "PRODUCT\\V1", PathOf("tree")});
    ChildSetup setup;
    setup.argv = {installer};
    setup.workingDir = PathOf("work");
    p = StartInPty(setup, TerminalRows + 1);
    ASSERT_TRUE(WaitUntil(p, FieldReady, StartTimeoutMs)) << DumpScreen(p);
    PumpOutput(p, 100);
  }

  PtyProcess p;
};

TEST_F(DefaultDestinationTest, TheFieldStartsWithItAndEnterTakesIt) {
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ("PRODUCT\\V1", TextAt(p, 17, 23, 10)) << DumpScreen(p);
  EXPECT_EQ(FieldFill, CellAt(p, 27, 23).code);
  ASSERT_NO_FATAL_FAILURE(InstallFromTheField(p));
  EXPECT_EQ(SetupScript, ReadWholeFile(PathOf("work/PRODUCT/V1/bin/setup.sh")));
}

TEST_F(DefaultDestinationTest, EditedOrEscapedAsTypedText) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // Escape gives up as on an empty field: the default is no answer.
  SendKeys(p, KeyEscape);
  int code = -1;
  ASSERT_TRUE(WaitForExit(p, RunTimeoutMs, &code)) << DumpScreen(p);
  EXPECT_EQ(1, code);
  EXPECT_NE(std::string::npos, p.transcript.find(Aborted));
  EXPECT_EQ(std::vector<std::string>{}, ListTree(PathOf("work")));

  ASSERT_NO_FATAL_FAILURE(Start());
  SendKeys(p, std::string(KeyBackspace) + "2");
  ASSERT_NO_FATAL_FAILURE(InstallFromTheField(p));
  EXPECT_EQ(SetupScript, ReadWholeFile(PathOf("work/PRODUCT/V2/bin/setup.sh")));
}

}  // namespace
