/*
 * Checks Uncrunch, which expands a compact byte image into pairs of character and attribute.
 * Decode runs it into an area filled with a marker, and the tests then check the cells written and
 * that the rest still holds the marker. As the cases show, codes 0 to 15 set the foreground, 16 to
 * 23 the background, 24 goes to the next row, 25 and 26 start runs, 27 switches blinking and 28 to
 * 31 do nothing. The attribute and the position carry on from code to code.
 */
#include "screen/uncrunch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int RowBytes = 160;
// 25 rows of 160 bytes, two for each cell.
constexpr int AreaBytes = 4000;
constexpr uint8_t Untouched = 0xEE;

struct Cell {
  uint8_t c;
  uint8_t attribute;
};

// Decodes from an exactly-sized heap copy, so AddressSanitizer reports any
// read past the image's end, into an area prefilled with a marker byte.
std::vector<uint8_t> Decode(const std::vector<uint8_t>& image) {
  std::vector<uint8_t> area(AreaBytes, Untouched);
  std::unique_ptr<uint8_t[]> copy(new uint8_t[image.size()]);
  // An empty vector may give a null pointer, which memcpy must not be handed even for a length of
  // zero.
  if (!image.empty()) std::memcpy(copy.get(), image.data(), image.size());
  Uncrunch(copy.get(), area.data(), static_cast<uint16_t>(image.size()));
  return area;
}

Cell CellAt(const std::vector<uint8_t>& area, int column, int row) {
  const int offset = (row - 1) * RowBytes + (column - 1) * 2;
  return {area[offset], area[offset + 1]};
}

void ExpectCell(const std::vector<uint8_t>& area, int column, int row, uint8_t c,
                uint8_t attribute) {
  SCOPED_TRACE("column " + std::to_string(column) + ", row " + std::to_string(row));
  const Cell cell = CellAt(area, column, row);
  EXPECT_EQ(c, cell.c);
  EXPECT_EQ(attribute, cell.attribute);
}

// True when every byte from offset `from` up to `to` (excluded) is the marker.
bool UntouchedBetween(const std::vector<uint8_t>& area, int from, int to) {
  for (int i = from; i < to; ++i) {
    if (area[i] != Untouched) return false;
  }
  return true;
}

bool UntouchedFrom(const std::vector<uint8_t>& area, int from) {
  return UntouchedBetween(area, from, AreaBytes);
}

TEST(Uncrunch, EmptyImageWritesNothing) {
  EXPECT_TRUE(UntouchedFrom(Decode({}), 0));
}

TEST(Uncrunch, ColoursRowChangeRunAndBlink) {
  // 4 and 17 make the attribute 4 + 16 = 20 for "Hi". 24 starts row 2, where 26, 2, 205 writes
  // three cells, and 27 adds 128, so the '!' has 148.
  const auto area = Decode({4, 17, 72, 105, 24, 26, 2, 205, 27, 33});
  ExpectCell(area, 1, 1, 'H', 20);
  ExpectCell(area, 2, 1, 'i', 20);
  EXPECT_EQ(Untouched, CellAt(area, 3, 1).c);
  for (int column = 1; column <= 3; ++column) ExpectCell(area, column, 2, 205, 20);
  ExpectCell(area, 4, 2, '!', 148);
  EXPECT_TRUE(UntouchedFrom(area, RowBytes + 4 * 2));
}

// The count byte is one less than the number of cells, so 0 gives one cell and 255 gives 256. The
// long runs also cross row ends without a break.
TEST(Uncrunch, RunsWriteCountPlusOneCells) {
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    int cells;
    uint8_t c;
  };
  const Case cases[] = {
      {"one blank", {3, 25, 0}, 1, ' '},
      {"256 blanks", {3, 25, 255}, 256, ' '},
      {"one character", {3, 26, 0, 'x'}, 1, 'x'},
      {"256 characters", {3, 26, 255, 'x'}, 256, 'x'},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const auto area = Decode(test.image);
    for (int i = 0; i < test.cells; ++i) {
      ASSERT_EQ(test.c, area[2 * i]) << "cell " << i;
      ASSERT_EQ(3, area[2 * i + 1]) << "cell " << i;
    }
    EXPECT_TRUE(UntouchedFrom(area, 2 * test.cells));
  }
}

