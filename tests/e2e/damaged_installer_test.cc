// Damaged installers, refused at start-up before anything is drawn or
// written, with one line naming the damage; zerith-pack --verify names the
// same damage.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "payload/format.h"
#include "payload/seal.h"
#include "support/child_process.h"
#include "support/payload_fixture.h"
#include "support/temp_dir.h"

namespace {

// Builds one intact installer image in memory, from the extractor stub, a title block and two
// records, then damages copies of it and compares the complaints. SetUp makes the image and the
// empty dest directory; RunInstaller writes a given image to the file "setup" and runs it. The
// later --verify, --check and --target runs read the file that RunInstaller left there, so they
// have to follow it.
class DamagedInstallerTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    stub = ReadWholeFile(ZERITH_STUB_PATH);
    ASSERT_FALSE(stub.empty());
    uint8_t block[TitleBlockSize];
    FormatTitleBlock(ScrambleText(TextOf("Hand Made")), block);
    first = RecordOf("\\FIRST.TXT", DataOf(3000, 1));
    second = RecordOf("\\SECOND.BIN", DataOf(20000, 2));
    whole = stub + std::string(reinterpret_cast<char*>(block), TitleBlockSize) + first + second;
    // The seal holds the length and CRC-32 of what follows the title block, so it is set once the
    // records are in place.
    Reseal(whole, stub.size());
    ASSERT_EQ(0, mkdir(PathOf("dest").c_str(), 0755));
  }

  // Runs the installer with the destination typed on standard input: a run
  // that got past the start-up would extract into dest.
  ProgramResult RunInstaller(const std::string& bytes) {
    const std::string path = PathOf("setup");
    EXPECT_TRUE(WriteWholeFile(path, bytes));
    EXPECT_EQ(0, chmod(path.c_str(), 0755));
    ProgramRun run;
    run.child.argv = {path};
    run.child.workingDir = temp.path;
    run.stdinBytes = DosPath(PathOf("dest")) + "\r";
    run.timeoutMs = 20000;
    return RunProgram(run);
  }

  size_t Payload() const { return stub.size() + TitleBlockSize; }

  std::string stub, first, second, whole;
};

// Zero-padded to eight upper-case digits, as the messages print it: 0xAB12 gives "0000AB12".
std::string Hex(uint32_t crc) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", crc);
  return text;
}

TEST_F(DamagedInstallerTest, TheWholeInstallerRuns) {
  const ProgramResult result = RunInstaller(whole);
  EXPECT_EQ(0, result.exitCode) << DescribeResult(result);
  // The second record comes last in the payload, so finding its data intact shows that extraction
  // went past the first.
  EXPECT_EQ(DataOf(20000, 2), ReadWholeFile(PathOf("dest/SECOND.BIN")));
}

