// A terminal screen as an SVG picture: every cell in its PC colours, the
// block, shade and light box-drawing glyphs drawn as rectangles, as
// terminals draw them themselves, so that they join up whatever
// font the viewer has, every other glyph as text in a monospace font, each
// at its own cell so that every renderer draws the terminal's grid.
#pragma once

#include <string>

#include "support/terminal_emulator.h"

std::string ScreenToSvg(const TerminalScreen& screen);
