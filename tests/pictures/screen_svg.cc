#include "pictures/screen_svg.h"

#include <cstdio>

namespace {

constexpr int CellWidth = 9;  // the PC's 9x16 text cells: 720x400
constexpr int CellHeight = 16;
constexpr int FontSize = 14;
constexpr int Baseline = 12;  // from a cell's top

// The 16 text colours of a PC colour display.
constexpr const char* Palette[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

// A block element as a part of the cell, in halves of its width and height;
// the shades as the whole cell in the foreground at some opacity.
struct BlockShape {
  char32_t codePoint;
  int left, top, width, height;
  const char* opacity;
};

constexpr BlockShape Blocks[] = {
    {U'\u2588', 0, 0, 2, 2, "1"},   {U'\u2580', 0, 0, 2, 1, "1"},
    {U'\u2584', 0, 1, 2, 1, "1"},   {U'\u258c', 0, 0, 1, 2, "1"},
    {U'\u2590', 1, 0, 1, 2, "1"},   {U'\u2591', 0, 0, 2, 2, "0.25"},
    {U'\u2592', 0, 0, 2, 2, "0.5"}, {U'\u2593', 0, 0, 2, 2, "0.75"},
};

// A light box-drawing glyph by the arms it has from the cell's centre.
// Terminals draw these themselves, joined from cell to cell; a font's glyph
// is narrower than the cell and would leave gaps.
constexpr int ArmLeft = 1, ArmRight = 2, ArmUp = 4, ArmDown = 8;
struct BoxShape {
  char32_t codePoint;
  int arms;
};

constexpr BoxShape Boxes[] = {
    {U'\u2500', ArmLeft | ArmRight},
    {U'\u2502', ArmUp | ArmDown},
    {U'\u250c', ArmRight | ArmDown},
    {U'\u2510', ArmLeft | ArmDown},
    {U'\u2514', ArmRight | ArmUp},
    {U'\u2518', ArmLeft | ArmUp},
    {U'\u251c', ArmUp | ArmDown | ArmRight},
    {U'\u2524', ArmUp | ArmDown | ArmLeft},
    {U'\u252c', ArmLeft | ArmRight | ArmDown},
    {U'\u2534', ArmLeft | ArmRight | ArmUp},
    {U'\u253c', ArmLeft | ArmRight | ArmUp | ArmDown},
};
// Where a light line lies in a cell, and how thick it is.
constexpr int LineX = CellWidth / 2;
constexpr int LineY = CellHeight / 2 - 1;
constexpr int LineWidth = 1;

int ArmsOf(char32_t codePoint) {
  for (const BoxShape& b : Boxes) {
    if (b.codePoint == codePoint) return b.arms;
  }
  return 0;
}

const BlockShape* BlockOf(char32_t codePoint) {
  for (const BlockShape& b : Blocks) {
    if (b.codePoint == codePoint) return &b;
  }
  return nullptr;
}

template <typename... Numbers>
std::string Format(const char* format, Numbers... numbers) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, numbers...);
  return buffer;
}

void AppendEscaped(std::string& out, char32_t codePoint) {
  switch (codePoint) {
    case U'&':
      out += "&amp;";
      break;
    case U'<':
      out += "&lt;";
      break;
    case U'>':
      out += "&gt;";
      break;
    case U'\u00a0':
      out += ' ';
      break;
    default:
      out += Utf8Of(codePoint);
  }
}

bool IsBlank(const TerminalCell& cell) {
  return cell.codePoint == U' ' || cell.codePoint == 0 || cell.codePoint == U'\u00a0';
}

