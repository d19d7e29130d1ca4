// Where the installer's screens put things, named once for every screen that
// draws there: the destination field in its box on rows 22 to 24, and the log
// window between the rules on rows 10 and 19 that the extraction writes into.
#pragma once

#include <cstdint>

constexpr uint16_t FieldColumn = 17, FieldRow = 23;
constexpr int16_t FieldWidth = 60;  // columns 17 to 76

constexpr uint8_t LogLeft = 14, LogTop = 11, LogRight = 79, LogBottom = 18;
