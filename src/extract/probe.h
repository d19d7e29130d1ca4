#pragma once

#include <cstdint>

#include "text/short_text.h"

// Looked up, never created or opened: its absence (code 2) proves the
// directory exists, and so does anything standing under that name.
constexpr char ProbeFileName[] = "T%E%S%T";

// I/O result of looking up path\T%E%S%T: 2 the directory exists (whether or
// not something of that name stands in it), 3 it does not, any other code the
// host's refusal. Leaves no code pending.
int16_t ProbeDirectory(ShortText path);
// Creates one directory (a trailing backslash is dropped). 0 when created.
// Leaves no code pending.
uint8_t MakeDirectory(ShortText path);
