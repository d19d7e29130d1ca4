/*
 * Turns a window dump of an 80x25 text screen back into characters and colours. ReadXwdFrame
 * brings the pixels into one colour format, CalibrateGlyphs learns the palette and the 256 glyphs
 * from the known calibration screen, and DecodeScreen matches later frames against them;
 * SaveGlyphs and LoadGlyphs keep the result in a file. Different characters and colours can give
 * the same pixels, so decoded cells and those from CanonicalCell both go through CellOfRows, which
 * settles on one form and lets plain equality mean "looks the same".
 */
#include "support/dos_screen.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/cp437.h"
#include "support/dos_programs.h"

namespace {

constexpr uint32_t XwdVersion = 7;
constexpr int XwdHeaderFields = 25;
constexpr int XwdColourBytes = 12;

// The header's fields that say where the pixels are and how they are stored.
enum XwdField {
  // The values are indexes of 32-bit fields: field n starts at byte 4 * n, so BitsPerPixel is at
  // byte 44.
  HeaderSize = 0,
  FileVersion = 1,
  PixmapWidth = 4,
  PixmapHeight = 5,
  ByteOrder = 7,
  BitsPerPixel = 11,
  BytesPerLine = 12,
  RedMask = 14,
  GreenMask = 15,
  BlueMask = 16,
  ColourCount = 19,
};

// Does not check the length; callers compare the file size first. The bytes 01 02 03 04 give
// 0x01020304 big-endian and 0x04030201 otherwise.
uint32_t Read32(const std::string& bytes, size_t at, bool bigEndian) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const uint32_t byte = static_cast<uint8_t>(bytes[at + i]);
    value |= bigEndian ? byte << (24 - 8 * i) : byte << (8 * i);
  }
  return value;
}

// The 8-bit value of the channel a mask selects.
uint32_t Channel(uint32_t pixel, uint32_t mask) {
  // An empty mask has no lowest bit to find, and the loop below would never end. With mask 0xFF00,
  // pixel 0x123456 is shifted by 8 and gives 0x34.
  if (mask == 0) return 0;
  while ((mask & 1) == 0) {
    mask >>= 1;
    pixel >>= 1;
  }
  return pixel & mask & 0xFF;
}

uint16_t FullRow(int cellWidth) {
  // One bit per pixel, bit 0 at the left: 0xFF for a width of 8, 0x1FF for 9.
  return static_cast<uint16_t>((1u << cellWidth) - 1);
}

bool IsEmpty(const uint16_t* rows) {
  for (int y = 0; y < DosGlyphHeight; ++y) {
    if (rows[y] != 0) return false;
  }
  return true;
}

bool IsFull(const uint16_t* rows, int cellWidth) {
  for (int y = 0; y < DosGlyphHeight; ++y) {
    if (rows[y] != FullRow(cellWidth)) return false;
  }
  return true;
}

// The lowest character drawn with these rows, or -1.
int LowestCodeOf(const DosGlyphs& glyphs, const uint16_t* rows) {
  for (int code = 0; code < 256; ++code) {
    bool same = true;
    for (int y = 0; y < DosGlyphHeight && same; ++y) same = glyphs.rows[code][y] == rows[y];
    if (same) return code;
  }
  return -1;
}

// A glyph in two colours, read either way round: as foreground fg on
// background bg, or inverted. The background is one of the first eight
// colours; of the readings that fit, the lowest character is the one kept.
DosCell CellOfRows(const DosGlyphs& glyphs, const uint16_t* rows, int fg, int bg) {
  // With a single visible colour the character can't be told, so such a cell becomes a blank with
  // both colours equal. A full block in colour 4 on 1 becomes {32, 4, 4}, the same as any blank on
  // 4.
  if (fg == bg || IsEmpty(rows)) return {32, bg, bg};
  if (IsFull(rows, glyphs.cellWidth)) return {32, fg, fg};
  DosCell best{-1, fg, bg};
  if (bg < 8) {
    const int code = LowestCodeOf(glyphs, rows);
    if (code >= 0) best = {code, fg, bg};
  }
  // The other reading swaps the colours and needs fg as a background, hence below 8. If glyphs 220
  // and 223 are exact complements, 220 in 4 on 1 and 223 in 1 on 4 are the same pixels, and both
  // end as {220, 4, 1}.
  if (fg < 8) {
    uint16_t inverse[DosGlyphHeight];
    for (int y = 0; y < DosGlyphHeight; ++y) {
      inverse[y] = static_cast<uint16_t>(~rows[y] & FullRow(glyphs.cellWidth));
    }
    const int code = LowestCodeOf(glyphs, inverse);
    if (code >= 0 && (best.code < 0 || code < best.code)) best = {code, bg, fg};
  }
  return best;
}