TEST(Uncrunch, NextRowCountsFromRowStartAfterLongRow) {
  // 90 cells run over into row 2; code 24 still goes to row 2, column 1,
  // and the second 24 to row 3.
  const auto area = Decode({7, 26, 89, 'A', 24, 'B', 24, 'C'});
  ExpectCell(area, 80, 1, 'A', 7);
  ExpectCell(area, 1, 2, 'B', 7);
  for (int column = 2; column <= 10; ++column) ExpectCell(area, column, 2, 'A', 7);
  EXPECT_EQ(Untouched, CellAt(area, 11, 2).c);
  ExpectCell(area, 1, 3, 'C', 7);
  EXPECT_TRUE(UntouchedFrom(area, 2 * RowBytes + 2));
}

TEST(Uncrunch, SkippedCellsKeepTheirContent) {
  const auto area = Decode({'a', 24, 24, 'b'});
  ExpectCell(area, 1, 1, 'a', 0);
  // The first cell ends at byte 2 and row 3 starts at byte 320; nothing between them may be
  // cleared.
  EXPECT_TRUE(UntouchedBetween(area, 2, 2 * RowBytes));
  ExpectCell(area, 1, 3, 'b', 0);
}

TEST(Uncrunch, RunCharacterBelow32IsACharacter) {
  // The byte after a run's count is taken as it is: 24 is written twice and does not change the
  // row, and 27 does not switch blinking, as the attribute 0 of the 'z' shows.
  const auto area = Decode({26, 0, 1, 26, 1, 24, 26, 0, 27, 'z'});
  ExpectCell(area, 1, 1, 1, 0);
  ExpectCell(area, 2, 1, 24, 0);
  ExpectCell(area, 3, 1, 24, 0);
  ExpectCell(area, 4, 1, 27, 0);
  ExpectCell(area, 5, 1, 'z', 0);
  EXPECT_TRUE(UntouchedFrom(area, 5 * 2));
}

TEST(Uncrunch, CodesFrom28To31ChangeNothing) {
  const auto area = Decode({12, 28, 29, 30, 31, 'q'});
  // The 'q' lands in the first cell with attribute 12, so the four codes took no cell and left the
  // colour alone.
  ExpectCell(area, 1, 1, 'q', 12);
  EXPECT_TRUE(UntouchedFrom(area, 2));
}

TEST(Uncrunch, AttributeCodes) {
  struct Case {
    const char* name;
    std::vector<uint8_t> codes;
    int row;
    uint8_t attribute;
  };
  // Each code replaces only its own part of the attribute. 27, 18, 5 gives 128 + 32 + 5, in
  // whatever order the parts are set, and a second 27 takes the 128 away again.
  const Case cases[] = {
      {"starts black on black", {}, 1, 0},
      {"foreground keeps background", {17, 14}, 1, 30},
      {"background keeps foreground", {14, 17}, 1, 30},
      {"background 7", {23}, 1, 112},
      {"blink", {27}, 1, 128},
      {"blink twice restores", {9, 27, 27}, 1, 9},
      {"background keeps blink", {27, 18, 5}, 1, 128 + 32 + 5},
      {"foreground keeps blink", {27, 15}, 1, 143},
      {"carried over a row change", {12, 19, 24}, 2, 60},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<uint8_t> image = test.codes;
    // Codes alone write no cell, so a character is added to make the attribute visible.
    image.push_back('*');
    ExpectCell(Decode(image), 1, test.row, '*', test.attribute);
  }
}

TEST(Uncrunch, ImageCutInsideRunOperandsStopsThere) {
  // The images end before the count, before the count and character, and between the two. No part
  // of the unfinished run may be written, and the exactly sized copy exposes a read beyond the
  // end.
  const std::vector<uint8_t> images[] = {{'a', 25}, {'a', 26}, {'a', 26, 4}};
  for (const auto& image : images) {
    SCOPED_TRACE("length " + std::to_string(image.size()));
    const auto area = Decode(image);
    ExpectCell(area, 1, 1, 'a', 0);
    EXPECT_TRUE(UntouchedFrom(area, 2));
  }
}

}  // namespace
