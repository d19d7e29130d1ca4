// Every kind of record the stub refuses or finds damaged, one installer per
// kind, through every reader: the stub's --check, zerith-pack --verify, an
// install with --target and the screens' run in a pseudo-terminal. Each
// names the same record with the same words, the message of its status line.
#include "payload/record_verdict.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "payload/escape.h"
#include "payload/format.h"
#include "payload/record_extension.h"
#include "payload/seal.h"
#include "support/child_process.h"
#include "support/payload_fixture.h"
#include "support/pty_harness.h"
#include "support/sample_tree.h"
#include "support/temp_dir.h"

namespace {

constexpr int RunTimeoutMs = 20000;
constexpr int NameColumns = 40;
// The rows of Cases(), which the fixture's statics build only once the
// tests run.
constexpr size_t CaseCount = 19;

struct VerdictCase {
  const char* kind;
  std::string before;  // records ahead of the one judged
  std::string record;  // the one judged
  std::string name;    // its name as stored
  const char* message;
  bool cut = false;  // the installer ends inside the record
  uint8_t sealVersion = SealVersionWithoutSettings;
};

std::string Escaped(const std::string& name) {
  std::vector<char> out(EscapedPerByte * name.size() + 1);
  EscapeName(reinterpret_cast<const uint8_t*>(name.data()), name.size(), out.data());
  return out.data();
}

// The line --check and --verify print for the record: its name in its
// column, then the message, then what it rests on in brackets.
std::string CheckLineStart(const VerdictCase& c) {
  std::string line = Escaped(c.name);
  if (line.size() < NameColumns) line.resize(NameColumns, ' ');
  return line + " " + c.message + " (";
}

// The line --target prints: the record's path below the target, slashes
// for backslashes.
std::string TargetLine(const VerdictCase& c) {
  std::string path = c.name;
  if (!path.empty() && path[0] == '\\') path.erase(0, 1);
  for (char& ch : path) {
    if (ch == '\\') ch = '/';
  }
  return "setup: out/" + Escaped(path) + ": " + c.message + "\n";
}

std::string NameOfLength(size_t length) {
  std::string name;
  while (name.size() < length)
    name += "\\" + std::string(std::min<size_t>(60, length - name.size() - 1), 'n');
  return name;
}

std::vector<VerdictCase> Cases() {
  const std::string data = DataOf(3000, 41);
  const std::string chunk = DataChunk(data);
  const uint32_t crc = CrcOf(data);
  const std::string link = LinkRecordOf("\\L", "SUB");
  const std::string tooLong = NameOfLength(LongestFittingName + 1);
  const std::string cut = RecordOf("\\CUT.BIN", data);
  return {
      {"a .. component", "", RecordOf("\\..\\EVIL.TXT", "evil"), "\\..\\EVIL.TXT",
       UnsafeNameMessage},
      {"a NUL in the name", "", RecordOf(std::string("\\A\0B", 4), "x"), std::string("\\A\0B", 4),
       UnsafeNameMessage},
      {"an empty name", "", RecordOf("", "x"), "", UnsafeNameMessage},
      {"a trailing backslash", "", RecordOf("\\SUB\\", "x"), "\\SUB\\", UnsafeNameMessage},
      {"a name one byte too long", LongFileRecordOf(NameOfLength(LongestFittingName), "fits"),
       LongFileRecordOf(tooLong, "x"), tooLong, NameTooLongMessage},
      {"unknown bits", "", ExtendedHeaderOf("\\NEW.DAT", 1u << 4, "") + EndMark, "\\NEW.DAT",
       UnknownRecordMessage},
      {"a broken extension", "", ExtendedHeaderOf("\\BAD.DAT", ModeBit, "\x01") + EndMark,
       "\\BAD.DAT", BrokenRecordMessage},
      {"a link leaving the destination", "", LinkRecordOf("\\OUT", "..\\ELSEWHERE"), "\\OUT",
       UnsafeLinkMessage},
      {"a file below a link", link, RecordOf("\\L\\EVIL", "evil"), "\\L\\EVIL", LinkInPathMessage},
      {"out of order after a link", link, RecordOf("\\A", "early"), "\\A", OutOfOrderMessage},
      {"a CRC mismatch", "", HeaderOf("\\CRC.BIN", crc ^ 1, 3000) + chunk + EndMark, "\\CRC.BIN",
       CrcMessage},
      {"a size the data do not fill", "", HeaderOf("\\SIZE.BIN", crc, 3100) + chunk + EndMark,
       "\\SIZE.BIN", CrcMessage},
      {"a negative size", "", HeaderOf("\\NEG.BIN", crc, -3000) + chunk + EndMark, "\\NEG.BIN",
       BrokenRecordMessage},
      {"a directory with data", "",
       ExtendedHeaderOf("\\DIR", DirectoryBit, "", crc, 3000) + chunk + EndMark, "\\DIR",
       BrokenRecordMessage},
      {"a link with data", "", ExtendedHeaderOf("\\LNK", LinkBit, TextField("X")) + chunk + EndMark,
       "\\LNK", BrokenRecordMessage},
      {"a directory after a file of its name", RecordOf("\\SAME", "file"),
       DirectoryRecordOf("\\SAME", 0755), "\\SAME", OutOfOrderMessage},
      {"a file after a directory of its name", DirectoryRecordOf("\\SAME", 0755),
       RecordOf("\\SAME", "file"), "\\SAME", OutOfOrderMessage},
      {"an extended record under a version 1 seal", "", DirectoryRecordOf("\\V2", 0755), "\\V2",
       BrokenRecordMessage, false, 1},
      {"a record cut off", "", cut.substr(0, cut.size() - 10), "\\CUT.BIN", BrokenRecordMessage,
       true},
  };
}

class RecordVerdictTest : public TempDirTest, public testing::WithParamInterface<size_t> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TempDirTest::SetUp());
    const std::vector<VerdictCase> cases = Cases();
    ASSERT_EQ(CaseCount, cases.size());
    c = cases[GetParam()];
    std::string bytes = ReadWholeFile(ZERITH_STUB_PATH);
    const size_t stubSize = bytes.size();
    uint8_t block[TitleBlockSize];
    FormatTitleBlock(ScrambleText(TextOf("Verdicts")), block);
    bytes += std::string(reinterpret_cast<char*>(block), TitleBlockSize);
    bytes += RecordOf("\\GOOD.TXT", "good") + c.before + c.record;
    // The extraction goes on after a record it refuses.
    if (!c.cut) bytes += RecordOf("\\Z.TXT", "after");
    Reseal(bytes, stubSize);
    // The version is not covered by the seal's CRC-32.
    bytes[stubSize + SealOffset + 4] = static_cast<char>(c.sealVersion);
    installer = PathOf("setup");
    ASSERT_TRUE(WriteWholeFile(installer, bytes));
    ASSERT_EQ(0, chmod(installer.c_str(), 0755));
    ASSERT_EQ(0, mkdir(PathOf("work").c_str(), 0755));
    ASSERT_EQ(0, mkdir(PathOf("dest").c_str(), 0755));
  }

  ProgramResult Run(const std::vector<std::string>& args) {
    ProgramRun run;
    run.child.argv = {installer};
    run.child.argv.insert(run.child.argv.end(), args.begin(), args.end());
    run.child.workingDir = PathOf("work");
    run.timeoutMs = RunTimeoutMs;
    return RunProgram(run);
  }

  VerdictCase c;
  std::string installer;
};

