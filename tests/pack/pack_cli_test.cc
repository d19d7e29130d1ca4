// The zerith-pack program: determinism, refusals, --list and --verify.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "pack/installer_writer.h"
#include "pack/stub.h"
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
  // A small tree with a sub-directory, an empty file and a compressible one,
  // each with its own permissions whatever the umask.
  void MakeTree(const std::string& root) {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i % 97) + " of the readme\n";
    const struct {
      const char* name;
      std::string bytes;
      mode_t mode;
    } files[] = {
        {"README.TXT", text, 0644},
        {"BIN/TOOL.EXE", std::string(70000, '\x90') + text, 0755},
        {"EMPTY.DAT", "", 0600},
        {"a.txt", "lower case sorts after upper case\n", 0444},
    };
    for (const auto& f : files) {
      ASSERT_TRUE(WriteWholeFile(PathOf(root + "/" + f.name), f.bytes));
      ASSERT_EQ(0, chmod(PathOf(root + "/" + f.name).c_str(), f.mode));
    }
    ASSERT_EQ(0, chmod(PathOf(root + "/BIN").c_str(), 0750));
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
            one.err.find("4 files, 1 directory, 201414 bytes in, payload " + payload + " bytes ("))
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

TEST_F(PackCli, OptionValuesGoApartOrJoinedAsGetoptTakesThem) {
  MakeTree("tree");
  const ProgramResult apart = Pack({"-j", "1", "-o", PathOf("apart.run"), PathOf("tree")});
  ASSERT_EQ(0, apart.exitCode) << DescribeResult(apart);
  const ProgramResult joined = Pack({"-j1", "-o" + PathOf("joined.run"), PathOf("tree")});
  ASSERT_EQ(0, joined.exitCode) << DescribeResult(joined);
  const ProgramResult equals =
      Pack({"--threads=2", "--output=" + PathOf("equals.run"), "--title=tree", PathOf("tree")});
  ASSERT_EQ(0, equals.exitCode) << DescribeResult(equals);
  const std::string installer = ReadWholeFile(PathOf("apart.run"));
  EXPECT_EQ(installer, ReadWholeFile(PathOf("joined.run")));
  EXPECT_EQ(installer, ReadWholeFile(PathOf("equals.run")));

  const struct {
    std::vector<std::string> args;
    const char* message;
  } usage[] = {
      {{"-j0", "tree"}, "bad thread count: 0"},       {{"-j4x", "tree"}, "bad thread count: 4x"},
      {{"--threads=", "tree"}, "bad thread count: "}, {{"-j"}, "-j needs a number"},
      {{"--help=yes"}, "--help takes no value"},      {{"-hj4", "tree"}, "unknown option -hj4"},
  };
  for (const auto& c : usage) {
    SCOPED_TRACE(c.message);
    const ProgramResult result = Pack(c.args);
    EXPECT_EQ(2, result.exitCode) << DescribeResult(result);
    EXPECT_NE(std::string::npos, result.err.find(c.message)) << result.err;
  }
}

TEST_F(PackCli, ListShowsKindsAndPermissionsInRecordOrder) {
  MakeTree("tree");
  ASSERT_EQ(0, Pack({"--title", "Demo 1.0", "-o", PathOf("x.run"), PathOf("tree")}).exitCode);
  const ProgramResult list = Tool("--list", PathOf("x.run"));
  ASSERT_EQ(0, list.exitCode) << DescribeResult(list);
  // A directory after what it holds; upper case before lower case.
  const char* const lines[] = {
      "title: Demo 1.0\n",
      "\nkind mode name ",
      "\nfile 0755 \\BIN\\TOOL.EXE ",
      "\ndir  0750 \\BIN                                                0           67 00000000\n",
      // Header, extension area of 2 + 2 bytes, terminator; CRC 0.
      "\nfile 0600 \\EMPTY.DAT                                          0           67 00000000\n",
      "\nfile 0644 \\README.TXT ",
      "\nfile 0444 \\a.txt ",
  };
  size_t at = 0;
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    const size_t found = list.out.find(line, at);
    ASSERT_NE(std::string::npos, found) << list.out;
    at = found + 1;
  }

  const ProgramResult verify = Tool("--verify", PathOf("x.run"));
  EXPECT_EQ(0, verify.exitCode) << DescribeResult(verify);
  // In the stub's --check words.
  EXPECT_NE(std::string::npos, verify.out.find("\n4 files, 1 directory ok\n")) << verify.out;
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
  const ProgramResult cutList = Tool("--list", PathOf("cut.run"));
  EXPECT_NE(0, cutList.exitCode);
  EXPECT_NE(std::string::npos, cutList.err.find("malformed payload")) << cutList.err;
  // --verify names the cut record as the stub does, after the damaged one.
  const ProgramResult cutVerify = Tool("--verify", PathOf("cut.run"));
  EXPECT_NE(0, cutVerify.exitCode);
  EXPECT_NE(std::string::npos,
            cutVerify.out.find(" BROKEN RECORD! SKIPPED (the payload ends inside it)\n"))
      << cutVerify.out;
  EXPECT_NE(std::string::npos, cutVerify.err.find("\\BIN\\TOOL.EXE: CRC ERROR! BROKEN ARGIVE ("))
      << cutVerify.err;
}