TEST_F(DamagedInstallerTest, IsRefusedBeforeAnythingIsWrittenAndVerifyAgrees) {
  const size_t records = first.size() + second.size();
  std::string flipped = whole;
  // One bit changes inside the second record and the length stays the same, which leaves the
  // CRC-32 as the sign of damage.
  flipped[Payload() + first.size() + 100] ^= 0x20;
  std::string unsealedCut = whole;
  // The seal is taken out while the title block is still whole; the cut then leaves 79 of its 80
  // bytes.
  Unseal(unsealedCut, stub.size());
  unsealedCut.resize(Payload() - 1);
  std::string brokenMarker = whole;
  brokenMarker[stub.size() + SealOffset] = 'z';
  std::string longer = whole;
  {
    uint8_t block[TitleBlockSize];
    std::memcpy(block, longer.data() + stub.size(), TitleBlockSize);
    Seal seal;
    bool sealed = false;
    ReadSeal(block, &seal, &sealed);
    // The length goes up by one while the records and the CRC stay as they were, and PutSeal
    // writes a well-formed seal again, so the complaint must be about the length.
    ++seal.length;
    PutSeal(seal, block);
    longer.replace(stub.size(), TitleBlockSize, reinterpret_cast<char*>(block), TitleBlockSize);
  }
  // The cut and lengthened payloads no longer match their CRC either, yet the length is what they
  // expect to be named: a wrong length is reported ahead of a wrong CRC.
  const struct {
    const char* what;
    std::string bytes;
    std::string damage;
  } cases[] = {
      {"a flipped byte in a record", flipped,
       "the payload's CRC-32 is " + Hex(CrcOf(flipped.substr(Payload()))) + ", " +
           Hex(CrcOf(whole.substr(Payload()))) + " expected"},
      {"cut at a record boundary", whole.substr(0, Payload() + first.size()),
       "the payload has " + std::to_string(first.size()) + " bytes after its title block, " +
           std::to_string(records) + " expected"},
      {"cut inside a record", whole.substr(0, whole.size() - 7),
       "the payload has " + std::to_string(records - 7) + " bytes after its title block, " +
           std::to_string(records) + " expected"},
      {"a byte added at the end", whole + "x",
       "the payload has " + std::to_string(records + 1) + " bytes after its title block, " +
           std::to_string(records) + " expected"},
      {"a seal that says one byte more", longer,
       "the payload has " + std::to_string(records) + " bytes after its title block, " +
           std::to_string(records + 1) + " expected"},
      {"a broken seal marker", brokenMarker, "the seal in the title block is broken"},
      {"cut inside the title block", whole.substr(0, stub.size() + 40),
       "the payload ends inside its title block, 40 of 80 bytes"},
      {"cut inside the title block, unsealed", unsealedCut,
       "the payload ends inside its title block, 79 of 80 bytes"},
      {"nothing after the stub", stub, "no payload after the extractor program"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramResult result = RunInstaller(c.bytes);
    EXPECT_EQ(2, result.exitCode) << DescribeResult(result);
    // Compared whole, so a second line on standard error would fail too.
    EXPECT_EQ("Damaged installer: " + c.damage + "\n", result.err);
    EXPECT_EQ("", result.out);  // not one frame
    // SetUp created dest empty, so an empty listing means that nothing was extracted.
    EXPECT_TRUE(ListTree(PathOf("dest")).empty());

    const ProgramResult verify = RunProgram({ZERITH_PACK_PATH, "--verify", PathOf("setup")});
    EXPECT_EQ(1, verify.exitCode) << DescribeResult(verify);
    EXPECT_NE(std::string::npos, verify.out.find("seal: " + c.damage + "\n")) << verify.out;

    // Its own check says the same, and an install without the screens
    // refuses it as the screens' run does.
    const ProgramResult check = RunProgram({PathOf("setup"), "--check"});
    EXPECT_EQ(2, check.exitCode) << DescribeResult(check);
    EXPECT_EQ(0u, check.out.find("seal: " + c.damage + "\n")) << check.out;
    // dest/new does not exist yet, so the empty listing below also shows that a refused run does
    // not create its target directory.
    const ProgramResult target = RunProgram({PathOf("setup"), "--target", PathOf("dest/new")});
    EXPECT_EQ(2, target.exitCode) << DescribeResult(target);
    EXPECT_EQ("Damaged installer: " + c.damage + "\n", target.err);
    EXPECT_TRUE(ListTree(PathOf("dest")).empty());
  }
}

TEST_F(DamagedInstallerTest, WithoutASealOnlyTheRecordsCanTell) {
  // Another packer's installer cut at a record boundary: nothing shows it.
  std::string unsealed = whole;
  Unseal(unsealed, stub.size());
  // The cut falls exactly after the first record, so what remains reads as a complete installer
  // with one file.
  const ProgramResult result = RunInstaller(unsealed.substr(0, Payload() + first.size()));
  EXPECT_EQ(0, result.exitCode) << DescribeResult(result);
  EXPECT_EQ((std::vector<std::string>{"FIRST.TXT"}), ListTree(PathOf("dest")));
  const ProgramResult verify = RunProgram({ZERITH_PACK_PATH, "--verify", PathOf("setup")});
  EXPECT_EQ(0, verify.exitCode) << DescribeResult(verify);
  EXPECT_NE(std::string::npos, verify.out.find("seal: none")) << verify.out;
}

}  // namespace
