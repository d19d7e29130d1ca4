#pragma once

#include <cstdint>

#include "text/short_text.h"

// Opened, never created: its absence (code 2) proves the directory exists.
constexpr char ProbeFileName[] = "T%E%S%T";

// I/O result of opening path\T%E%S%T: 2 the directory exists, 3 it does not,
// 0 the probe file exists. Leaves no code pending.
int16_t ProbeDirectory(ShortText path);
// Creates one directory (a trailing backslash is dropped). 0 when created.
// Leaves no code pending.
uint8_t MakeDirectory(ShortText path);
