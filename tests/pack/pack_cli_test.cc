// The zerith-pack program: determinism, refusals, --list and --verify.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "pack/installer_writer.h"
#include "payload/format.h"
#include "support/child_process.h"
#include "support/pty_harness.h"
#include "support/temp_dir.h"

namespace {

class PackCli : public TempDirTest {
 protected:
  ProgramResult Pack(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {ZERITH_PACK_PATH, "--stub", ZERITH_STUB_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, {}, 120000);
  }
  ProgramResult Tool(const std::string& option, const std::string& installer) {
    return RunProgram({ZERITH_PACK_PATH, option, installer});
  }
  // A small tree with a sub-directory, an empty file and a compressible one.
  void MakeTree(const std::string& root) {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i % 97) + " of the readme\n";
    ASSERT_TRUE(WriteWholeFile(PathOf(root + "/README.TXT"), text));
    ASSERT_TRUE(WriteWholeFile(PathOf(root + "/BIN/TOOL.EXE"), std::string(70000, '\x90') + text));
    ASSERT_TRUE(WriteWholeFile(PathOf(root + "/EMPTY.DAT"), ""));
    ASSERT_TRUE(WriteWholeFile(PathOf(root + "/a.txt"), "lower case sorts after upper case\n"));
  }
  // Nothing but `expected` in the temp directory: no half-written installer.
  void ExpectOnlyEntries(const std::vector<std::string>& expected) {
    std::vector<std::string> top;
    for (const auto& entry : std::filesystem::directory_iterator(temp.path))
      top.push_back(entry.path().filename().string());
    std::sort(top.begin(), top.end());
    EXPECT_EQ(expected, top);
  }
};

TEST_F(PackCli, SameTreeGivesTheSameInstallerOnAnyThreadCount) {
  MakeTree("tree");
  const ProgramResult one =
      Pack({"--title", "Demo 1.0", "-j", "1", "-o", PathOf("one.run"), PathOf("tree")});
  ASSERT_EQ(0, one.exitCode) << DescribeResult(one);
  const ProgramResult many =
      Pack({"--title", "Demo 1.0", "-j", "7", "-o", PathOf("many.run"), PathOf("tree")});
  ASSERT_EQ(0, many.exitCode) << DescribeResult(many);
  const std::string installer = ReadWholeFile(PathOf("one.run"));
  EXPECT_EQ(installer, ReadWholeFile(PathOf("many.run")));
  const std::string stub = ReadWholeFile(ZERITH_STUB_PATH);
  // The payload against the input, the installer with its stub apart.
  const std::string payload = std::to_string(installer.size() - stub.size());
  EXPECT_NE(std::string::npos,
            one.err.find("4 files, 201414 bytes in, payload " + payload + " bytes ("))
      << one.err;
  EXPECT_NE(std::string::npos, one.err.find("% of the input), installer " +
                                            std::to_string(installer.size()) + " bytes, "))
      << one.err;

  struct stat info;
  ASSERT_EQ(0, stat(PathOf("one.run").c_str(), &info));
  EXPECT_EQ(0755u, info.st_mode & 0777);
  // The payload starts right after the stub, with the title block.
  ASSERT_GT(installer.size(), stub.size() + 80);
  EXPECT_EQ(stub, installer.substr(0, stub.size()));
  EXPECT_EQ(8, installer[stub.size()]);
}

