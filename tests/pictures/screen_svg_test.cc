// The SVG of a screen: a well-formed document whatever the cells hold, block
// glyphs as rectangles of the cell, text runs on the cell grid.
#include "pictures/screen_svg.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TerminalScreen ScreenOf(const std::string& bytes) {
  TerminalScreen screen;
  FeedTerminal(screen, bytes);
  return screen;
}

bool Has(const std::string& svg, const std::string& part) {
  return svg.find(part) != std::string::npos;
}

TEST(ScreenSvg, EscapesMarkupCharacters) {
  const std::string svg = ScreenToSvg(ScreenOf("a<b&c>d"));
  EXPECT_TRUE(Has(svg, "<text x=\"9\" y=\"12\">&lt;</text>")) << svg;
  EXPECT_TRUE(Has(svg, "<text x=\"27\" y=\"12\">&amp;</text>")) << svg;
  EXPECT_TRUE(Has(svg, "<text x=\"45\" y=\"12\">&gt;</text>")) << svg;
}

TEST(ScreenSvg, EveryGlyphAtItsCellInItsRunsColour) {
  // Light green from column 3 of row 2: nine pixels a cell, baseline 12.
  const std::string svg = ScreenToSvg(ScreenOf("\x1b[2;3H\x1b[0;92;40mAB  CD\x1b[0;94mX"));
  EXPECT_TRUE(Has(svg,
                  "<g fill=\"#55ff55\"><text x=\"18\" y=\"28\">A</text>"
                  "<text x=\"27\" y=\"28\">B</text><text x=\"54\" y=\"28\">C</text>"
                  "<text x=\"63\" y=\"28\">D</text></g>"))
      << svg;
  EXPECT_TRUE(Has(svg, "<g fill=\"#5555ff\"><text x=\"72\" y=\"28\">X</text></g>")) << svg;
  EXPECT_FALSE(Has(svg, "textLength")) << "not every renderer takes it";
}

TEST(ScreenSvg, BlocksAndShadesAreRectangles) {
  // Red on blue: a full block, a left half block and a light shade.
  const std::string svg =
      ScreenToSvg(ScreenOf("\x1b[0;31;44m\xe2\x96\x88\xe2\x96\x8c\xe2\x96\x91"));
  EXPECT_TRUE(Has(svg, "<rect x=\"0\" y=\"0\" width=\"27\" height=\"16\" fill=\"#0000aa\"/>"))
      << svg;
  EXPECT_TRUE(Has(svg, "<rect x=\"0\" y=\"0\" width=\"9\" height=\"16\" fill=\"#aa0000\"/>"));
  EXPECT_TRUE(Has(svg, "<rect x=\"9\" y=\"0\" width=\"5\" height=\"16\" fill=\"#aa0000\"/>"));
  EXPECT_TRUE(Has(svg,
                  "<rect x=\"18\" y=\"0\" width=\"9\" height=\"16\" fill=\"#aa0000\" "
                  "fill-opacity=\"0.25\"/>"));
  EXPECT_FALSE(Has(svg, "<text")) << svg;
}

TEST(ScreenSvg, BoxLinesJoinFromCellToCell) {
  // A cyan box of three columns: ┌─┐ over └─┘, the rule one rectangle.
  const std::string svg =
      ScreenToSvg(ScreenOf("\x1b[0;36;40m\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x80\xe2\x94\x90\r\n"
                           "\xe2\x94\x82  \xe2\x94\x82"));
  const struct {
    const char* rect;
  } parts[] = {
      {"<rect x=\"4\" y=\"7\" width=\"5\" height=\"1\" fill=\"#00aaaa\"/>"},     // ┌ rightwards
      {"<rect x=\"4\" y=\"7\" width=\"1\" height=\"9\" fill=\"#00aaaa\"/>"},     // and down
      {"<rect x=\"9\" y=\"7\" width=\"18\" height=\"1\" fill=\"#00aaaa\"/>"},    // ──
      {"<rect x=\"27\" y=\"7\" width=\"5\" height=\"1\" fill=\"#00aaaa\"/>"},    // ┐
      {"<rect x=\"31\" y=\"16\" width=\"1\" height=\"16\" fill=\"#00aaaa\"/>"},  // │
  };
  for (const auto& part : parts) EXPECT_TRUE(Has(svg, part.rect)) << part.rect << "\n" << svg;
  EXPECT_FALSE(Has(svg, "<text")) << svg;
}

}  // namespace
