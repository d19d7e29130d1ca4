// A terminal screen as an SVG picture: every cell in its PC colours, the
// block and shade glyphs drawn as rectangles so that they join up whatever
// font the viewer has, every other glyph as text in a monospace font.
#pragma once

#include <string>

#include "support/terminal_emulator.h"

std::string ScreenToSvg(const TerminalScreen& screen);