int PaletteIndex(const DosGlyphs& glyphs, uint32_t pixel) {
  for (int i = 0; i < 16; ++i) {
    if (glyphs.palette[i] == pixel) return i;
  }
  return -1;
}

uint32_t PixelAt(const DosFrame& frame, int x, int y) {
  return frame.pixels[static_cast<size_t>(y) * frame.width + x];
}

// For text output only: an unknown cell shows as a question mark and character 0 as a space.
char CharOfCode(int code) {
  if (code < 0) return '?';
  return code == 0 ? ' ' : static_cast<char>(code);
}

}  // namespace

bool operator==(const DosCell& a, const DosCell& b) {
  return a.code == b.code && a.fg == b.fg && a.bg == b.bg;
}

bool ReadXwdFrame(const std::string& path, DosFrame* frame, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < XwdHeaderFields * 4u) {
    *error = "no XWD header in " + path;
    return false;
  }
  // The version field reveals the header's byte order: a little-endian 7 read as big-endian is
  // 0x07000000. The check below then confirms the version in the order chosen.
  const bool bigEndian = Read32(bytes, 4 * FileVersion, true) == XwdVersion;
  auto field = [&](int index) { return Read32(bytes, 4 * index, bigEndian); };
  if (field(FileVersion) != XwdVersion || field(BitsPerPixel) != 32) {
    *error = "not a 32-bit XWD file: " + path;
    return false;
  }
  const uint32_t width = field(PixmapWidth);
  const uint32_t height = field(PixmapHeight);
  const uint32_t stride = field(BytesPerLine);
  // The pixels follow the header and the colour table. A header of 104 bytes with 256 colours puts
  // them at 104 + 3072 = 3176.
  const size_t start = field(HeaderSize) + static_cast<size_t>(field(ColourCount)) * XwdColourBytes;
  if (width == 0 || height == 0 || stride < width * 4 || bytes.size() < start + stride * height) {
    *error = "XWD pixels cut short in " + path;
    return false;
  }
  // The pixels have a byte order of their own, which need not be the header's.
  const bool pixelsBigEndian = field(ByteOrder) == 1;
  const uint32_t red = field(RedMask);
  const uint32_t green = field(GreenMask);
  const uint32_t blue = field(BlueMask);
  frame->width = static_cast<int>(width);
  frame->height = static_cast<int>(height);
  frame->pixels.resize(static_cast<size_t>(width) * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Rows are stride bytes apart, which can be more than width * 4 when they are padded.
      const uint32_t pixel = Read32(bytes, start + y * stride + x * 4, pixelsBigEndian);
      // Whatever the masks were, the result is 0xRRGGBB, so later code compares colours as plain
      // numbers.
      frame->pixels[y * width + x] =
          Channel(pixel, red) << 16 | Channel(pixel, green) << 8 | Channel(pixel, blue);
    }
  }
  return true;
}

DosCell CanonicalCell(const DosGlyphs& glyphs, uint8_t code, uint8_t attribute) {
  // Bit 7, the blink bit, is dropped: attributes 0x1F and 0x9F both give colour 15 on 1.
  return CellOfRows(glyphs, glyphs.rows[code], attribute & 0x0F, (attribute >> 4) & 0x07);
}

bool FrameFitsCells(const DosFrame& frame, int cellWidth) {
  return frame.width == DosColumns * cellWidth && frame.height == DosRows * DosGlyphHeight;
}