void AppendRect(std::string& out, int x, int y, int width, int height, int colour) {
  out += Format("<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"", x, y, width, height);
  out += Palette[colour & 15];
  out += "\"/>\n";
}

// Runs of one background colour, black left to the picture's ground.
void AppendBackgrounds(std::string& out, const TerminalScreen& screen, int row) {
  const TerminalCell* cells = screen.cells[row];
  for (int column = 0; column < TerminalColumns;) {
    int end = column + 1;
    while (end < TerminalColumns && cells[end].bg == cells[column].bg) ++end;
    if (cells[column].bg != 0) {
      AppendRect(out, column * CellWidth, row * CellHeight, (end - column) * CellWidth, CellHeight,
                 cells[column].bg);
    }
    column = end;
  }
}

// Where half h (0, 1 or 2) of a cell of `size` pixels ends; an odd size gives
// the first half the extra pixel.
int HalfEdge(int h, int size) {
  return h == 0 ? 0 : h == 1 ? (size + 1) / 2 : size;
}

void AppendBlock(std::string& out, const BlockShape& block, const TerminalCell& cell, int column,
                 int row) {
  const int left = HalfEdge(block.left, CellWidth);
  const int top = HalfEdge(block.top, CellHeight);
  out += Format("<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"",
                column * CellWidth + left, row * CellHeight + top,
                HalfEdge(block.left + block.width, CellWidth) - left,
                HalfEdge(block.top + block.height, CellHeight) - top);
  out += Palette[cell.fg & 15];
  if (block.opacity[1] != 0) {
    out += "\" fill-opacity=\"";
    out += block.opacity;
  }
  out += "\"/>\n";
}

// A box-drawing glyph's arms, from the cell's edges to its centre line; a
// horizontal line goes on through the cells after it of the same glyph and
// colour as one rectangle. Returns the cells drawn.
int AppendBox(std::string& out, const TerminalCell* cells, int column, int row) {
  const TerminalCell& cell = cells[column];
  const int arms = ArmsOf(cell.codePoint);
  const int x = column * CellWidth;
  const int y = row * CellHeight;
  int end = column + 1;
  if (arms == (ArmLeft | ArmRight)) {
    while (end < TerminalColumns && cells[end].codePoint == cell.codePoint &&
           cells[end].fg == cell.fg)
      ++end;
  }
  if (arms & (ArmLeft | ArmRight)) {
    const int left = (arms & ArmLeft) ? 0 : LineX;
    const int right = (arms & ArmRight) ? CellWidth : LineX + LineWidth;
    AppendRect(out, x + left, y + LineY, (end - column - 1) * CellWidth + right - left, LineWidth,
               cell.fg);
  }
  if (arms & (ArmUp | ArmDown)) {
    const int top = (arms & ArmUp) ? 0 : LineY;
    const int bottom = (arms & ArmDown) ? CellHeight : LineY + LineWidth;
    AppendRect(out, x + LineX, y + top, LineWidth, bottom - top, cell.fg);
  }
  return end - column;
}

// Runs of text in one foreground colour, each glyph placed at its own cell:
// a font's advance is not the cell's width, and not every renderer
// stretches a run to a given length (librsvg ignores textLength), so no
// glyph's place is left to the font.
void AppendGlyphs(std::string& out, const TerminalScreen& screen, int row) {
  const TerminalCell* cells = screen.cells[row];
  for (int column = 0; column < TerminalColumns;) {
    const TerminalCell& cell = cells[column];
    if (const BlockShape* block = BlockOf(cell.codePoint)) {
      AppendBlock(out, *block, cell, column, row);
      ++column;
      continue;
    }
    if (ArmsOf(cell.codePoint) != 0) {
      column += AppendBox(out, cells, column, row);
      continue;
    }
    if (IsBlank(cell)) {
      ++column;
      continue;
    }
    out += "<g fill=\"";
    out += Palette[cell.fg & 15];
    out += "\">";
    int end = column;
    for (; end < TerminalColumns && !BlockOf(cells[end].codePoint) &&
           ArmsOf(cells[end].codePoint) == 0 && (IsBlank(cells[end]) || cells[end].fg == cell.fg);
         ++end) {
      if (IsBlank(cells[end])) continue;
      out += Format("<text x=\"%d\" y=\"%d\">", end * CellWidth, row * CellHeight + Baseline);
      AppendEscaped(out, cells[end].codePoint);
      out += "</text>";
    }
    out += "</g>\n";
    column = end;
  }
}

}  // namespace

std::string ScreenToSvg(const TerminalScreen& screen) {
  const int width = TerminalColumns * CellWidth;
  const int height = TerminalRows * CellHeight;
  std::string out = Format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xml:space=\"preserve\" width=\"%d\" height=\"%d\" "
      "viewBox=\"0 0 %d %d\">\n",
      width, height, width, height);
  out += Format(
      "<style>text{font-family:'DejaVu Sans Mono',Consolas,'Courier New',monospace;"
      "font-size:%dpx;white-space:pre}</style>\n",
      FontSize);
  out += Format("<rect width=\"%d\" height=\"%d\" fill=\"#000000\"/>\n", width, height);
  for (int row = 0; row < TerminalRows; ++row) AppendBackgrounds(out, screen, row);
  for (int row = 0; row < TerminalRows; ++row) AppendGlyphs(out, screen, row);
  out += "</svg>\n";
  return out;
}
