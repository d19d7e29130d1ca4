#include "screen/uncrunch.h"

namespace {

constexpr uint8_t BlankChar = 32;
constexpr int RowBytes = 160;
constexpr uint8_t BlinkBit = 0x80;

// Codes below 32; everything from 32 up is a character.
constexpr uint8_t LastForegroundCode = 15;
constexpr uint8_t FirstBackgroundCode = 16;
constexpr uint8_t LastBackgroundCode = 23;
constexpr uint8_t NextRowCode = 24;
constexpr uint8_t BlankRunCode = 25;
constexpr uint8_t CharRunCode = 26;
constexpr uint8_t BlinkCode = 27;
constexpr uint8_t FirstCharacter = 32;

// Writes count cells of c from out and gives the position after them.
uint8_t* WriteRun(uint8_t* out, int count, uint8_t c, uint8_t attribute) {
  for (int i = 0; i < count; ++i) {
    *out++ = c;
    *out++ = attribute;
  }
  return out;
}

}  // namespace

void Uncrunch(const uint8_t* source, uint8_t* destination, uint16_t length) {
  const uint8_t* in = source;
  const uint8_t* const end = source + length;
  uint8_t* out = destination;
  uint8_t* rowStart = destination;
  uint8_t attribute = 0;
  while (in < end) {
    const uint8_t code = *in++;
    if (code >= FirstCharacter) {
      out = WriteRun(out, 1, code, attribute);
    } else if (code <= LastForegroundCode) {
      attribute = static_cast<uint8_t>((attribute & 0xF0) | code);
    } else if (code <= LastBackgroundCode) {
      attribute = static_cast<uint8_t>((attribute & 0x8F) | ((code - FirstBackgroundCode) << 4));
    } else if (code == NextRowCode) {
      // From the row start, not from the output position: a row that ran past
      // column 80 still moves on to the next image row.
      rowStart += RowBytes;
      out = rowStart;
    } else if (code == BlankRunCode) {
      if (end - in < 1) return;
      out = WriteRun(out, *in++ + 1, BlankChar, attribute);
    } else if (code == CharRunCode) {
      if (end - in < 2) return;
      const int count = *in++ + 1;
      out = WriteRun(out, count, *in++, attribute);
    } else if (code == BlinkCode) {
      attribute ^= BlinkBit;
    }
    // Codes 28 to 31 are consumed and do nothing.
  }
}