// Column and row count from 0 here. The frame must match the glyphs' cell width (FrameFitsCells),
// because PixelAt checks no bounds.
DosCell DecodeCell(const DosGlyphs& glyphs, const DosFrame& frame, int column, int row) {
  const int left = column * glyphs.cellWidth;
  const int top = row * DosGlyphHeight;
  // The top left pixel is taken as the background. If it belongs to the glyph, the rows come out
  // inverted, and CellOfRows finds the character through its second reading.
  const int first = PaletteIndex(glyphs, PixelAt(frame, left, top));
  if (first < 0) return {-1, 0, 0};
  int second = -1;
  uint16_t rows[DosGlyphHeight] = {};
  for (int y = 0; y < DosGlyphHeight; ++y) {
    for (int x = 0; x < glyphs.cellWidth; ++x) {
      const uint32_t pixel = PixelAt(frame, left + x, top + y);
      if (pixel == glyphs.palette[first]) continue;
      const int colour = PaletteIndex(glyphs, pixel);
      // A text cell has two colours at most; a third, or one outside the palette, makes the cell
      // unknown.
      if (colour < 0 || (second >= 0 && colour != second)) return {-1, first, 0};
      second = colour;
      rows[y] = static_cast<uint16_t>(rows[y] | 1u << x);
    }
  }
  if (second < 0) return {32, first, first};
  return CellOfRows(glyphs, rows, second, first);
}

DosScreen DecodeScreen(const DosGlyphs& glyphs, const DosFrame& frame) {
  DosScreen screen;
  for (int row = 0; row < DosRows; ++row) {
    for (int column = 0; column < DosColumns; ++column) {
      screen.cells[row][column] = DecodeCell(glyphs, frame, column, row);
    }
  }
  return screen;
}

// The palette is read first because the glyphs are told apart by its colours. After a failure
// *glyphs may be partly overwritten and must not be used.
bool CalibrateGlyphs(const DosFrame& frame, DosGlyphs* glyphs, std::string* error) {
  // The division drops a remainder, which FrameFitsCells then catches: a width of 645 gives 8, but
  // 80 * 8 is 640.
  const int cellWidth = frame.width / DosColumns;
  if ((cellWidth != 8 && cellWidth != DosGlyphWidthMax) || !FrameFitsCells(frame, cellWidth)) {
    *error = "a frame of " + std::to_string(frame.width) + "x" + std::to_string(frame.height) +
             " pixels is no 80x25 text screen";
    return false;
  }
  glyphs->cellWidth = cellWidth;
  // One pixel is enough for the colour cells, which are full blocks or blanks. Cell 256 is at
  // column 16 of row 3, both from 0.
  auto cellOrigin = [&](int cell) {
    return PixelAt(frame, cell % DosColumns * cellWidth, cell / DosColumns * DosGlyphHeight);
  };
  for (int colour = 0; colour < 16; ++colour) {
    glyphs->palette[colour] = cellOrigin(CalibrationColourCell + colour);
    // PaletteIndex returns the first match, so two equal colours could not be told apart when
    // decoding.
    for (int other = 0; other < colour; ++other) {
      if (glyphs->palette[other] == glyphs->palette[colour]) {
        *error = "colours " + std::to_string(other) + " and " + std::to_string(colour) +
                 " look the same";
        return false;
      }
    }
  }
  for (int colour = 0; colour < 8; ++colour) {
    // CellOfRows exchanges foreground and background, which is right only if a colour looks the
    // same in both roles.
    if (cellOrigin(CalibrationBackgroundCell + colour) != glyphs->palette[colour]) {
      *error =
          "background " + std::to_string(colour) + " is not foreground " + std::to_string(colour);
      return false;
    }
  }
  const uint32_t ink = glyphs->palette[CalibrationAttribute & 0x0F];
  const uint32_t paper = glyphs->palette[CalibrationAttribute >> 4];
  for (int code = 0; code < 256; ++code) {
    // The characters run on from row to row: character 200 is at column 40 of row 2, counted from
    // 0.
    const int left = code % DosColumns * cellWidth;
    const int top = code / DosColumns * DosGlyphHeight;
    for (int y = 0; y < DosGlyphHeight; ++y) {
      uint16_t bits = 0;
      for (int x = 0; x < cellWidth; ++x) {
        const uint32_t pixel = PixelAt(frame, left + x, top + y);
        if (pixel == ink) {
          bits = static_cast<uint16_t>(bits | 1u << x);
        } else if (pixel != paper) {
          *error = "character " + std::to_string(code) + " shows a third colour";
          return false;
        }
      }
      glyphs->rows[code][y] = bits;
    }
  }
  return true;
}

