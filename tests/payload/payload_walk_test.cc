// The walk over a payload in its file that the stub's --list and --check and
// zerith-pack's --list and --verify share: what it reads, what it finds
// wrong, and the lines it formats.
#include "payload/payload_walk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/io_result.h"
#include "support/payload_fixture.h"
#include "support/temp_dir.h"

namespace {

// Bytes in front of the payload, as a stub would be.
constexpr size_t StubBytes = 100;

std::string TitleBlockOf(const char* title) {
  uint8_t block[TitleBlockSize];
  FormatTitleBlock(ScrambleText(TextOf(title)), block);
  return std::string(reinterpret_cast<char*>(block), TitleBlockSize);
}

// Every record a walk gives, its fault and the lines it formats.
struct Walked {
  WalkFault startFault = WalkFault::None;
  std::string title;
  SealCheck seal;
  std::string sealLine;
  std::vector<WalkedRecord> records;
  std::vector<std::string> listing;
  std::vector<std::string> checks;
  WalkFault endFault = WalkFault::None;
  std::string endText;
};

class PayloadWalkTest : public TempDirTest {
 protected:
  Walked Walk(const std::string& payload, bool decode, bool checkSeal = false) {
    const std::string path = PathOf("installer");
    EXPECT_TRUE(WriteWholeFile(path, std::string(StubBytes, 's') + payload));
    DosFile file;
    file.handle = open(path.c_str(), O_RDONLY);
    EXPECT_GE(file.handle, 0);
    std::vector<uint8_t> input(ChunkBufferSize), output(ChunkBufferSize);
    PayloadWalk walk{.file = &file, .input = input.data(), .output = output.data()};
    Walked w;
    uint8_t block[TitleBlockSize] = {};
    w.startFault = StartPayloadWalk(walk, StubBytes, block);
    char text[PayloadLineMax];
    if (checkSeal) {
      w.seal = CheckPayloadSeal(walk, w.startFault, block);
      LineBuffer line = LineInto(text);
      FormatSealLine(w.seal, line);
      w.sealLine = text;
    }
    if (w.startFault == WalkFault::None) {
      LineBuffer line = LineInto(text);
      FormatTitleLine(block, line);
      w.title = text;
      while (w.endFault == WalkFault::None && !PayloadWalkEnded(walk)) {
        WalkedRecord record;
        w.endFault = WalkRecord(walk, decode, &record);
        if (w.endFault == WalkFault::CutHeader || w.endFault == WalkFault::ReadError) break;
        w.records.push_back(record);
        LineBuffer listed = LineInto(text);
        FormatListingLine(record, listed);
        w.listing.push_back(text);
        LineBuffer checked = LineInto(text);
        FormatCheckLine(walk, w.endFault, record, checked);
        w.checks.push_back(text);
      }
    }
    LineBuffer end = LineInto(text);
    DescribeWalkFault(walk, w.endFault != WalkFault::None ? w.endFault : w.startFault, end);
    w.endText = text;
    close(file.handle);
    EXPECT_EQ(0, TakeIoResult());
    return w;
  }
};

TEST_F(PayloadWalkTest, ListsRecordsAsZerithPackAlwaysHas) {
  const std::string data = DataOf(20000, 4);
  const std::string payload = TitleBlockOf("Walk 1.0") + RecordOf("\\EMPTY.DAT", "") +
                              RecordOf("\\SUB\\BIG.BIN", data, 8000);
  for (const bool decode : {false, true}) {
    SCOPED_TRACE(decode);
    const Walked w = Walk(payload, decode);
    EXPECT_EQ(WalkFault::None, w.startFault);
    EXPECT_EQ("title: Walk 1.0", w.title);
    ASSERT_EQ(2u, w.records.size());
    EXPECT_EQ(0u, w.records[0].chunks);
    EXPECT_EQ(3u, w.records[1].chunks);
    // Header, terminator; header, three chunks with their lengths, terminator.
    EXPECT_EQ(
        "file    - \\EMPTY.DAT                                          0           63 00000000",
        w.listing[0]);
    EXPECT_EQ(RecordOf("\\SUB\\BIG.BIN", data, 8000).size(), w.records[1].stored);
    // Only a walk that decodes knows the data.
    EXPECT_EQ(decode ? data.size() : 0u, w.records[1].decoded);
    if (decode) {
      EXPECT_EQ("\\SUB\\BIG.BIN                             ok", w.checks[1]);
    }
  }
  EXPECT_EQ("kind mode name                                             size       stored      crc",
            std::string(ListingHeadingLine()));
}

// The columns are counted in characters: a UTF-8 name keeps its column,
// and an escaped byte counts as the four characters it shows.
TEST_F(PayloadWalkTest, PadsNamesInCharacters) {
  const Walked w = Walk(TitleBlockOf("T") + RecordOf("\\CAF\xc3\xa9.TXT", "") +
                            RecordOf("\\TAB\tX", "") + RecordOf("\\PLAIN", ""),
                        true);
  ASSERT_EQ(3u, w.listing.size());
  EXPECT_EQ(
      "file    - \\CAF\xc3\xa9.TXT" + std::string(32, ' ') + "           0           63 00000000",
      w.listing[0]);
  EXPECT_EQ("file    - \\TAB\\x09X" + std::string(32, ' ') + "           0           63 00000000",
            w.listing[1]);
  EXPECT_EQ("\\CAF\xc3\xa9.TXT" + std::string(31, ' ') + " ok", w.checks[0]);
  EXPECT_EQ("\\PLAIN" + std::string(34, ' ') + " ok", w.checks[2]);
}

TEST_F(PayloadWalkTest, NamesWhatIsWrongInARecordAndGoesOn) {
  const std::string data = DataOf(3000, 5);
  const std::string good = RecordOf("\\NEXT.TXT", "next");
  const struct {
    const char* what;
    std::string record;
    std::string check;
  } cases[] = {
      {"a CRC that does not match", HeaderOf("\\A", 0x12345678, 3000) + DataChunk(data) + EndMark,
       "CRC ERROR! BROKEN ARGIVE (CRC-32 stored 12345678, decoded "},
      {"a size that does not match", HeaderOf("\\A", CrcOf(data), 2999) + DataChunk(data) + EndMark,
       "CRC ERROR! BROKEN ARGIVE (size stored 2999, decoded 3000)"},
      {"a negative size", HeaderOf("\\A", CrcOf(data), -5) + DataChunk(data) + EndMark,
       "BROKEN RECORD! SKIPPED (a size of -5)"},
      {"a chunk longer than the buffer",
       HeaderOf("\\A", 0, 0) + Le16(20000) + std::string(20000, 'x') + EndMark,
       "a chunk length of 20000 is over 16384"},
      {"a stream cut inside an item", HeaderOf("\\A", 0, 0) + StoredChunk(Le16(0)) + EndMark,
       "a chunk's stream is malformed"},
      {"a chunk shorter than its preamble",
       HeaderOf("\\A", 0, 0) + StoredChunk(LiteralStream("short")) + EndMark,
       "a chunk decodes to less than its preamble"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Walked w = Walk(TitleBlockOf("T") + c.record + good, true);
    EXPECT_EQ(WalkFault::None, w.endFault);
    ASSERT_EQ(2u, w.records.size());
    EXPECT_EQ(0u, w.checks[0].find(std::string("\\A") + std::string(39, ' ') + c.check))
        << w.checks[0];
    EXPECT_EQ("\\NEXT.TXT                                ok", w.checks[1]);
  }
}

TEST_F(PayloadWalkTest, EndsWhereThePayloadIsCutOff) {
  const std::string first = RecordOf("\\FIRST.TXT", "first");
  const std::string second = RecordOf("\\SECOND.TXT", DataOf(100, 6));
  const std::string whole = TitleBlockOf("T") + first + second;
  const struct {
    const char* what;
    std::string payload;
    WalkFault fault;
    size_t records;  // walked, the cut one included
    std::string text;
  } cases[] = {
      {"inside the title block", whole.substr(0, 50), WalkFault::CutTitleBlock, 0,
       "the title block is cut off"},
      {"inside a header", whole.substr(0, TitleBlockSize + first.size() + 30), WalkFault::CutHeader,
       1,
       "a record header is cut off at payload byte " +
           std::to_string(TitleBlockSize + first.size())},
      {"inside a chunk", whole.substr(0, whole.size() - 10), WalkFault::CutChunks, 2,
       "a record is cut off before its terminator"},
      {"before the terminator", whole.substr(0, whole.size() - 1), WalkFault::CutChunks, 2,
       "a record is cut off before its terminator"},
  };
  for (const bool decode : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << (decode ? ", decoding" : ""));
      const Walked w = Walk(c.payload, decode);
      EXPECT_EQ(c.fault, c.fault == WalkFault::CutTitleBlock ? w.startFault : w.endFault);
      EXPECT_EQ(c.records, w.records.size());
      EXPECT_EQ(c.text, w.endText);
      if (c.fault == WalkFault::CutChunks) {
        // The record is named as the extraction names it.
        EXPECT_EQ(
            "\\SECOND.TXT                              BROKEN RECORD! SKIPPED (the payload "
            "ends inside it)",
            w.checks.back());
      }
    }
  }
}

