#include "platform/charset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/terminal_emulator.h"

namespace {

TEST(CharsetOfLocale, FirstNonEmptyVariableDecidesAndItsCodesetNamesTheSet) {
  // The arguments stand in order of precedence, and an empty string counts as unset, so "" passes
  // the choice on while "C" ends it. Case and hyphens in the codeset do not matter and a part from
  // @ on is dropped: "sr_RS.UTF-8@latin" gives UTF-8. The codeset has to match as a whole, so a
  // long name that merely begins with "utf8" falls back to ASCII, as do sets without support such
  // as KOI8-R.
  struct Case {
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    TerminalCharset expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, TerminalCharset::Ascii},
      {nullptr, nullptr, "C", TerminalCharset::Ascii},
      {nullptr, nullptr, "POSIX", TerminalCharset::Ascii},
      {nullptr, nullptr, "C.UTF-8", TerminalCharset::Utf8},
      {nullptr, nullptr, "en_US.UTF-8", TerminalCharset::Utf8},
      {nullptr, nullptr, "de_DE.utf8", TerminalCharset::Utf8},
      {nullptr, nullptr, "sr_RS.UTF-8@latin", TerminalCharset::Utf8},
      {nullptr, nullptr, "en_US.ISO-8859-1", TerminalCharset::Latin1},
      {nullptr, nullptr, "fr_FR.iso88591", TerminalCharset::Latin1},
      {nullptr, nullptr, "en_GB.ISO8859-1", TerminalCharset::Latin1},
      {nullptr, nullptr, "de_DE.ISO-8859-15@euro", TerminalCharset::Latin9},
      {nullptr, nullptr, "fr_FR.iso885915", TerminalCharset::Latin9},
      {nullptr, nullptr, "ru_RU.KOI8-R", TerminalCharset::Ascii},
      {nullptr, nullptr, "ja_JP.eucJP", TerminalCharset::Ascii},
      {nullptr, nullptr, "en_US", TerminalCharset::Ascii},  // no codeset named
      {nullptr, nullptr, "xx.utf8utf8utf8utf8", TerminalCharset::Ascii},
      {"C", "en_US.UTF-8", "en_US.UTF-8", TerminalCharset::Ascii},
      {"", "en_US.UTF-8", "C", TerminalCharset::Utf8},
      {"", "", "en_US.ISO-8859-1", TerminalCharset::Latin1},
      {nullptr, "POSIX", "en_US.UTF-8", TerminalCharset::Ascii},
      {"en_US.UTF-8", "C", nullptr, TerminalCharset::Utf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << (c.lcAll ? c.lcAll : "-") << " " << (c.lcCtype ? c.lcCtype : "-") << " "
                 << (c.lang ? c.lang : "-"));
    EXPECT_EQ(c.expected, CharsetOfLocale(c.lcAll, c.lcCtype, c.lang));
  }
}

// What a terminal of that set shows for the glyph sent: its CP437 code, -1
// when CP437 has no such glyph.
int ShownCode(const TerminalGlyph& glyph, TerminalEncoding encoding) {
  // A new screen for each glyph puts it in row 1, column 1, and lets no character set or half-read
  // sequence carry over from the glyph before.
  TerminalScreen screen;
  screen.encoding = encoding;
  // ESC ( 0 selects the line-drawing set and ESC ( B plain ASCII. This has to be sent before the
  // glyph's bytes.
  FeedTerminal(screen, glyph.lineDrawing ? "\x1b(0" : "\x1b(B");
  FeedTerminal(screen, std::string(glyph.bytes, glyph.length));
  // A byte that does not fit the encoding is counted here: a lone 0xE9 is é in Latin-1 but is
  // invalid in UTF-8.
  EXPECT_EQ(0, screen.invalidBytes);
  return CellAt(screen, 1, 1).code;
}

TEST(GlyphOf, Utf8IsTheCodePagesOwnGlyph) {
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    TerminalGlyph glyph = GlyphOf(static_cast<uint8_t>(code), TerminalCharset::Utf8);
    char utf8[Cp437Utf8Max];
    int length = Cp437ToUtf8(static_cast<uint8_t>(code), utf8);
    // Both sides are built with their lengths, so the comparison does not depend on a terminating
    // zero.
    EXPECT_EQ(std::string(utf8, length), std::string(glyph.bytes, glyph.length));
    EXPECT_FALSE(glyph.lineDrawing);
  }
}

