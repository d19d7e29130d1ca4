#include "platform/charset.h"

#include <cstring>

namespace {

// A stand-in from the DEC line-drawing set rather than a plain character.
constexpr uint8_t LineDrawing = 0x80;
constexpr uint8_t Dec(char c) {
  return static_cast<uint8_t>(c | LineDrawing);
}

// What stands for a glyph the terminal's set lacks, for the codes 0 to 31
// and 127 to 255 (32 to 126 are ASCII themselves). Boxes of every kind take
// the single-line pieces; shades, the degree sign, plus-minus, the
// comparisons, pi and the pound are in the line-drawing set too. Its scan
// lines 1 and 9 would be the closest to the half blocks, but few fonts have
// those glyphs and terminals draw empty boxes for them: the lower half block
// takes the underscore, the upper one the line-drawing set's middle line, or
// in the Latin sets the macron, which sits at the top as the block does.
constexpr uint8_t LowStandIn[32] = {
    ' ', 'o', 'o', '*', Dec('`'), '*', '*', Dec('~'),  // 00  ☺ ☻ ♥ ♦ ♣ ♠ •
    '#', 'o', '#', 'o', 'o',      'd', 'd', '*',       // 08 ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼
    '>', '<', '|', '!', 'P',      'S', '-', '|',       // 10 ► ◄ ↕ ‼ ¶ § ▬ ↨
    '^', 'v', '>', '<', Dec('m'), '-', '^', 'v',       // 18 ↑ ↓ → ← ∟ ↔ ▲ ▼
};
constexpr uint8_t HighStandIn[129] = {
    '^',  // 7F ⌂
    'C',      'u',      'e',      'a',
    'a',      'a',      'a',      'c',  // 80 Ç ü é â ä à å ç
    'e',      'e',      'e',      'i',
    'i',      'i',      'A',      'A',  // 88 ê ë è ï î ì Ä Å
    'E',      'a',      'A',      'o',
    'o',      'o',      'u',      'u',  // 90 É æ Æ ô ö ò û ù
    'y',      'O',      'U',      'c',
    Dec('}'), 'Y',      'P',      'f',  // 98 ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    'a',      'i',      'o',      'u',
    'n',      'N',      'a',      'o',  // A0 á í ó ú ñ Ñ ª º
    '?',      '-',      '-',      '%',
    '%',      '!',      '<',      '>',  // A8 ¿ ⌐ ¬ ½ ¼ ¡ « »
    Dec('a'), Dec('a'), '#',      Dec('x'),
    Dec('u'), Dec('u'), Dec('u'), Dec('k'),  // B0 ░ ▒ ▓ │ ┤ ╡ ╢ ╖
    Dec('k'), Dec('u'), Dec('x'), Dec('k'),
    Dec('j'), Dec('j'), Dec('j'), Dec('k'),  // B8 ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
    Dec('m'), Dec('v'), Dec('w'), Dec('t'),
    Dec('q'), Dec('n'), Dec('t'), Dec('t'),  // C0 └ ┴ ┬ ├ ─ ┼ ╞ ╟
    Dec('m'), Dec('l'), Dec('v'), Dec('w'),
    Dec('t'), Dec('q'), Dec('n'), Dec('v'),  // C8 ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
    Dec('v'), Dec('w'), Dec('w'), Dec('m'),
    Dec('m'), Dec('l'), Dec('l'), Dec('n'),  // D0 ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫
    Dec('n'), Dec('j'), Dec('l'), '#',
    '_',      '|',      '|',      Dec('q'),  // D8 ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
    'a',      'B',      'G',      Dec('{'),
    'E',      'o',      'u',      't',  // E0 α ß Γ π Σ σ µ τ
    'O',      'O',      'O',      'd',
    '8',      'o',      'e',      'n',  // E8 Φ Θ Ω δ ∞ φ ε ∩
    '=',      Dec('g'), Dec('z'), Dec('y'),
    '|',      '|',      '/',      '~',  // F0 ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈
    Dec('f'), Dec('~'), Dec('~'), 'v',
    'n',      '2',      '*',      ' ',  // F8 ° ∙ · √ ⁿ ² ■ nbsp
};

constexpr uint8_t UpperHalfBlock = 0xDF;
constexpr uint8_t LatinMacron = 0xAF;

uint8_t StandInOf(uint8_t code) {
  return code < 32 ? LowStandIn[code] : HighStandIn[code - 127];
}

// Whether a code point at U+00A0 or above has a place in the Latin set; it is
// then that byte.
bool InLatinSet(uint16_t unicode, TerminalCharset charset) {
  if (unicode < 0xA0 || unicode > 0xFF) return false;
  if (charset == TerminalCharset::Latin1) return true;
  if (charset != TerminalCharset::Latin9) return false;
  switch (unicode) {
    case 0xA4:  // ¤ ¦ ¨ ´ ¸ ¼ ½ ¾: the euro, letters with a caron, Œ œ Ÿ
    case 0xA6:
    case 0xA8:
    case 0xB4:
    case 0xB8:
    case 0xBC:
    case 0xBD:
    case 0xBE:
      return false;
    default:
      return true;
  }
}

const char* FirstNonEmpty(const char* a, const char* b, const char* c) {
  if (a != nullptr && *a != '\0') return a;
  if (b != nullptr && *b != '\0') return b;
  if (c != nullptr && *c != '\0') return c;
  return nullptr;
}

// The codeset of "language_TERRITORY.codeset@modifier", lower case, letters
// and digits only ("ISO-8859-1" and "iso88591" are one name), as the C
// library compares them. Empty when there is none or it is too long.
void NormalisedCodeset(const char* name, char* out, int capacity) {
  int n = 0;
  // Not strchr, which would bring a string function of its own into the stub.
  const char* dot = static_cast<const char*>(std::memchr(name, '.', std::strlen(name)));
  for (const char* p = dot == nullptr ? "" : dot + 1; *p != '\0' && *p != '@'; ++p) {
    char c = *p;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) continue;
    if (n == capacity - 1) {
      n = 0;
      break;
    }
    out[n++] = c;
  }
  out[n] = '\0';
}

}  // namespace

