#include "screen/banner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/uncrunch.h"

namespace {

constexpr int Columns = 80;
constexpr int Rows = 25;

struct Cell {
  uint8_t c = 0;
  uint8_t attribute = 0;
};

using Grid = std::vector<std::vector<Cell>>;  // [row - 1][column - 1]

void Put(Grid& grid, int column, int row, const std::string& text, uint8_t attribute) {
  for (size_t i = 0; i < text.size(); ++i) {
    grid[row - 1][column - 1 + i] = {static_cast<uint8_t>(text[i]), attribute};
  }
}

// The banner as it should decode: every cell the image writes, blanks
// included, and zeros elsewhere.
Grid ExpectedBanner() {
  Grid grid(Rows, std::vector<Cell>(Columns));
  Put(grid, 1, 1, std::string(28, ' '), 14);
  Put(grid, 29, 1, "Orvane ", 9);
  Put(grid, 36, 1, "Tessik ", 10);
  Put(grid, 43, 1, "Softworks", 12);
  Put(grid, 1, 2, std::string(27, ' '), 12);
  Put(grid, 28, 2, std::string(25, '\xDF'), 11);
  Put(grid, 1, 3, std::string(31, ' '), 11);
  Put(grid, 32, 3, "Product Installer", 14);
  Put(grid, 1, 5, "  ", 14);
  Put(grid, 3, 5, "Please Visit:  ", 15);
  Put(grid, 18, 5, "http://www.orvane-tessik.example ", 13);
  Put(grid, 51, 5, "for updates and product news", 15);
  return grid;
}

// Title, underline and "Product Installer" centred on column 40; the address
// line ends at column 78; rows 4 and 6 to 25 stay zero.
TEST(BannerImage, DecodesToCentredTitleAndAddressLine) {
  ASSERT_EQ(143, BannerImageLength);
  std::vector<uint8_t> area(4000, 0);
  Uncrunch(BannerImage, area.data(), BannerImageLength);
  const Grid expected = ExpectedBanner();
  for (int row = 1; row <= Rows; ++row) {
    for (int column = 1; column <= Columns; ++column) {
      const Cell& want = expected[row - 1][column - 1];
      const int offset = (row - 1) * 160 + (column - 1) * 2;
      SCOPED_TRACE("column " + std::to_string(column) + ", row " + std::to_string(row));
      ASSERT_EQ(want.c, area[offset]);
      ASSERT_EQ(want.attribute, area[offset + 1]);
    }
  }
}

}  // namespace
