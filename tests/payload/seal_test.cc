/*
 * Checks how a seal is written into a title block, read back and compared with a payload's length
 * and CRC, and how damage is put into words. TitleBlockOf scrambles and formats a title into a
 * block; PutSeal then writes over the block's tail, so it has to come after the formatting.
 * ReadSeal gives two answers, the kind of damage and whether there is a seal, and the cases hold
 * both because a block can have a seal and still be damaged. No payload is needed: the tests work
 * on blocks in memory and on plain numbers.
 */
#include "payload/seal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "payload/format.h"

namespace {

struct Block {
  uint8_t bytes[TitleBlockSize];
};

Block TitleBlockOf(const std::string& title) {
  Block block;
  FormatTitleBlock(ScrambleText(TextOfBytes(reinterpret_cast<const uint8_t*>(title.data()),
                                            static_cast<int>(title.size()))),
                   block.bytes);
  return block;
}

TEST(Seal, SitsInTheLast16BytesAndLeavesTheLongestSealedTitleWhole) {
  // The length byte and 63 title bytes fill bytes 0 to 63 of the 80, and the seal starts at 64, so
  // one more title byte would be overwritten.
  const std::string title(SealedTitleMaxLength, 'T');
  Block block = TitleBlockOf(title);
  Seal seal;
  seal.length = 0x0000123456789ABCull;
  seal.crc = 0xCAFEF00D;
  PutSeal(seal, block.bytes);
  // The marker takes 4 bytes, version and flags one each, the length 6 and the CRC 4, with the low
  // byte first: 0x123456789ABC is stored as BC 9A 78 56 34 12.
  const uint8_t expected[SealSize] = {'Z',  'S',  'E',  'L',  2,    0,    0xBC, 0x9A,
                                      0x78, 0x56, 0x34, 0x12, 0x0D, 0xF0, 0xFE, 0xCA};
  EXPECT_EQ(0, std::memcmp(expected, block.bytes + SealOffset, SealSize));
  EXPECT_TRUE(TextEquals(DescrambleText(ParseTitleBlock(block.bytes)), title.c_str()));

  Seal back;
  bool sealed = false;
  EXPECT_EQ(DamageKind::None, ReadSeal(block.bytes, &back, &sealed).kind);
  EXPECT_TRUE(sealed);
  EXPECT_EQ(seal.length, back.length);
  EXPECT_EQ(seal.crc, back.crc);
  EXPECT_EQ(SealVersionWithoutSettings, back.version);
  EXPECT_EQ(0, back.flags);
}

TEST(Seal, TitleBlocksWithoutOneAndBrokenOnes) {
  Seal valid;
  // ReadSeal is given only the block, so this length is not held against a payload.
  valid.length = 500;
  // A title without a seal may fill the block, 1 + 79 = 80 bytes. "Product" ends at byte 7, so a
  // nonzero last byte belongs to neither a title nor a seal and counts as a broken seal.
  struct Case {
    const char* what;
    std::string title;
    bool putSeal;
    int at;  // a byte to change, -1 none
    uint8_t value;
    bool sealed;
    DamageKind damage;
  } const cases[] = {
      {"another packer's short title, zero tail", "Product", false, -1, 0, false, DamageKind::None},
      {"an empty title", "", false, -1, 0, false, DamageKind::None},
      {"another packer's title of 79", std::string(79, 'L'), false, -1, 0, false, DamageKind::None},
      {"the extras' place in front of the seal", "Product", true, 20, 0x55, true, DamageKind::None},
      {"a flag this version passes over", "Product", true, SealOffset + 5, 0x80, true,
       DamageKind::None},
      {"a flipped marker byte", "Product", true, SealOffset + 1, 'T', false,
       DamageKind::BrokenSeal},
      {"a stray byte in a zero tail", "Product", false, TitleBlockSize - 1, 1, false,
       DamageKind::BrokenSeal},
      {"a title length running into the seal", "Product", true, 0, 64, true,
       DamageKind::LongSealedTitle},
      {"a version of design records only", "Product", true, SealOffset + 4, 1, true,
       DamageKind::None},
      {"the version of a settings record", "Product", true, SealOffset + 4, SealVersion, true,
       DamageKind::None},
      {"a newer version", "Product", true, SealOffset + 4, SealVersion + 1, true,
       DamageKind::UnknownVersion},
      {"version 0", "Product", true, SealOffset + 4, 0, true, DamageKind::UnknownVersion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Block block = TitleBlockOf(c.title);
    if (c.putSeal) PutSeal(valid, block.bytes);
    if (c.at >= 0) block.bytes[c.at] = c.value;
    Seal seal;
    // Starts as the opposite of what is expected, so the test fails if ReadSeal leaves it unset.
    bool sealed = !c.sealed;
    EXPECT_EQ(c.damage, ReadSeal(block.bytes, &seal, &sealed).kind);
    EXPECT_EQ(c.sealed, sealed);
  }
}

TEST(Seal, ComparesLengthFirstThenTheCrc) {
  Seal seal;
  seal.length = 1000;
  seal.crc = 0x11111111;
  EXPECT_EQ(DamageKind::None, CompareWithSeal(seal, 1000, 0x11111111).kind);
  // Length and CRC both differ here; the length has to be the one reported, with 999 present and
  // 1000 expected.
  const PayloadDamage cut = CompareWithSeal(seal, 999, 0x22222222);
  EXPECT_EQ(DamageKind::WrongLength, cut.kind);
  EXPECT_EQ(999u, cut.present);
  EXPECT_EQ(1000u, cut.expected);
  EXPECT_EQ(DamageKind::WrongCrc, CompareWithSeal(seal, 1000, 0x22222222).kind);
}

TEST(DescribeDamage, NamesWhatIsWrongWithItsNumbers) {
  // The CRC keeps its leading zero, 0A1B2C3D, and the largest 64-bit numbers show that a long
  // message still fits DamageTextMax.
  const struct {
    PayloadDamage damage;
    const char* text;
  } cases[] = {
      {CutTitleBlockDamage(0), "no payload after the extractor program"},
      {CutTitleBlockDamage(40), "the payload ends inside its title block, 40 of 80 bytes"},
      {{DamageKind::BrokenSeal, 0, 0}, "the seal in the title block is broken"},
      {{DamageKind::LongSealedTitle, 70, 63},
       "the title length 70 runs into the seal, at most 63 fit"},
      {{DamageKind::UnknownVersion, 3, 2}, "seal version 3, this program reads versions 1 to 2"},
      {{DamageKind::WrongLength, 123456789012ull, 123456789013ull},
       "the payload has 123456789012 bytes after its title block, 123456789013 expected"},
      {{DamageKind::WrongCrc, 0x0A1B2C3D, 0xFFFFFFFF},
       "the payload's CRC-32 is 0A1B2C3D, FFFFFFFF expected"},
      {{DamageKind::MisplacedSignature, 18446744073709551615ull, 18446744073709551614ull},
       "the certificate table the PE header names ends at byte 18446744073709551615, the file at "
       "byte 18446744073709551614"},
      {{DamageKind::UnsealedSignature, 0, 0},
       "a certificate table follows a payload without a seal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    char text[DamageTextMax];
    // The returned count leaves out the terminating zero, as strlen does.
    EXPECT_EQ(static_cast<int>(std::strlen(c.text)), DescribeDamage(c.damage, text));
    EXPECT_STREQ(c.text, text);
  }
}

}  // namespace