TEST(GlyphOf, EveryCodeIsOneByteOfTheSet) {
  // The eight positions where ISO-8859-15 has other characters than ISO-8859-1. A Latin-1
  // character at one of them would show as something else, such as œ in place of ½ at 0xBD.
  const char Latin9Lacks[] = "\xa4\xa6\xa8\xb4\xb8\xbc\xbd\xbe";
  for (TerminalCharset charset :
       {TerminalCharset::Ascii, TerminalCharset::Latin1, TerminalCharset::Latin9}) {
    for (int code = 0; code < 256; ++code) {
      SCOPED_TRACE(testing::Message()
                   << "charset " << static_cast<int>(charset) << " code " << code);
      TerminalGlyph glyph = GlyphOf(static_cast<uint8_t>(code), charset);
      // Stops the test here, since the checks below look at the first byte alone.
      ASSERT_EQ(1, glyph.length);
      // Plain char may be signed; without the cast 0xE9 would be negative and fail the range
      // checks.
      auto byte = static_cast<unsigned char>(glyph.bytes[0]);
      EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << "no control, C0 or C1";
      // A byte from 0x80 up is allowed only in the Latin sets, and not while the line-drawing set
      // is selected.
      EXPECT_TRUE(byte < 0x80 || (charset != TerminalCharset::Ascii && !glyph.lineDrawing));
      EXPECT_TRUE(byte < 0x80 || byte >= 0xA0);
      // The range test comes first because strchr also finds the terminating zero, so a byte of 0
      // would count as one of the eight.
      EXPECT_FALSE(charset == TerminalCharset::Latin9 && byte >= 0x80 &&
                   std::strchr(Latin9Lacks, byte) != nullptr);
      // The line-drawing set replaces only the characters in this range; outside it the switch
      // would have no purpose.
      EXPECT_TRUE(!glyph.lineDrawing || (byte >= 0x60 && byte <= 0x7E));
      // ASCII is itself; a glyph the set has is exactly that glyph.
      uint16_t unicode = Cp437ToUnicode(static_cast<uint8_t>(code));
      bool inLatin =
          charset != TerminalCharset::Ascii && unicode >= 0xA0 && unicode <= 0xFF &&
          (charset == TerminalCharset::Latin1 || std::strchr(Latin9Lacks, unicode) == nullptr);
      if (unicode < 0x80 || inLatin) {
        EXPECT_EQ(unicode, byte);
        EXPECT_FALSE(glyph.lineDrawing);
      }
    }
  }
}

TEST(GlyphOf, BoxesComeFromTheLineDrawingSet) {
  // A double corner such as 201 keeps its direction and shows as the single corner 218, so frames
  // stay closed even though the line style is lost.
  struct Case {
    int code;
    int shown;  // CP437 code of the line-drawing glyph
  } cases[] = {
      // Single lines are themselves.
      {179, 179},
      {180, 180},
      {191, 191},
      {192, 192},
      {193, 193},
      {194, 194},
      {195, 195},
      {196, 196},
      {197, 197},
      {217, 217},
      {218, 218},
      // Double and mixed lines take the single piece of the same shape.
      {201, 218},
      {187, 191},
      {200, 192},
      {188, 217},
      {205, 196},
      {186, 179},
      {206, 197},
      {185, 180},
      {204, 195},
      {202, 193},
      {203, 194},
      {181, 180},
      {213, 218},
      {214, 218},
      {183, 191},
      {184, 191},
      {211, 192},
      {212, 192},
      {189, 217},
      {190, 217},
      {198, 195},
      {199, 195},
      {182, 180},
      {207, 193},
      {208, 193},
      {209, 194},
      {210, 194},
      {215, 197},
      {216, 197},
      // The medium shade is in the set; the light shade takes it too.
      {177, 177},
      {176, 177},
      // So are the degree sign, plus-minus, the comparisons, pi and the pound.
      {248, 248},
      {241, 241},
      {242, 242},
      {243, 243},
      {227, 227},
      {156, 156},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    TerminalGlyph glyph = GlyphOf(static_cast<uint8_t>(c.code), TerminalCharset::Ascii);
    EXPECT_TRUE(glyph.lineDrawing);
    // Line-drawing glyphs are bytes below 0x80, so they pass through a UTF-8 terminal unchanged.
    EXPECT_EQ(c.shown, ShownCode(glyph, TerminalEncoding::Utf8));
  }
}

