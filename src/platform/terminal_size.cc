#include "platform/terminal_size.h"

#include "text/text_helpers.h"

namespace {

bool BlankCell(const uint8_t* cell) {
  bool blankGlyph = cell[0] == ' ' || cell[0] == 0 || cell[0] == 255;
  return blankGlyph && (cell[1] & 0x70) == 0;
}

// 1-based.
int MessageTop(TerminalSize size) {
  return size.rows > TooSmallMessageLines ? (size.rows - TooSmallMessageLines) / 2 + 1 : 1;
}

ShortText SizeText(int columns, int rows) {
  return ConcatText(ConcatText(LongToText(columns), CharText('x')), LongToText(rows));
}

ShortText Sentence(const char* start, const ShortText& size) {
  return ConcatText(ConcatText(TextOf(start), size), CharText('.'));
}

}  // namespace

bool TerminalTooSmall(TerminalSize size) {
  return size.columns < MinimumColumns || size.rows < MinimumRows;
}

int VisibleRows(TerminalSize size) {
  return size.rows < ScreenRows ? size.rows : ScreenRows;
}

int VisibleColumns(TerminalSize size) {
  return size.columns < ScreenColumns ? size.columns : ScreenColumns;
}

int LayOutTooSmallMessage(TerminalSize size, MessageLine (&lines)[TooSmallMessageLines]) {
  const ShortText texts[TooSmallMessageLines] = {
      Sentence("This terminal is ", SizeText(size.columns, size.rows)),
      Sentence("The installer needs at least ", SizeText(MinimumColumns, MinimumRows)),
      TextOf("Make it larger, or press Escape to quit."),
  };
  int count = 0;
  for (int row = MessageTop(size); count < TooSmallMessageLines && row <= size.rows; ++row) {
    MessageLine& line = lines[count];
    line.text = texts[count];
    if (line.text.length > size.columns) line.text.length = static_cast<uint8_t>(size.columns);
    line.column = (size.columns - line.text.length) / 2;
    line.row = row - 1;
    ++count;
  }
  return count;
}

int TooSmallMessageBottom(TerminalSize size) {
  int bottom = MessageTop(size) + TooSmallMessageLines - 1;
  return bottom < size.rows ? bottom : size.rows;
}

int TextRows(const uint8_t* cells, TerminalSize size) {
  for (int row = VisibleRows(size); row > 0; --row) {
    const uint8_t* line = cells + (row - 1) * ScreenRowBytes;
    for (int column = 0; column < VisibleColumns(size); ++column) {
      if (!BlankCell(line + 2 * column)) return row;
    }
  }
  return 0;
}

PromptPlace PromptPlaceAfter(int textRows, TerminalSize size) {
  if (textRows < size.rows) return PromptPlace{textRows, false};
  return PromptPlace{size.rows - 1, true};
}
