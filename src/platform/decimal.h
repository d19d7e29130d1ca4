// Decimal digits into a buffer, for the texts the platform builds byte by
// byte (escape sequences, file names) without the C library's formatting.
#pragma once

#include <cstdint>

constexpr int DecimalDigitsMax = 10;

// The digits of n, without a NUL; returns their count.
int AppendDecimal(char* out, uint32_t n);
