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

// Runs of one background colour, black left to the picture's ground.
void AppendBackgrounds(std::string& out, const TerminalScreen& screen, int row) {
  const TerminalCell* cells = screen.cells[row];
  for (int column = 0; column < TerminalColumns;) {
    int end = column + 1;
    while (end < TerminalColumns && cells[end].bg == cells[column].bg) ++end;
    if (cells[column].bg != 0) {
      out += Format("<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"",
                    column * CellWidth, row * CellHeight, (end - column) * CellWidth, CellHeight);
      out += Palette[cells[column].bg & 15];
      out += "\"/>\n";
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

// Runs of text in one foreground colour, stretched to their cells exactly.
void AppendGlyphs(std::string& out, const TerminalScreen& screen, int row) {
  const TerminalCell* cells = screen.cells[row];
  for (int column = 0; column < TerminalColumns;) {
    const TerminalCell& cell = cells[column];
    if (const BlockShape* block = BlockOf(cell.codePoint)) {
      AppendBlock(out, *block, cell, column, row);
      ++column;
      continue;
    }
    if (IsBlank(cell)) {
      ++column;
      continue;
    }
    int end = column + 1;
    int lastGlyph = column;
    while (end < TerminalColumns && !BlockOf(cells[end].codePoint) &&
           (IsBlank(cells[end]) || cells[end].fg == cell.fg)) {
      if (!IsBlank(cells[end])) lastGlyph = end;
      ++end;
    }
    end = lastGlyph + 1;
    out += Format("<text x=\"%d\" y=\"%d\" textLength=\"%d\" fill=\"", column * CellWidth,
                  row * CellHeight + Baseline, (end - column) * CellWidth);
    out += Palette[cell.fg & 15];
    out += "\">";
    for (int i = column; i < end; ++i) AppendEscaped(out, cells[i].codePoint);
    out += "</text>\n";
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