TEST_F(PayloadWalkTest, ChecksTheSealAndGoesOnAfterTheTitleBlock) {
  std::string installer = std::string(StubBytes, 's') + TitleBlockOf("Sealed") +
                          RecordOf("\\ONE.TXT", "one") + RecordOf("\\TWO.TXT", "two");
  Reseal(installer, StubBytes);
  std::string flipped = installer;
  flipped[flipped.size() - 4] ^= 1;
  std::string unsealed = installer;
  Unseal(unsealed, StubBytes);
  const struct {
    const char* what;
    std::string installer;
    std::string line;
  } cases[] = {
      {"whole", installer,
       "seal: ok, " + std::to_string(installer.size() - StubBytes - 80) + " bytes, CRC-32 "},
      {"a byte changed", flipped, "seal: the payload's CRC-32 is "},
      {"no seal", unsealed, "seal: none (not made by zerith-pack, or by an older one)"},
      {"cut in the title block", installer.substr(0, StubBytes + 10),
       "seal: the payload ends inside its title block, 10 of 80 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Walked w = Walk(c.installer.substr(StubBytes), true, true);
    EXPECT_EQ(0u, w.sealLine.find(c.line)) << w.sealLine;
    // After the seal's read the records are walked from the title block on.
    if (w.startFault == WalkFault::None) {
      EXPECT_EQ(2u, w.records.size());
    }
  }
}

}  // namespace
