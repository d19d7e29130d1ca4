// Generated stand-ins for real files, the same on every run: what a test of
// the codec or the extraction needs from a corpus without reading one.
#pragma once

#include <cstddef>
#include <string>

// Prose from a small vocabulary: long repeats at every distance, as text
// files have them.
std::string ProseOf(size_t size);
// A spreadsheet's shape: short records of small numbers between runs of
// zeros.
std::string SheetOf(size_t size);
// A scanned page in one bit per pixel: mostly white (zero) rows, with black
// strokes that repeat from one row to the next with small shifts.
std::string PictureOf(size_t size);
