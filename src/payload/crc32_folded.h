// The CRC-32 of crc32.h by carry-less multiplication, for processors that
// have the instruction: the same values, a few times faster on long runs.
#pragma once

#include <cstddef>
#include <cstdint>

// Folding pays from this many bytes on.
constexpr size_t FoldedCrcMin = 64;

// True when this processor multiplies without carries (PCLMULQDQ).
bool CanFoldCrc();
// Crc32UpdateLong over count bytes, a multiple of 16 and at least
// FoldedCrcMin; only where CanFoldCrc.
uint32_t FoldedCrc(uint32_t crc, const uint8_t* bytes, size_t count);