TEST_F(PackCli, ListShowsTitleAndRecordsInByteOrder) {
  MakeTree("tree");
  ASSERT_EQ(0, Pack({"--title", "Demo 1.0", "-o", PathOf("x.run"), PathOf("tree")}).exitCode);
  const ProgramResult list = Tool("--list", PathOf("x.run"));
  ASSERT_EQ(0, list.exitCode) << DescribeResult(list);
  const size_t title = list.out.find("title: Demo 1.0\n");
  const size_t bin = list.out.find("\\BIN\\TOOL.EXE ");
  const size_t empty = list.out.find("\\EMPTY.DAT ");
  const size_t readme = list.out.find("\\README.TXT ");
  const size_t lower = list.out.find("\\a.txt ");
  ASSERT_NE(std::string::npos, title) << list.out;
  ASSERT_NE(std::string::npos, lower) << list.out;
  EXPECT_LT(title, bin);
  EXPECT_LT(bin, empty);
  EXPECT_LT(empty, readme);
  EXPECT_LT(readme, lower);
  // An empty file: its 61-byte header and the 2-byte terminator, CRC 0.
  EXPECT_NE(
      std::string::npos,
      list.out.find("\\EMPTY.DAT                                          0           63 00000000"))
      << list.out;

  const ProgramResult verify = Tool("--verify", PathOf("x.run"));
  EXPECT_EQ(0, verify.exitCode) << DescribeResult(verify);
  EXPECT_NE(std::string::npos, verify.out.find("4 records ok")) << verify.out;
  // The seal covers everything after the title block.
  const size_t payload =
      ReadWholeFile(PathOf("x.run")).size() - ReadWholeFile(ZERITH_STUB_PATH).size() - 80;
  EXPECT_EQ(0u, verify.out.find("seal: ok, " + std::to_string(payload) + " bytes, CRC-32 "))
      << verify.out;
}

TEST_F(PackCli, TheLongestTitleStillLeavesRoomForTheSeal) {
  MakeTree("tree");
  const std::string title(63, 'T');
  ASSERT_EQ(0, Pack({"--title", title, "-o", PathOf("x.run"), PathOf("tree")}).exitCode);
  const ProgramResult verify = Tool("--verify", PathOf("x.run"));
  EXPECT_EQ(0, verify.exitCode) << DescribeResult(verify);
  EXPECT_NE(std::string::npos, verify.out.find("seal: ok,")) << verify.out;
  EXPECT_NE(std::string::npos, verify.out.find("title: " + title + "\n")) << verify.out;
}

TEST_F(PackCli, VerifyFindsADamagedChunkAndListFindsACutPayload) {
  MakeTree("tree");
  ASSERT_EQ(0, Pack({"-o", PathOf("x.run"), PathOf("tree")}).exitCode);
  std::string installer = ReadWholeFile(PathOf("x.run"));
  const size_t stubSize = ReadWholeFile(ZERITH_STUB_PATH).size();
  // First record \BIN\TOOL.EXE: title block, header, chunk length, then the
  // stream; flip a byte well inside the first chunk.
  const size_t inChunk = stubSize + 80 + 61 + 2 + 40;
  installer[inChunk] = static_cast<char>(installer[inChunk] ^ 0x5A);
  ASSERT_TRUE(WriteWholeFile(PathOf("damaged.run"), installer));
  const ProgramResult verify = Tool("--verify", PathOf("damaged.run"));
  EXPECT_NE(0, verify.exitCode) << DescribeResult(verify);
  // The record's fault is the one named; the seal's is on its own line.
  EXPECT_NE(std::string::npos, verify.err.find("\\BIN\\TOOL.EXE")) << verify.err;
  EXPECT_EQ(0u, verify.out.find("seal: the payload's CRC-32 is ")) << verify.out;
  // The damaged record is reported, the others still check out.
  const size_t readme = verify.out.find("\\README.TXT ");
  ASSERT_NE(std::string::npos, readme) << verify.out;
  EXPECT_EQ(" ok\n", verify.out.substr(verify.out.find('\n', readme) - 3, 4)) << verify.out;
  EXPECT_EQ(0, Tool("--list", PathOf("damaged.run")).exitCode);

  ASSERT_TRUE(WriteWholeFile(PathOf("cut.run"), installer.substr(0, installer.size() - 5)));
  for (const char* option : {"--list", "--verify"}) {
    SCOPED_TRACE(option);
    const ProgramResult cut = Tool(option, PathOf("cut.run"));
    EXPECT_NE(0, cut.exitCode);
    EXPECT_NE(std::string::npos, cut.err.find("malformed payload")) << cut.err;
  }
}

