// The CRC-32 of crc32.h by the processor's own instructions where it has
// them: carry-less multiplication on x86-64 (crc32_folded-x86.cc), the CRC32
// instructions on ARMv8 (crc32_folded-aarch64.cc, crc32_folded-arm.cc). The
// same values, a few times faster on long runs; crc32_folded-generic.cc for
// any other processor.
#pragma once

#include <cstddef>
#include <cstdint>

// The processor's way pays from this many bytes on.
constexpr size_t FoldedCrcMin = 64;

// True when this processor has the instructions (PCLMULQDQ, CRC32), as it
// reports them at run time.
bool CanFoldCrc();
// Crc32UpdateLong over count bytes, a multiple of 16 and at least
// FoldedCrcMin; only where CanFoldCrc.
uint32_t FoldedCrc(uint32_t crc, const uint8_t* bytes, size_t count);
