// A signature after a Windows installer's payload: the certificate table
// that the PE header names, found in hand-made headers of either kind, and
// the payload's end before it as the walk and the seal's check see it.
#include "payload/signature_tail.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "payload/payload_walk.h"
#include "platform/io_result.h"
#include "support/payload_fixture.h"
#include "support/pe_fixture.h"
#include "support/temp_dir.h"

namespace {

// The stub's part of every installer here: a PE header and zero bytes.
constexpr size_t StubSize = 1024;
// A multiple of 8 (185 * 8), so a table that starts aligned also ends the file aligned.
constexpr uint32_t TableLength = 1480;

// The string is built with an explicit size because the block may hold zero bytes, which would
// otherwise end it early.
std::string TitleBlockOf(const char* title) {
  uint8_t block[TitleBlockSize];
  FormatTitleBlock(ScrambleText(TextOf(title)), block);
  return std::string(reinterpret_cast<char*>(block), TitleBlockSize);
}

// A sealed installer of a 64-bit stub whose one file holds `data`.
std::string InstallerOf(const std::string& data) {
  // Reseal comes last because the seal holds the length and CRC of the records after the title
  // block; a record added later would no longer match it. The two records are what a full walk has
  // to count.
  std::string installer = PeHeaderOf(Pe32PlusMagic, 16, StubSize) + TitleBlockOf("Signed 1.0") +
                          RecordOf("\\README.TXT", data) + RecordOf("\\EMPTY", "");
  Reseal(installer, StubSize);
  return installer;
}

// What one run of Walk yields. The fault starts as None and is set by WalkRecord alone; the result
// of starting the walk shows up only through the seal check.
struct Walked {
  CertificateTable table;
  SealCheck seal;
  uint64_t readEnd = WholeFile;
  int records = 0;
  WalkFault fault = WalkFault::None;
};

class SignatureTailTest : public TempDirTest {
 protected:
  // Each call overwrites the same file and hands an open handle to the caller, who has to close
  // it. The checks are EXPECT and not ASSERT because a gtest ASSERT cannot be used in a function
  // that returns a value.
  DosFile Open(const std::string& bytes) {
    const std::string path = PathOf("installer.exe");
    EXPECT_TRUE(WriteWholeFile(path, bytes));
    DosFile file;
    file.handle = open(path.c_str(), O_RDONLY);
    EXPECT_GE(file.handle, 0);
    return file;
  }

  CertificateTable Find(const std::string& bytes) {
    DosFile file = Open(bytes);
    const CertificateTable table = FindCertificateTable(file);
    close(file.handle);
    // A header that is cut short or is no PE header must not leave an I/O error behind for a later
    // caller to pick up, so the pending result has to be 0 in those cases too.
    EXPECT_EQ(0, TakeIoResult());
    return table;
  }

