/*
 * Builds byte strings of exactly the asked size, whose content depends on that size alone. ProseOf
 * and PictureOf each begin with a fixed seed of their own and hand it to Step, so no state passes
 * from one call to another. ProseOf and SheetOf append until there is enough and cut the excess,
 * while PictureOf starts from a zeroed page and draws into it.
 */
#include "sample_data.h"

#include <cstdint>

namespace {

uint32_t Step(uint32_t& seed) {
  seed = seed * 1103515245u + 12345u;
  // The upper half is returned because the low bits of such a generator repeat after few steps.
  return seed >> 16;
}

}  // namespace

std::string ProseOf(size_t size) {
  static const char* const words[] = {"the", "installer", "reads",  "its",   "own", "file,",
                                      "and", "every",     "record", "goes",  "to",  "disk.",
                                      "a",   "user",      "was",    "tired", "of",  "waiting\n"};
  constexpr uint32_t WordCount = sizeof words / sizeof words[0];
  std::string text;
  for (uint32_t seed = 7; text.size() < size;) {
    text += words[Step(seed) % WordCount];
    text += ' ';
  }
  return text.substr(0, size);
}

std::string SheetOf(size_t size) {
  std::string sheet;
  for (uint32_t row = 0; sheet.size() < size; ++row) {
    // The length is given because the record contains a zero byte, where a plain literal would
    // end.
    sheet += std::string("\x03\x02\x0e\x00", 4);
    sheet += static_cast<char>(row & 0xFF);
    sheet += static_cast<char>(row >> 8);
    sheet += std::string(6 + row % 11, '\0');
    sheet += static_cast<char>(row * 37 % 251);
  }
  return sheet.substr(0, size);
}

std::string PictureOf(size_t size) {
  constexpr size_t RowBytes = 216;  // 1728 pixels
  std::string page(size, '\0');
  uint32_t seed = 3;
  size_t strokeAt = 40, strokeLength = 0;
  for (size_t row = 0; row * RowBytes < size; ++row) {
    if (strokeLength == 0 && Step(seed) % 4 == 0) {
      strokeAt = Step(seed) % (RowBytes - 8);
      strokeLength = 4 + Step(seed) % 40;
    }
    if (strokeLength == 0) continue;
    --strokeLength;
    strokeAt = (strokeAt + Step(seed) % 3 + RowBytes - 1) % (RowBytes - 8);
    for (size_t i = 0; i < 1 + Step(seed) % 6; ++i) {
      const size_t at = row * RowBytes + strokeAt + i;
      // The last row may be cut short by size.
      if (at < size) page[at] = static_cast<char>(Step(seed) % 4 == 0 ? 0xFF : 0x3C);
    }
  }
  return page;
}
