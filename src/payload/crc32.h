#pragma once

#include <cstddef>
#include <cstdint>

// Reflected CRC-32 (polynomial 0xEDB88320), no complement on entry or exit:
// start from 0; "123456789" gives 0x2DFD2D88. A count of 0 returns crc.
uint32_t Crc32Update(uint32_t crc, const uint8_t* bytes, uint16_t count);
// The same over any number of bytes.
uint32_t Crc32UpdateLong(uint32_t crc, const uint8_t* bytes, size_t count);