bool SaveGlyphs(const std::string& path, const DosGlyphs& glyphs) {
  const std::string partial = path + ".partial";
  FILE* out = std::fopen(partial.c_str(), "w");
  if (out == nullptr) return false;
  std::fprintf(out, "%d\n", glyphs.cellWidth);
  for (uint32_t colour : glyphs.palette) std::fprintf(out, "%06x\n", colour);
  for (const auto& rows : glyphs.rows) {
    // Three hex digits hold the up to 9 bits of a row. They are written without separators, so
    // LoadGlyphs has to read exactly three at a time.
    for (uint16_t bits : rows) std::fprintf(out, "%03x", bits);
    std::fprintf(out, "\n");
  }
  // Buffered output may fail only when it is flushed here, on a full disk for instance; then
  // nothing is renamed and path keeps its old content.
  const bool written = std::fclose(out) == 0;
  // Renamed into place, so that a test starting meanwhile never reads half.
  return written && std::rename(partial.c_str(), path.c_str()) == 0;
}

bool LoadGlyphs(const std::string& path, DosGlyphs* glyphs) {
  FILE* in = std::fopen(path.c_str(), "r");
  if (in == nullptr) return false;
  // Once ok is false the later reads are skipped and the remaining values become 0, but the file
  // is still closed.
  bool ok = std::fscanf(in, "%d", &glyphs->cellWidth) == 1 &&
            (glyphs->cellWidth == 8 || glyphs->cellWidth == DosGlyphWidthMax);
  for (uint32_t& colour : glyphs->palette) {
    unsigned value = 0;
    ok = ok && std::fscanf(in, "%x", &value) == 1;
    colour = value;
  }
  for (auto& rows : glyphs->rows) {
    for (uint16_t& bits : rows) {
      unsigned value = 0;
      // The width of 3 splits the unbroken line: "0180ff" gives 0x018, then 0x0ff.
      ok = ok && std::fscanf(in, "%3x", &value) == 1;
      bits = static_cast<uint16_t>(value);
    }
  }
  std::fclose(in);
  return ok;
}

// Rows count from 1 here, as in the cursor position, while the cell array starts at 0.
std::string DosRowText(const DosScreen& screen, int row) {
  std::string text;
  for (const DosCell& cell : screen.cells[row - 1]) text += CharOfCode(cell.code);
  return text;
}

// Searches row by row, so text that wraps onto the next row is not found.
bool DosScreenContains(const DosScreen& screen, const std::string& text) {
  for (int row = 1; row <= DosRows; ++row) {
    if (DosRowText(screen, row).find(text) != std::string::npos) return true;
  }
  return false;
}

std::string DumpDosScreen(const DosScreen& screen) {
  std::string out = "DOS screen:\n";
  for (int row = 1; row <= DosRows; ++row) {
    char number[8];
    std::snprintf(number, sizeof number, "%02d |", row);
    out += number;
    for (char code : DosRowText(screen, row)) {
      char glyph[Cp437Utf8Max];
      out.append(glyph, Cp437ToUtf8(static_cast<uint8_t>(code), glyph));
    }
    out += "|\n";
  }
  if (screen.cursorRow > 0) {
    out += "cursor at " + std::to_string(screen.cursorColumn) + "," +
           std::to_string(screen.cursorRow) + "\n";
  }
  return out;
}

int UnknownCells(const DosScreen& screen) {
  int unknown = 0;
  for (const auto& row : screen.cells) {
    for (const DosCell& cell : row) unknown += cell.code < 0 ? 1 : 0;
  }
  return unknown;
}