  // What the stub's start-up and a walk over the records make of it.
  Walked Walk(const std::string& installer) {
    DosFile file = Open(installer);
    // The walk keeps bare pointers to these buffers and to the file, so they have to live until
    // the last WalkRecord.
    std::vector<uint8_t> input(ChunkBufferSize), output(ChunkBufferSize);
    PayloadWalk walk{.file = &file, .input = input.data(), .output = output.data()};
    uint8_t block[TitleBlockSize];
    Walked w;
    const WalkFault start = StartPayloadWalk(walk, StubSize, block);
    // The seal check takes the outcome of the start and the block it filled, so it runs after
    // StartPayloadWalk and before the first record is read. The read end is noted at this point,
    // before the walk moves on.
    w.seal = CheckPayloadSeal(walk, start, block);
    w.readEnd = file.readEnd;
    // The records are walked even if the seal check found damage; tests of damaged installers look
    // only at the seal's result.
    while (w.fault == WalkFault::None && !PayloadWalkEnded(walk)) {
      WalkedRecord record;
      w.fault = WalkRecord(walk, true, &record);
      if (w.fault == WalkFault::None) ++w.records;
    }
    close(file.handle);
    EXPECT_EQ(0, TakeIoResult());
    return w;
  }
};

TEST_F(SignatureTailTest, FindsTheTableThatTheSecurityEntryNames) {
  auto signedOf = [](std::string pe) {
    AppendCertificateTable(pe, 24);
    return pe;
  };
  auto withEntry = [](std::string pe, uint32_t start, uint32_t length) {
    SetSecurityEntry(pe, start, length);
    return pe;
  };
  // With 509 bytes the table has to be padded by 3 and starts at 512. The entries set by hand name
  // 400 + 109 = 509, exactly the file's end, so only the spoiled header can be the reason that no
  // table is found.
  const std::string pe32Plus = PeHeaderOf(Pe32PlusMagic, 16, 509);
  const std::string pe32 = PeHeaderOf(Pe32Magic, 16, 509);
  // Nothing but the entry itself says that there is a table: a header too
  // short for the entry, or of no PE at all, names none whatever it holds.
  std::string fourDirectories = PeHeaderOf(Pe32PlusMagic, 4, 509);
  // The security entry is the fifth data directory, index 4, so a header that counts four does not
  // include it even though its bytes are filled in.
  SetSecurityEntry(fourDirectories, 400, 109);
  std::string shortOptionalHeader = withEntry(pe32Plus, 400, 109);
  // The PE header starts at 64; 20 bytes on is the low byte of the optional header's size. In a
  // 64-bit header the security entry lies at bytes 144 to 151 of the optional header, beyond a
  // size of 100.
  shortOptionalHeader[64 + 20] = 100;
  std::string otherMagic = withEntry(pe32Plus, 400, 109);
  // The low byte of the optional header's magic: 0x20B becomes 0x207, neither of the two kinds.
  otherMagic[64 + 24] = 0x07;
  std::string peHeaderPastTheEnd = withEntry(pe32Plus, 400, 109);
  // The second byte of the PE header's offset: 0x40 becomes 0x1040, or 4160, far past the 509
  // bytes of the file.
  peHeaderPastTheEnd[0x3C + 1] = 0x10;
  std::string notPe = withEntry(pe32Plus, 400, 109);
  notPe[65] = 'X';
  // The finder reports an entry as it stands, even one naming bytes 100 to 149 inside the program;
  // whether the table lies in the right place is judged by the seal check. In the ELF case the
  // literal is split because the E would otherwise be read as a digit of the hex escape.
  const struct {
    const char* what;
    std::string bytes;
    uint64_t start, length;
  } cases[] = {
      {"a 64-bit program, signed", signedOf(pe32Plus), 512, 24},
      {"a 32-bit program, signed", signedOf(pe32), 512, 24},
      {"an unsigned program", pe32Plus, 0, 0},
      {"an entry that names bytes elsewhere, as it names them", withEntry(pe32Plus, 100, 50), 100,
       50},
      {"only four data directories", fourDirectories, 0, 0},
      {"an optional header too short for the entry", shortOptionalHeader, 0, 0},
      {"an optional header of another kind", otherMagic, 0, 0},
      {"a PE header past the file's end", peHeaderPastTheEnd, 0, 0},
      {"no PE signature", notPe, 0, 0},
      {"a file that ends in its DOS header", pe32Plus.substr(0, 40), 0, 0},
      {"the Linux stub's ELF header",
       "\x7f"
       "ELF" +
           std::string(200, '\2'),
       0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CertificateTable table = Find(c.bytes);
    EXPECT_EQ(c.start, table.start);
    EXPECT_EQ(c.length, table.length);
    // The file's size is filled in even when there is no table.
    EXPECT_EQ(c.bytes.size(), table.fileSize);
  }
}

// Signing pads the file to a multiple of 8: every padding from none to 7
// bytes is taken, and the reads end where the payload does.
TEST_F(SignatureTailTest, ASignedInstallerReadsToItsPayloadsEnd) {
  std::set<size_t> paddings;
  // Sixteen sizes in a row go through the eight possible paddings twice; the set proves that each
  // one really occurred.
  for (size_t size = 0; size < 16; ++size) {
    SCOPED_TRACE(size);
    const std::string unsigned_ = InstallerOf(DataOf(size, 3));
    std::string installer = unsigned_;
    AppendCertificateTable(installer, TableLength);
    paddings.insert(installer.size() - TableLength - unsigned_.size());
    const Walked w = Walk(installer);
    EXPECT_EQ(DamageKind::None, w.seal.damage.kind);
    EXPECT_TRUE(w.seal.sealed);
    // The end of reading is the end of the unsigned installer, so neither the padding nor the
    // table can be taken for a record.
    EXPECT_EQ(unsigned_.size(), w.readEnd);
    EXPECT_EQ(WalkFault::None, w.fault);
    EXPECT_EQ(2, w.records);
  }
  EXPECT_EQ(8u, paddings.size());
}

TEST_F(SignatureTailTest, AnythingElseAfterThePayloadIsRefused) {
  const std::string good = InstallerOf("The product's notes.\n");
  std::string signedGood = good;
  AppendCertificateTable(signedGood, TableLength);
  const size_t padding = signedGood.size() - TableLength - good.size();
  // Without padding, the byte changed below at good.size() would be the table's first byte and not
  // a padding byte.
  ASSERT_GT(padding, 0u);
  // The seal's length counts the bytes after the title block, not the block itself.
  const uint64_t payloadBytes = good.size() - StubSize - TitleBlockSize;

  // Signed after bytes were added to the payload.
  std::string appendedThenSigned = good + "xyz";
  AppendCertificateTable(appendedThenSigned, TableLength);
  std::string paddingNotZero = signedGood;
  paddingNotZero[good.size()] = 1;
  std::string unpaddedTable = good;
  unpaddedTable += std::string(TableLength, 'C');
  // The table starts where the payload ends, at an offset that is no multiple of 8, and is still
  // accepted: padding is allowed but not required. Its content is just the letter C, so the result
  // rests on its place alone.
  SetSecurityEntry(unpaddedTable, static_cast<uint32_t>(good.size()), TableLength);
  // Zero bytes beyond what the alignment asks for.
  std::string paddedTooFar = good + std::string(padding + 8, '\0');
  paddedTooFar += std::string(TableLength, 'C');
  SetSecurityEntry(paddedTooFar, static_cast<uint32_t>(paddedTooFar.size() - TableLength),
                   TableLength);
  std::string changedPayload = signedGood;
  // Flipping a bit keeps the length, so the CRC is the only thing left to notice it.
  changedPayload[StubSize + TitleBlockSize + 70] ^= 0x20;
  std::string unsealed = signedGood;
  Unseal(unsealed, StubSize);
  std::string tableEndsEarly = signedGood + "extra";
  std::string tablePastTheEnd = signedGood;
  // The entry claims one byte more than the file has.
  SetSecurityEntry(tablePastTheEnd, static_cast<uint32_t>(signedGood.size() - TableLength),
                   TableLength + 1);
  std::string tableInThePayload = signedGood;
  // Start and length add up to the file's end, so the table is not misplaced; only the 16 bytes
  // left before it, against the sealed length, give it away.
  SetSecurityEntry(tableInThePayload, StubSize + TitleBlockSize + 16,
                   static_cast<uint32_t>(signedGood.size() - StubSize - TitleBlockSize - 16));

  // For a wrong length, the bytes present run up to the table's start, with the padding counted
  // in.
  const struct {
    const char* what;
    std::string installer;
    DamageKind damage;
    uint64_t present, expected;
  } cases[] = {
      {"an unsigned installer with bytes appended", good + "xyz", DamageKind::WrongLength,
       payloadBytes + 3, payloadBytes},
      {"bytes appended, then signed", appendedThenSigned, DamageKind::WrongLength,
       appendedThenSigned.size() - TableLength - StubSize - TitleBlockSize, payloadBytes},
      {"padding that is not zero", paddingNotZero, DamageKind::WrongLength, payloadBytes + padding,
       payloadBytes},
      {"zero bytes past the alignment", paddedTooFar, DamageKind::WrongLength,
       payloadBytes + padding + 8, payloadBytes},
      {"a byte of the payload changed", changedPayload, DamageKind::WrongCrc, 0, 0},
      {"a table in the payload's place", tableInThePayload, DamageKind::WrongLength, 16,
       payloadBytes},
      {"no seal to tell the payload's end", unsealed, DamageKind::UnsealedSignature, 0, 0},
      {"bytes after the table", tableEndsEarly, DamageKind::MisplacedSignature, signedGood.size(),
       tableEndsEarly.size()},
      {"a table that runs past the end", tablePastTheEnd, DamageKind::MisplacedSignature,
       signedGood.size() + 1, signedGood.size()},
      {"a table right after the payload, unpadded", unpaddedTable, DamageKind::None, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Walked w = Walk(c.installer);
    EXPECT_EQ(c.damage, w.seal.damage.kind);
    // The row holds no CRC values, so only the kind of damage is compared.
    if (c.damage == DamageKind::WrongCrc) continue;
    EXPECT_EQ(c.present, w.seal.damage.present);
    EXPECT_EQ(c.expected, w.seal.damage.expected);
  }
}

}  // namespace