TEST_P(RecordVerdictTest, EveryReaderNamesTheRecordInTheSameWords) {
  SCOPED_TRACE(c.kind);
  const std::string line = CheckLineStart(c);

  const ProgramResult check = Run({"--check"});
  EXPECT_EQ(2, check.exitCode) << DescribeResult(check);
  EXPECT_NE(std::string::npos, check.out.find("\n" + line)) << check.out;
  EXPECT_EQ(std::string::npos, check.out.find("GOOD.TXT")) << check.out;

  const ProgramResult verify = RunProgram({ZERITH_PACK_PATH, "--verify", installer});
  EXPECT_EQ(1, verify.exitCode) << DescribeResult(verify);
  EXPECT_NE(std::string::npos, verify.out.find("\n" + line)) << verify.out;
  EXPECT_NE(std::string::npos, verify.err.find(std::string(": ") + c.message + " (")) << verify.err;

  const ProgramResult target = Run({"--target", "out", "--quiet"});
  EXPECT_EQ(2, target.exitCode) << DescribeResult(target);
  EXPECT_EQ(TargetLine(c) + "setup: install incomplete: 1 of ",
            target.err.substr(0, TargetLine(c).size() + 32))
      << target.err;
  EXPECT_EQ("good", ReadWholeFile(PathOf("work/out/GOOD.TXT")));
  if (!c.cut) {
    EXPECT_EQ("after", ReadWholeFile(PathOf("work/out/Z.TXT")));
  }

  // The screens' run: the message in light red from column 63 of the
  // record's status line, wrapping onto the next line.
  ChildSetup setup;
  setup.argv = {installer};
  setup.workingDir = PathOf("work");
  PtyProcess p = StartInPty(setup);
  ASSERT_TRUE(WaitUntil(p, FieldReady, RunTimeoutMs)) << DumpScreen(p);
  SendKeys(p, DosPath(PathOf("dest")));
  SendKeys(p, KeyEnter);
  ASSERT_TRUE(WaitForText(p, " Done with errors!  Press a key to continue", RunTimeoutMs))
      << DumpScreen(p);
  std::vector<std::string> messages;
  for (int row = 11; row < 18; ++row) {
    if (CellAt(p, 63, row).fg != 12 || TextAt(p, 63, row, 1) == " ") continue;
    const std::string message(c.message);
    const int rest = static_cast<int>(message.size()) - 17;
    messages.push_back(TextAt(p, 63, row, 17) + TextAt(p, 14, row + 1, rest));
    ++row;
  }
  EXPECT_EQ(std::vector<std::string>{c.message}, messages) << DumpScreen(p);
  SendKeys(p, " ");
  int code = -1;
  ASSERT_TRUE(WaitForExit(p, RunTimeoutMs, &code)) << DumpScreen(p);
  EXPECT_EQ(2, code);
  EXPECT_EQ("good", ReadWholeFile(PathOf("dest/GOOD.TXT")));
}

INSTANTIATE_TEST_SUITE_P(Kinds, RecordVerdictTest, testing::Range(size_t{0}, CaseCount));

}  // namespace
