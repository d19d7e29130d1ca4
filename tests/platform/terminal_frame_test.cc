#include "platform/terminal_frame.h"

#include <gtest/gtest.h>

#include <string>

#include "support/terminal_emulator.h"

namespace {

std::string Sgr(uint8_t attribute) {
  char out[SgrMax];
  return std::string(out, AttributeSgr(attribute, out));
}

TEST(AttributeSgr, PcColourOrderBecomesAnsiOrder) {
  // PC: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 grey.
  const char* foreground[16] = {"30", "34", "32", "36", "31", "35", "33", "37",
                                "90", "94", "92", "96", "91", "95", "93", "97"};
  const char* background[8] = {"40", "44", "42", "46", "41", "45", "43", "47"};
  for (int fg = 0; fg < 16; ++fg) {
    for (int bg = 0; bg < 8; ++bg) {
      SCOPED_TRACE(testing::Message() << "fg " << fg << " bg " << bg);
      uint8_t attribute = static_cast<uint8_t>(fg + 16 * bg);
      EXPECT_EQ(std::string("\x1b[0;") + foreground[fg] + ";" + background[bg] + "m",
                Sgr(attribute));
      EXPECT_EQ(std::string("\x1b[0;5;") + foreground[fg] + ";" + background[bg] + "m",
                Sgr(attribute | 0x80));
    }
  }
}

TEST(AttributeSgr, LongestFormFitsItsBound) {
  EXPECT_EQ(static_cast<size_t>(SgrMax), Sgr(0xFF).size());
}

// A screen whose every cell differs from its neighbours in glyph and colour.
void FillBusyScreen(uint8_t* memory) {
  for (int i = 0; i < ScreenRows * ScreenColumns; ++i) {
    memory[2 * i] = static_cast<uint8_t>(i * 7 + 1);
    memory[2 * i + 1] = static_cast<uint8_t>(i * 13);
  }
}

struct RenderedScreen {
  TerminalScreen screen;
  ShownFrame shown;
  std::string sent;
};

void Render(const uint8_t* memory, FrameCursor cursor, TerminalSize size, RenderedScreen& r) {
  static char out[FrameBytesMax];
  int n = RenderFrame(memory, cursor, size, r.shown, out);
  ASSERT_GE(FrameBytesMax, n);
  r.sent.assign(out, n);
  FeedTerminal(r.screen, r.sent);
}

void ExpectScreenShows(const uint8_t* memory, const TerminalScreen& screen) {
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      int offset = (row - 1) * ScreenRowBytes + (column - 1) * 2;
      CellView cell = CellAt(screen, column, row);
      int code = memory[offset] == 0 ? ' ' : memory[offset];
      ASSERT_EQ(code, cell.code) << "column " << column << " row " << row;
      ASSERT_EQ(memory[offset + 1], cell.attribute) << "column " << column << " row " << row;
    }
  }
}

TEST(RenderFrame, FirstFrameDrawsEveryCellWithItsGlyphAndColours) {
  static uint8_t memory[ScreenBytes];
  FillBusyScreen(memory);
  RenderedScreen r;
  FeedTerminal(r.screen, "stale text from before");
  Render(memory, {5, 3, false}, TerminalSize{}, r);
  ExpectScreenShows(memory, r.screen);
  EXPECT_EQ(6, r.screen.cursorColumn);
  EXPECT_EQ(4, r.screen.cursorRow);
  EXPECT_TRUE(r.screen.cursorVisible);
  EXPECT_FALSE(r.screen.alternateScreenUsed);
}

TEST(RenderFrame, LaterFramesSendOnlyTheChanges) {
  static uint8_t memory[ScreenBytes];
  FillBusyScreen(memory);
  RenderedScreen r;
  Render(memory, {0, 0, false}, TerminalSize{}, r);
  Render(memory, {0, 0, false}, TerminalSize{}, r);
  EXPECT_EQ("", r.sent);

  // Two neighbouring cells in one colour: one move, one colour change.
  uint8_t* cell = memory + 10 * ScreenRowBytes + 20 * 2;
  cell[0] = 'A';
  cell[1] = 0x1E;
  cell[2] = 'B';
  cell[3] = 0x1E;
  Render(memory, {0, 0, false}, TerminalSize{}, r);
  EXPECT_EQ("\x1b[?25l\x1b[11;21H\x1b[0;93;44mAB\x1b[1;1H\x1b[?25h", r.sent);
  ExpectScreenShows(memory, r.screen);

  // The cursor alone moves: no cell is sent.
  Render(memory, {79, 24, false}, TerminalSize{}, r);
  EXPECT_EQ("\x1b[25;80H", r.sent);
}