TEST_F(PackCli, RefusesBrokenLimitsAndBadStubsBeforeWriting) {
  const std::string longName(41 - 1, 'N');  // with the leading backslash: 41
  ASSERT_TRUE(WriteWholeFile(PathOf("ok/FILE.TXT"), "fine"));
  ASSERT_TRUE(WriteWholeFile(PathOf("long/" + longName), "x"));
  ASSERT_TRUE(WriteWholeFile(PathOf("wide/" + std::string(38, 'N') + "\xc3\xa9"), "x"));
  ASSERT_TRUE(WriteWholeFile(PathOf("slash/A\\B.TXT"), "x"));
  ASSERT_TRUE(WriteWholeFile(PathOf("newline/A\nB.TXT"), "x"));
  ASSERT_TRUE(WriteWholeFile(PathOf("escape/SUB\x1b[2J/C.TXT"), "x"));
  ASSERT_TRUE(WriteWholeFile(PathOf("big/HUGE.BIN"), ""));
  std::filesystem::resize_file(PathOf("big/HUGE.BIN"), uint64_t{1} << 31);  // sparse
  ASSERT_TRUE(WriteWholeFile(PathOf("nostamp"), "#!/bin/sh\nno stamp here\n"));
  std::string stub = ReadWholeFile(ZERITH_STUB_PATH);
  ASSERT_TRUE(WriteWholeFile(PathOf("grown"), stub + "x"));

  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {"title of 64, leaving no room for the seal",
       {"--title", std::string(64, 'T'), "ok"},
       "the title is 64 characters, the limit is 63"},
      {"name of 41 bytes", {"long"}, "is 41 bytes, the limit is 40"},
      {"name of 40 characters in 41 bytes", {"wide"}, "is 41 bytes, the limit is 40"},
      {"backslash in a name", {"slash"}, "A\\B.TXT: a name holding a backslash"},
      {"newline in a name",
       {"newline"},
       "newline/A\\x0aB.TXT: a name holding a control character cannot be stored"},
      {"escape in a directory name",
       {"escape"},
       "escape/SUB\\x1b[2J/C.TXT: a name holding a control character cannot be stored"},
      {"file of 2 GiB",
       {"big"},
       "HUGE.BIN: 2147483648 bytes, the limit is 2147483647 bytes (2 GiB - 1)"},
      {"stub without stamp", {"--stub", "nostamp", "ok"}, "no PayloadOffset stamp"},
      {"stub not its stamped size", {"--stub", "grown", "ok"}, "stamp says"},
      {"missing directory", {"absent"}, "zerith-pack: absent: No such file or directory\n"},
      {"file for a directory", {"nostamp"}, "zerith-pack: nostamp: Not a directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv = {ZERITH_PACK_PATH, "--stub", ZERITH_STUB_PATH, "-o", "out.run"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ProgramRun run;
    run.child.argv = argv;
    run.child.workingDir = temp.path;
    const ProgramResult result = RunProgram(run);
    EXPECT_EQ(1, result.exitCode) << DescribeResult(result);
    EXPECT_NE(std::string::npos, result.err.find(c.message)) << result.err;
    EXPECT_EQ(std::string::npos, result.err.find('\x1b')) << result.err;
  }
  ExpectOnlyEntries(
      {"big", "escape", "grown", "long", "newline", "nostamp", "ok", "slash", "wide"});
}