TEST_F(PackCli, RefusesBrokenLimitsAndBadStubsBeforeWriting) {
  const std::string longName(196 - 1, 'N');  // with the leading backslash: 196
  ASSERT_TRUE(WriteWholeFile(PathOf("ok/FILE.TXT"), "fine"));
  ASSERT_TRUE(WriteWholeFile(PathOf("long/" + longName), "x"));
  ASSERT_TRUE(WriteWholeFile(PathOf("wide/" + std::string(193, 'N') + "\xc3\xa9"), "x"));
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
      {"name of 196 bytes", {"long"}, "is 196 bytes, the limit is 195"},
      {"name of 195 characters in 196 bytes", {"wide"}, "is 196 bytes, the limit is 195"},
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

// --arch takes the stub of that name from the installed tree's stub
// directory; --help lists those it finds. The tree here: zerith-pack in bin/,
// the host's stub and one for arm64 in lib/zerith/, told apart by a byte of
// the ELF identification's padding, which nothing reads.
TEST_F(PackCli, ArchChoosesAmongTheInstalledStubs) {
  ASSERT_TRUE(WriteWholeFile(PathOf("tree/FILE.TXT"), "fine"));
  ASSERT_TRUE(WriteWholeFile(PathOf("prefix/bin/zerith-pack"), ReadWholeFile(ZERITH_PACK_PATH)));
  ASSERT_EQ(0, chmod(PathOf("prefix/bin/zerith-pack").c_str(), 0755));
  constexpr size_t PaddingByte = 9;  // EI_PAD
  const std::string stub = ReadWholeFile(ZERITH_STUB_PATH);
  std::string hostFile, arm64File;
  ASSERT_TRUE(StubFileFor(ZERITH_HOST_ARCH, &hostFile));
  ASSERT_TRUE(StubFileFor("arm64", &arm64File));
  EXPECT_EQ("zerith-stub", hostFile);
  std::string arm64 = stub;
  arm64[PaddingByte] = 0x64;
  ASSERT_TRUE(WriteWholeFile(PathOf("prefix/lib/zerith/") + hostFile, stub));
  ASSERT_TRUE(WriteWholeFile(PathOf("prefix/lib/zerith/") + arm64File, arm64));
  const std::string pack = PathOf("prefix/bin/zerith-pack");

  const ProgramResult help = RunProgram({pack, "--help"});
  EXPECT_EQ(0, help.exitCode);
  EXPECT_NE(std::string::npos, help.out.find(std::string("\nInstalled stubs (--arch): ") +
                                             ZERITH_HOST_ARCH + ", arm64\n"))
      << help.out;

  const struct {
    const char* arch;
    char paddingByte;  // of the stub taken
  } chosen[] = {{ZERITH_HOST_ARCH, stub[PaddingByte]}, {"arm64", 0x64}};
  for (const auto& c : chosen) {
    SCOPED_TRACE(c.arch);
    const std::string installer = PathOf(std::string("out-") + c.arch + ".run");
    const ProgramResult packed =
        RunProgram({pack, "--arch", c.arch, "-o", installer, PathOf("tree")});
    ASSERT_EQ(0, packed.exitCode) << DescribeResult(packed);
    const std::string bytes = ReadWholeFile(installer);
    ASSERT_GT(bytes.size(), stub.size());
    EXPECT_EQ(c.paddingByte, bytes[PaddingByte]);
    EXPECT_EQ(0, RunProgram({pack, "--verify", installer}).exitCode);
  }

  const struct {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  } refused[] = {
      {"a stub not installed",
       {"--arch", "armhf"},
       1,
       std::string("no zerith-stub-armhf in ") + PathOf("prefix/bin") + " nor in " +
           PathOf("prefix/bin/../lib/zerith") +
           "; name one with --stub FILE (installed: " + ZERITH_HOST_ARCH + ", arm64)"},
      {"an unknown name",
       {"--arch", "sparc"},
       2,
       "unknown architecture sparc (known: x86-64, arm64, armhf, windows, dos)"},
      {"both --arch and --stub",
       {"--arch", "arm64", "--stub", ZERITH_STUB_PATH},
       2,
       "--arch and --stub both name the stub; give one"},
      {"no name", {"--arch"}, 2, "--arch needs a name"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv = {pack, "-o", PathOf("refused.run")};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    if (c.args.size() > 1) argv.push_back(PathOf("tree"));
    const ProgramResult result = RunProgram(argv);
    EXPECT_EQ(c.exitCode, result.exitCode) << DescribeResult(result);
    EXPECT_NE(std::string::npos, result.err.find(c.message)) << result.err;
  }
  EXPECT_TRUE(ReadWholeFile(PathOf("refused.run")).empty());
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
  // A listing line starts with the kind and the mode, which design records
  // do not have.
  for (const ProgramResult* result : {&list, &verify}) {
    const std::string& out = result->out;
    const std::string start = result == &list ? "\nfile    - " : "\n";
    EXPECT_NE(std::string::npos, out.find("title: \\x1b]0;owned\\x07Demo \xc3\xa9\n")) << out;
    EXPECT_NE(std::string::npos, out.find(start + "\\\\x1b[2J\\x1b[31mRED ")) << out;
    EXPECT_NE(std::string::npos, out.find(start + "\\x5cx64\\LIB\\x0aFAKE  0 ok ")) << out;
    EXPECT_NE(std::string::npos, out.find(start + "\\\\x9b6n ")) << out;
    for (const char raw : {'\x1b', '\x07', '\x9b'}) EXPECT_EQ(std::string::npos, out.find(raw));
  }
  EXPECT_NE(std::string::npos, verify.out.find("\n3 files ok\n")) << verify.out;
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

// Links inside the tree are stored with their targets, empty directories
// with their permissions; what cannot be stored is left out with its reason.
TEST_F(PackCli, StoresLinksInsideTheTreeAndLeavesOutTheRest) {
  ASSERT_TRUE(WriteWholeFile(PathOf("tree/KEEP.TXT"), "kept"));
  ASSERT_TRUE(WriteWholeFile(PathOf("tree/SUB/INNER.TXT"), "inner"));
  ASSERT_TRUE(std::filesystem::create_directories(PathOf("tree/HOLLOW")));
  ASSERT_EQ(0, chmod(PathOf("tree/HOLLOW").c_str(), 0700));
  ASSERT_EQ(0, mkfifo(PathOf("tree/PIPE").c_str(), 0600));
  const struct {
    const char* name;
    const char* target;
    const char* listed;  // the listing's end of line; nullptr: left out with this message
    const char* message;
  } links[] = {
      {"LINK", "KEEP.TXT", "-> KEEP.TXT\n", nullptr},
      {"SUB/UP", "../KEEP.TXT", "-> ..\\KEEP.TXT\n", nullptr},
      {"SUB/SELF", ".", "-> .\n", nullptr},
      {"TODIR", "SUB", "-> SUB\n", nullptr},
      {"DANGLING", "SUB/MISSING", "-> SUB\\MISSING\n", nullptr},
      {"ABSOLUTE", "/etc/passwd", nullptr,
       "ABSOLUTE: symbolic link to /etc/passwd (absolute), left out"},
      {"SUB/OUT", "../../x", nullptr,
       "SUB/OUT: symbolic link to ../../x (outside the tree), left out"},
      {"ROUND", "SUB/../KEEP.TXT", nullptr,
       "ROUND: symbolic link to SUB/../KEEP.TXT (\"..\" after a name), left out"},
      {"SLASHED", "A\\B", nullptr,
       "SLASHED: symbolic link to A\\B (a backslash in the target), left out"},
      {"CONTROL",
       "A\x1b"
       "B",
       nullptr, "CONTROL: symbolic link to A\\x1bB (a control character in the target), left out"},
  };
  for (const auto& l : links)
    ASSERT_EQ(0, symlink(l.target, PathOf(std::string("tree/") + l.name).c_str()));
  const ProgramResult pack = Pack({"-o", PathOf("x.run"), PathOf("tree")});
  ASSERT_EQ(0, pack.exitCode) << DescribeResult(pack);
  EXPECT_NE(std::string::npos, pack.err.find("PIPE: fifo, left out")) << pack.err;
  EXPECT_NE(std::string::npos, pack.err.find(": 2 files, 2 directories, 5 links, 9 bytes in"))
      << pack.err;
  const ProgramResult list = Tool("--list", PathOf("x.run"));
  ASSERT_EQ(0, list.exitCode) << DescribeResult(list);
  EXPECT_NE(std::string::npos, list.out.find("\ndir  0700 \\HOLLOW ")) << list.out;
  for (const auto& l : links) {
    SCOPED_TRACE(l.name);
    std::string stored = std::string("\\") + l.name;
    std::replace(stored.begin(), stored.end(), '/', '\\');
    const size_t line = list.out.find("\nlink    - " + stored + " ");
    if (l.listed != nullptr) {
      ASSERT_NE(std::string::npos, line) << list.out;
      const size_t end = list.out.find('\n', line + 1) + 1;
      EXPECT_EQ(" 00000000 " + std::string(l.listed),
                list.out.substr(end - 10 - strlen(l.listed), 10 + strlen(l.listed)));
    } else {
      EXPECT_EQ(std::string::npos, line) << list.out;
      EXPECT_NE(std::string::npos, pack.err.find(l.message)) << pack.err;
    }
  }
  EXPECT_EQ(std::string::npos, pack.err.find('\x1b')) << pack.err;
  const ProgramResult verify = Tool("--verify", PathOf("x.run"));
  EXPECT_EQ(0, verify.exitCode) << DescribeResult(verify);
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

namespace {

// What follows DIR is the setup command, its options included; the options
// of a vendor's settings are refused where the stub could not take them.
TEST_F(PackCli, TakesTheSetupCommandAfterDirAndRefusesBadSettings) {
  ASSERT_TRUE(WriteWholeFile(PathOf("tree/bin/setup.sh"), "#!/bin/sh\n"));
  ASSERT_TRUE(WriteWholeFile(PathOf("tree/README"), "x"));
  const ProgramResult packed = Pack(
      {"-o", PathOf("x.run"), PathOf("tree"), "bin/setup.sh", "-o", "--title", "--", "two words"});
  ASSERT_EQ(0, packed.exitCode) << DescribeResult(packed);
  const ProgramResult list = Tool("--list", PathOf("x.run"));
  EXPECT_NE(std::string::npos, list.out.find("\nsetup: bin/setup.sh -o --title -- \"two words\"\n"))
      << list.out;
  std::filesystem::remove(PathOf("x.run"));

  ASSERT_TRUE(WriteWholeFile(PathOf("euro.txt"), "Price\n  in \xe2\x82\xac\n"));
  ASSERT_TRUE(WriteWholeFile(PathOf("latin1.txt"), "caf\xe9\n"));
  ASSERT_TRUE(WriteWholeFile(PathOf("empty.txt"), ""));
  ASSERT_TRUE(WriteWholeFile(PathOf("huge.txt"), std::string(65536, 'L')));
  ASSERT_EQ(0, symlink("README", PathOf("tree/link").c_str()));
  const struct {
    const char* name;
    std::vector<std::string> args;  // before DIR, then after it
    std::vector<std::string> after;
    const char* message;
  } cases[] = {
      {"licence character without a code",
       {"--license", PathOf("euro.txt")},
       {},
       "euro.txt: the licence, line 2, column 6: U+20AC has no code page 437 character"},
      {"licence not UTF-8",
       {"--license", PathOf("latin1.txt")},
       {},
       "latin1.txt: the licence, line 1, column 4: byte 0xe9 is not UTF-8"},
      {"empty licence",
       {"--license", PathOf("empty.txt")},
       {},
       "the licence is 0 bytes in code page 437, 1 to 65535 fit"},
      {"licence too long",
       {"--license", PathOf("huge.txt")},
       {},
       "the licence is 65536 bytes in code page 437, 1 to 65535 fit"},
      {"missing licence",
       {"--license", PathOf("absent.txt")},
       {},
       "absent.txt: No such file or directory"},
      {"blank in the destination",
       {"--destination", "C:\\MY APP"},
       {},
       "--destination: character 6 is not one the destination field takes"},
      {"destination over the field",
       {"--destination", std::string(61, 'D')},
       {},
       "--destination: 61 characters, the destination field takes 1 to 60"},
      {"empty destination", {"--destination", ""}, {}, "--destination: 0 characters"},
      {"program not in the tree",
       {},
       {"setup.sh"},
       "the setup program setup.sh is not a regular file in the tree"},
      {"program a directory", {}, {"bin"}, "the setup program bin is not a regular file"},
      {"program a link", {}, {"link"}, "the setup program link is not a regular file"},
      {"program above the tree", {}, {"bin/../../tree/README"}, "is not a regular file"},
      {"command too long",
       {},
       {"README", std::string(4090, 'a')},
       "the setup command takes 4098 bytes, at most 4096 fit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"-o", PathOf("x.run")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(PathOf("tree"));
    args.insert(args.end(), c.after.begin(), c.after.end());
    const ProgramResult result = Pack(args);
    EXPECT_EQ(1, result.exitCode) << DescribeResult(result);
    EXPECT_NE(std::string::npos, result.err.find(c.message)) << result.err;
    EXPECT_FALSE(std::filesystem::exists(PathOf("x.run")));
  }
}

}  // namespace