TEST(RenderFrame, HiddenCursorStaysHidden) {
  static uint8_t memory[ScreenBytes];
  FillBusyScreen(memory);
  RenderedScreen r;
  Render(memory, {3, 3, true}, TerminalSize{}, r);
  EXPECT_FALSE(r.screen.cursorVisible);
  memory[0] = 'Z';
  Render(memory, {3, 3, true}, TerminalSize{}, r);
  EXPECT_EQ(std::string::npos, r.sent.find("\x1b[?25h"));
  EXPECT_FALSE(r.screen.cursorVisible);
  Render(memory, {3, 3, false}, TerminalSize{}, r);
  EXPECT_TRUE(r.screen.cursorVisible);
}

TEST(RenderFrame, SmallTerminalGetsWhatFits) {
  static uint8_t memory[ScreenBytes];
  FillBusyScreen(memory);
  RenderedScreen r;
  Render(memory, {70, 20, false}, TerminalSize{10, 40}, r);
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      int offset = (row - 1) * ScreenRowBytes + (column - 1) * 2;
      CellView cell = CellAt(r.screen, column, row);
      SCOPED_TRACE(testing::Message() << "column " << column << " row " << row);
      if (row <= 10 && column <= 40) {
        ASSERT_EQ(memory[offset] == 0 ? ' ' : memory[offset], cell.code);
      } else {
        ASSERT_EQ(' ', cell.code);
      }
    }
  }
  // The cursor lies outside the terminal: not shown.
  EXPECT_FALSE(r.screen.cursorVisible);
}

TEST(RenderFrame, InvalidatedFrameRedrawsEverything) {
  static uint8_t memory[ScreenBytes];
  FillBusyScreen(memory);
  RenderedScreen r;
  Render(memory, {0, 0, false}, TerminalSize{}, r);
  size_t firstFrame = r.sent.size();
  r.shown.valid = false;
  r.screen = TerminalScreen{};
  Render(memory, {0, 0, false}, TerminalSize{}, r);
  EXPECT_EQ(firstFrame, r.sent.size());
  ExpectScreenShows(memory, r.screen);
}

TEST(RenderFrame, WorstCaseFrameFitsTheBuffer) {
  // Every other cell changes to a three-byte glyph in a new colour, so each
  // needs its own move and colour.
  static uint8_t memory[ScreenBytes];
  FillBusyScreen(memory);
  RenderedScreen r;
  Render(memory, {0, 0, false}, TerminalSize{}, r);
  for (int i = 0; i < ScreenRows * ScreenColumns; i += 2) {
    memory[2 * i] = 219;
    memory[2 * i + 1] = static_cast<uint8_t>(0x80 | (i & 0x7F) | 0x08);
  }
  Render(memory, {0, 0, false}, TerminalSize{}, r);
  EXPECT_LT(r.sent.size(), static_cast<size_t>(FrameBytesMax));
  ExpectScreenShows(memory, r.screen);
}

TEST(RenderStopSequence, PromptComesOnTheRowAfterTheLastTextRow) {
  struct Case {
    int textRows;
    TerminalSize size;
    const char* move;
  } cases[] = {
      // The closing screen's three lines: the prompt on row 4, nothing scrolls.
      {3, {25, 80}, "\x1b[4;1H"},
      {3, {24, 80}, "\x1b[4;1H"},
      {25, {26, 80}, "\x1b[26;1H"},
      {25, {43, 132}, "\x1b[26;1H"},
      {0, {25, 80}, "\x1b[1;1H"},
      // A picture down to the terminal's last row: a line end scrolls it.
      {25, {25, 80}, "\x1b[25;1H\r\n"},
      {24, {24, 80}, "\x1b[24;1H\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.textRows << " rows of text on " << c.size.columns << "x" << c.size.rows);
    char out[StopSequenceMax];
    EXPECT_EQ(std::string("\x1b[0m\x1b(B") + c.move + "\x1b[?25h",
              std::string(out, RenderStopSequence(c.textRows, c.size, out)));
  }
  char out[StopSequenceMax + 1];
  EXPECT_GE(StopSequenceMax, RenderStopSequence(65535, {65535, 65535}, out));
}

}  // namespace