TEST_F(PackCli, StoresAUtf8TitleInCodePage437AndRefusesWhatItLacks) {
  ASSERT_TRUE(WriteWholeFile(PathOf("tree/FILE.TXT"), "x"));
  const struct {
    std::string typed;
    std::string stored;  // code page 437; empty: refused
    std::string listed;  // or the message
  } cases[] = {
      {"Caf\xc3\xa9 1.0", "Caf\x82 1.0", "title: Caf\xc3\xa9 1.0\n"},
      {"Gr\xc3\xb6\xc3\x9f\x65 \xc2\xbd \xe2\x95\x94\xe2\x95\x90\xe2\x95\x97",
       "Gr\x94\xe1"
       "e \xab \xc9\xcd\xbb",
       "title: Gr\xc3\xb6\xc3\x9f\x65 \xc2\xbd \xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\n"},
      // The glyphs of the control codes are stored as those codes.
      {"\xe2\x98\xba Smile", "\x01 Smile", "title: \\x01 Smile\n"},
      {std::string("\xc3\xa9").append(62, 'x'), std::string("\x82").append(62, 'x'),
       "title: \xc3\xa9xxx"},
      {"\xe4\xb8\xad\xe6\x96\x87", "",
       "\"\xe4\xb8\xad\" (U+4E2D) in the title has no code page 437 character"},
      {"ab\x1b[31m", "", "\"\\x1b\" (U+001B) in the title has no code page 437 character"},
      {"tab\there", "", "\"\\x09\" (U+0009) in the title"},
      {"caf\xe9", "", "the title is not UTF-8: byte 4 is 0xe9"},
  };
  const size_t stubSize = ReadWholeFile(ZERITH_STUB_PATH).size();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listed);
    const ProgramResult pack = Pack({"--title", c.typed, "-o", PathOf("x.run"), PathOf("tree")});
    if (c.stored.empty()) {
      EXPECT_EQ(1, pack.exitCode) << DescribeResult(pack);
      EXPECT_NE(std::string::npos, pack.err.find(c.listed)) << pack.err;
      EXPECT_FALSE(std::filesystem::exists(PathOf("x.run")));
      continue;
    }
    ASSERT_EQ(0, pack.exitCode) << DescribeResult(pack);
    const std::string installer = ReadWholeFile(PathOf("x.run"));
    ASSERT_GT(installer.size(), stubSize + TitleBlockSize);
    const ShortText title = DescrambleText(
        TextOfBytes(reinterpret_cast<const uint8_t*>(installer.data() + stubSize + 1),
                    static_cast<uint8_t>(installer[stubSize])));
    EXPECT_EQ(c.stored, std::string(reinterpret_cast<const char*>(title.chars), title.length));
    const ProgramResult list = Tool("--list", PathOf("x.run"));
    EXPECT_NE(std::string::npos, list.out.find(c.listed)) << list.out;
    std::filesystem::remove(PathOf("x.run"));
  }
}

// A payload the packer would refuse to write: names and a title that hold
// terminal controls.
TEST_F(PackCli, ListAndVerifyShowControlBytesEscaped) {
  std::vector<uint8_t> installer;
  const std::string stub = ReadWholeFile(ZERITH_STUB_PATH);
  installer.assign(stub.begin(), stub.end());
  const std::vector<uint8_t> title = FormatTitle(
      "\x1b]0;owned\x07"
      "Demo \x82");
  installer.insert(installer.end(), title.begin(), title.end());
  const char* names[] = {"\\\x1b[2J\x1b[31mRED", "\\x64\\LIB\nFAKE  0 ok",
                         "\\\x9b"
                         "6n"};
  for (const char* name : names) {
    AppendRecordHeader(name, 0, 0, &installer);
    AppendRecordEnd(&installer);
  }
  ASSERT_TRUE(
      WriteWholeFile(PathOf("hostile.run"), std::string(installer.begin(), installer.end())));

  const ProgramResult list = Tool("--list", PathOf("hostile.run"));
  ASSERT_EQ(0, list.exitCode) << DescribeResult(list);
  const ProgramResult verify = Tool("--verify", PathOf("hostile.run"));
  ASSERT_EQ(0, verify.exitCode) << DescribeResult(verify);
  for (const ProgramResult* result : {&list, &verify}) {
    const std::string& out = result->out;
    EXPECT_NE(std::string::npos, out.find("title: \\x1b]0;owned\\x07Demo \xc3\xa9\n")) << out;
    EXPECT_NE(std::string::npos, out.find("\n\\\\x1b[2J\\x1b[31mRED ")) << out;
    EXPECT_NE(std::string::npos, out.find("\n\\x5cx64\\LIB\\x0aFAKE  0 ok ")) << out;
    EXPECT_NE(std::string::npos, out.find("\n\\\\x9b6n ")) << out;
    for (const char raw : {'\x1b', '\x07', '\x9b'}) EXPECT_EQ(std::string::npos, out.find(raw));
  }
  EXPECT_NE(std::string::npos, verify.out.find("3 records ok")) << verify.out;
}

