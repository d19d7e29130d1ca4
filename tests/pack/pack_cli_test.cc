// The zerith-pack program: determinism, refusals, --list and --verify.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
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
  EXPECT_NE(std::string::npos, one.err.find("4 files")) << one.err;

  struct stat info;
  ASSERT_EQ(0, stat(PathOf("one.run").c_str(), &info));
  EXPECT_EQ(0755u, info.st_mode & 0777);
  // The payload starts right after the stub, with the title block.
  const std::string stub = ReadWholeFile(ZERITH_STUB_PATH);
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
  ASSERT_TRUE(WriteWholeFile(PathOf("slash/A\\B.TXT"), "x"));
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
       "title is 64 characters, the limit is 63"},
      {"name of 41", {"long"}, "the limit is 40"},
      {"backslash in a name", {"slash"}, "A\\B.TXT: a name holding a backslash"},
      {"file of 2 GiB", {"big"}, "HUGE.BIN: 2147483648 bytes, files must be under 2 GiB"},
      {"stub without stamp", {"--stub", "nostamp", "ok"}, "no PayloadOffset stamp"},
      {"stub not its stamped size", {"--stub", "grown", "ok"}, "stamp says"},
      {"missing directory", {"absent"}, "absent: not a directory"},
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
  }
  ExpectOnlyEntries({"big", "grown", "long", "nostamp", "ok", "slash"});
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