TEST(GlyphOf, LatinLettersWhereTheSetHasThem) {
  // The columns hold what the terminal shows, not the bytes sent: ¶ goes out as 0xB6 in the Latin
  // sets and is looked up again as CP437 code 20. Plain letters have the same number in both.
  struct Case {
    int code;
    int ascii, latin1, latin9;  // CP437 codes shown
  } cases[] = {
      {130, 'e', 130, 130},  // é
      {128, 'C', 128, 128},  // Ç
      {225, 'B', 225, 225},  // ß
      {248, 248, 248, 248},  // ° (the line-drawing set has it too)
      {156, 156, 156, 156},  // £
      {171, '%', 171, '%'},  // ½: not in ISO-8859-15
      {172, '%', 172, '%'},  // ¼
      {20, 'P', 20, 20},     // ¶
      {255, ' ', 255, 255},  // no-break space
      {219, '#', '#', '#'},  // full block
      {254, '*', '*', '*'},  // small square
      {1, 'o', 'o', 'o'},    // ☺
      {24, '^', '^', '^'},   // ↑
      {0, ' ', ' ', ' '},   {'A', 'A', 'A', 'A'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    auto code = static_cast<uint8_t>(c.code);
    EXPECT_EQ(c.ascii, ShownCode(GlyphOf(code, TerminalCharset::Ascii), TerminalEncoding::Utf8));
    EXPECT_EQ(c.latin1,
              ShownCode(GlyphOf(code, TerminalCharset::Latin1), TerminalEncoding::Latin1));
    // Latin-9 glyphs are viewed on a Latin-1 terminal. That works because the two sets differ in
    // eight positions only, and EveryCodeIsOneByteOfTheSet checks that GlyphOf sends none of them.
    EXPECT_EQ(c.latin9,
              ShownCode(GlyphOf(code, TerminalCharset::Latin9), TerminalEncoding::Latin1));
  }
}

// Stand-ins that every terminal font has: scan lines 1 and 9 of the
// line-drawing set show as empty boxes in many terminals.
TEST(GlyphOf, HalfBlocksTakeGlyphsEveryFontHas) {
  // The Unicode character is compared here, not a CP437 code as in ShownCode, because CP437 has no
  // macron and the result would be just -1.
  struct Case {
    int code;
    TerminalCharset charset;
    bool lineDrawing;
    char32_t shown;
  } cases[] = {
      {223, TerminalCharset::Ascii, true, U'\u2500'},    // upper half block: ─
      {223, TerminalCharset::Latin1, false, U'\u00af'},  // the macron
      {223, TerminalCharset::Latin9, false, U'\u00af'},
      {220, TerminalCharset::Ascii, false, U'_'},  // lower half block
      {220, TerminalCharset::Latin1, false, U'_'},
      {220, TerminalCharset::Latin9, false, U'_'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " charset " << static_cast<int>(c.charset));
    const TerminalGlyph glyph = GlyphOf(static_cast<uint8_t>(c.code), c.charset);
    EXPECT_EQ(c.lineDrawing, glyph.lineDrawing);
    TerminalScreen screen;
    // The macron is sent as the single byte 0xAF, which a UTF-8 terminal would reject, so the
    // Latin sets need the Latin-1 encoding.
    screen.encoding =
        c.charset == TerminalCharset::Ascii ? TerminalEncoding::Utf8 : TerminalEncoding::Latin1;
    FeedTerminal(screen, glyph.lineDrawing ? "\x1b(0" : "\x1b(B");
    FeedTerminal(screen, std::string(glyph.bytes, glyph.length));
    EXPECT_EQ(c.shown, CellAt(screen, 1, 1).codePoint);
  }
}

}  // namespace