TEST_F(PackCli, DefaultNamesComeFromTheDirectoryAndAnOutputInsideItIsLeftOut) {
  MakeTree("tree");
  const struct {
    const char* from;  // working directory below temp
    const char* directory;
    const char* output;  // where the default output lands, below temp
  } cases[] = {
      {"tree", ".", "tree/tree.run"},
      {"tree/BIN", "..", "tree/BIN/tree.run"},
      {"", "tree/", "tree.run"},
      {"", "tree/BIN/..", "tree.run"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.directory);
    for (int run = 0; run < 2; ++run) {
      ProgramRun pack;
      pack.child.argv = {ZERITH_PACK_PATH, "--stub", ZERITH_STUB_PATH, c.directory};
      pack.child.workingDir = PathOf(c.from);
      const ProgramResult result = RunProgram(pack);
      ASSERT_EQ(0, result.exitCode) << DescribeResult(result);
      const bool inside = std::string(c.output).rfind("tree/", 0) == 0;
      // The second run finds the first run's installer inside the tree.
      EXPECT_EQ(
          inside && run == 1,
          result.err.find("tree.run: the installer being written, left out") != std::string::npos)
          << result.err;
      EXPECT_NE(std::string::npos, result.err.find("4 files")) << result.err;
      const ProgramResult list = Tool("--list", PathOf(c.output));
      EXPECT_NE(std::string::npos, list.out.find("title: tree\n")) << list.out;
      EXPECT_EQ(std::string::npos, list.out.find(".run")) << list.out;
    }
    std::filesystem::remove(PathOf(c.output));
  }
  ExpectOnlyEntries({"tree"});
}

TEST_F(PackCli, AnInterruptedPackLeavesNoPartialInstaller) {
  // Random bytes pack slowly enough on one thread to be caught in the middle.
  std::string noise(8 << 20, 0);
  std::mt19937 random(7);
  for (char& c : noise) c = static_cast<char>(random());
  ASSERT_TRUE(WriteWholeFile(PathOf("tree/NOISE.BIN"), noise));
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(number));
    PtyProcess p = StartInPty({ZERITH_PACK_PATH, "--stub", ZERITH_STUB_PATH, "-j", "1", "-o",
                               PathOf("x.run"), PathOf("tree")});
    // The progress line comes once the temporary file is being written.
    ASSERT_TRUE(WaitForText(p, "% ", 60000)) << DumpScreen(p);
    bool partial = false;
    for (const auto& entry : std::filesystem::directory_iterator(temp.path))
      partial = partial || entry.path().filename().string().rfind("x.run.partial-", 0) == 0;
    EXPECT_TRUE(partial);
    ASSERT_EQ(0, kill(p.pid, number));
    int exitCode = -1;
    ASSERT_TRUE(WaitForExit(p, 30000, &exitCode)) << DumpScreen(p);
    EXPECT_EQ(number, p.exitSignal) << DumpScreen(p);
    ExpectOnlyEntries({"tree"});
  }
}

TEST_F(PackCli, LeavesOutWhatCannotBeStoredAndSaysSo) {
  ASSERT_TRUE(WriteWholeFile(PathOf("tree/KEEP.TXT"), "kept"));
  ASSERT_EQ(0, symlink("KEEP.TXT", PathOf("tree/LINK").c_str()));
  ASSERT_EQ(0, mkfifo(PathOf("tree/PIPE").c_str(), 0600));
  ASSERT_TRUE(std::filesystem::create_directories(PathOf("tree/HOLLOW")));
  const ProgramResult pack = Pack({"-o", PathOf("x.run"), PathOf("tree")});
  ASSERT_EQ(0, pack.exitCode) << DescribeResult(pack);
  for (const char* message : {"LINK: symbolic link, left out", "PIPE: fifo, left out",
                              "HOLLOW: empty directory, left out", "1 files"}) {
    EXPECT_NE(std::string::npos, pack.err.find(message)) << pack.err;
  }
  const ProgramResult list = Tool("--list", PathOf("x.run"));
  EXPECT_NE(std::string::npos, list.out.find("\\KEEP.TXT")) << list.out;
  EXPECT_EQ(std::string::npos, list.out.find("LINK")) << list.out;
}

TEST_F(PackCli, AFailedWriteLeavesNoInstaller) {
  MakeTree("tree");
  ProgramRun run;
  run.child.argv = {ZERITH_PACK_PATH, "--stub",      ZERITH_STUB_PATH, "-o",
                    PathOf("x.run"),  PathOf("tree")};
  run.child.limits = {{LimitKind::FileSize, 4096}};
  run.child.ignoreFileSizeSignal = true;
  const ProgramResult result = RunProgram(run);
  EXPECT_EQ(1, result.exitCode) << DescribeResult(result);
  EXPECT_NE(std::string::npos, result.err.find("x.run")) << result.err;
  ExpectOnlyEntries({"tree"});
}

}  // namespace
