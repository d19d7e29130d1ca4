// Tiny DOS programs (.COM files, machine code written out byte by byte). Two
// fill the text memory at B800:0000 with known cells, hide the cursor and
// wait for a key: one to calibrate the screen decoding, one to check it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The calibration screen: characters 0 to 255 in this attribute from the
// first cell on, then character 219 (the full block) in each of the 16
// foreground colours, then a blank on each of the 8 backgrounds; the rest
// blank, light grey on black.
constexpr uint8_t CalibrationAttribute = 0x0F;
constexpr int CalibrationColourCell = 256;
constexpr int CalibrationBackgroundCell = CalibrationColourCell + 16;

std::string CalibrationProgram();

// 2,000 cells from a 16-bit linear congruential generator started at seed:
// per cell one step for the character and one for the attribute (its high
// bytes; no blink).
std::string RandomScreenProgram(uint16_t seed);

// Waits for a key and ends, the screen untouched.
std::string KeyWaitProgram();

struct ScreenBytes {
  uint8_t code;
  uint8_t attribute;
};

// The cells RandomScreenProgram(seed) writes, row by row.
std::vector<ScreenBytes> RandomScreenCells(uint16_t seed);