TerminalCharset CharsetOfLocale(const char* lcAll, const char* lcCtype, const char* lang) {
  const char* name = FirstNonEmpty(lcAll, lcCtype, lang);
  if (name == nullptr) return TerminalCharset::Ascii;
  char codeset[16];
  NormalisedCodeset(name, codeset, sizeof codeset);
  if (std::strcmp(codeset, "utf8") == 0) return TerminalCharset::Utf8;
  if (std::strcmp(codeset, "iso88591") == 0 || std::strcmp(codeset, "latin1") == 0) {
    return TerminalCharset::Latin1;
  }
  if (std::strcmp(codeset, "iso885915") == 0 || std::strcmp(codeset, "latin9") == 0) {
    return TerminalCharset::Latin9;
  }
  return TerminalCharset::Ascii;
}

TerminalGlyph GlyphOf(uint8_t code, TerminalCharset charset) {
  TerminalGlyph glyph{};
  if (charset == TerminalCharset::Utf8) {
    glyph.length = static_cast<uint8_t>(Cp437ToUtf8(code, glyph.bytes));
    return glyph;
  }
  const uint16_t unicode = Cp437ToUnicode(code);
  glyph.length = 1;
  if (unicode < 0x80 || InLatinSet(unicode, charset)) {
    glyph.bytes[0] = static_cast<char>(unicode);
    return glyph;
  }
  if (code == UpperHalfBlock && charset != TerminalCharset::Ascii) {
    glyph.bytes[0] = static_cast<char>(LatinMacron);
    return glyph;
  }
  const uint8_t standIn = StandInOf(code);
  glyph.bytes[0] = static_cast<char>(standIn & ~LineDrawing);
  glyph.lineDrawing = (standIn & LineDrawing) != 0;
  return glyph;
}
