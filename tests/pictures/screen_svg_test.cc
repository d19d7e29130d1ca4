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
  EXPECT_TRUE(Has(svg, ">a&lt;b&amp;c&gt;d</text>")) << svg;
}

TEST(ScreenSvg, TextRunsKeepTheirColourAndCells) {
  // Light green from column 3 of row 2: nine pixels a cell, baseline 12.
  const std::string svg = ScreenToSvg(ScreenOf("\x1b[2;3H\x1b[0;92;40mAB  CD\x1b[0;94mX"));
  EXPECT_TRUE(Has(svg, "<text x=\"18\" y=\"28\" textLength=\"54\" fill=\"#55ff55\">AB  CD</text>"))
      << svg;
  EXPECT_TRUE(Has(svg, "<text x=\"72\" y=\"28\" textLength=\"9\" fill=\"#5555ff\">X</text>"))
      << svg;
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

}  // namespace
