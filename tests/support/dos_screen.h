// The 80x25 text screen of an emulated PC read back from a screenshot: each
// cell's pixel block matched against the glyphs and colours of a table
// calibrated from a screenshot of all 256 characters.
//
// Some cells cannot be told apart by their pixels: characters 0, 32 and 255
// are all blank, a few glyphs are each other's inverse (the upper and the
// lower half block), and a cell whose foreground equals its background shows
// no glyph. Every cell is therefore kept in one canonical form, the same for
// a decoded cell and for a cell whose bytes are known (CanonicalCell): cells
// that look alike compare equal. Blink is not seen in one picture; decoded
// cells never blink.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int DosColumns = 80;
constexpr int DosRows = 25;
constexpr int DosGlyphHeight = 16;
constexpr int DosGlyphWidthMax = 9;

// A screenshot: 0xRRGGBB pixels, rows top to bottom.
struct DosFrame {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

// Reads the XWD file that Xvfb keeps its screen in (-fbdir): 24 or 32 bits
// per pixel, either byte order. False, with *error set, on anything else.
bool ReadXwdFrame(const std::string& path, DosFrame* frame, std::string* error);

struct DosGlyphs {
  int cellWidth = 8;                        // 8, or 9 on a VGA-only machine
  uint32_t palette[16] = {};                // the 16 text colours as shown
  uint16_t rows[256][DosGlyphHeight] = {};  // bit x: column x is foreground
};

// A cell as it looks. code is the lowest character with this glyph; a blank
// cell (no foreground pixel) has code 32 and fg == bg == its colour. code -1:
// the pixels match no glyph in two palette colours.
struct DosCell {
  int code = 32;
  int fg = 0;
  int bg = 0;
};

bool operator==(const DosCell& a, const DosCell& b);
inline bool operator!=(const DosCell& a, const DosCell& b) {
  return !(a == b);
}

struct DosScreen {
  DosCell cells[DosRows][DosColumns];
  // Where the blinking cursor was seen, 1-based; 0 when it was not.
  int cursorColumn = 0;
  int cursorRow = 0;
};

// The cell that a character byte and an attribute byte show (blink ignored).
DosCell CanonicalCell(const DosGlyphs& glyphs, uint8_t code, uint8_t attribute);

// The cell at column, row (0-based) of a frame whose size is 80x25 cells.
DosCell DecodeCell(const DosGlyphs& glyphs, const DosFrame& frame, int column, int row);
DosScreen DecodeScreen(const DosGlyphs& glyphs, const DosFrame& frame);
// Frames 80 cells wide and 25 cells of 16 rows high.
bool FrameFitsCells(const DosFrame& frame, int cellWidth);

// The calibration screen (dos_programs.h) as a table. False, with *error
// set, when the frame does not show it: wrong size, colours not distinct.
bool CalibrateGlyphs(const DosFrame& frame, DosGlyphs* glyphs, std::string* error);
bool SaveGlyphs(const std::string& path, const DosGlyphs& glyphs);
bool LoadGlyphs(const std::string& path, DosGlyphs* glyphs);

// What a row shows as code page 437 bytes (blank cells as spaces, unknown
// ones as '?'), and the whole screen for a failure message (in UTF-8).
std::string DosRowText(const DosScreen& screen, int row);  // row 1-based
bool DosScreenContains(const DosScreen& screen, const std::string& text);
std::string DumpDosScreen(const DosScreen& screen);
// How many cells decoded to no glyph.
int UnknownCells(const DosScreen& screen);
