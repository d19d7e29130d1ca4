#include "payload/crc32.h"

#include <array>

#include "payload/crc32_folded.h"
#include "payload/little_endian.h"
#include "platform/host_limits.h"

namespace {

constexpr uint32_t ReflectedPolynomial = 0xEDB88320;
// Sixteen bytes per step: table k gives the effect of a byte followed by k
// zero bytes, so sixteen independent lookups replace sixteen dependent byte
// steps. The tables take 16 KiB, built when the program starts rather than
// stored, so that every installer file is 16 KiB smaller. A host short of
// memory keeps only the first table (CrcSlices, host_limits.h).
constexpr int Slices = CrcSlices;
static_assert(Slices == 1 || Slices == 16);

using CrcTables = std::array<std::array<uint32_t, 256>, Slices>;

constexpr uint32_t ByteCrc(uint32_t byte) {
  uint32_t crc = byte;
  for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (crc & 1 ? ReflectedPolynomial : 0);
  return crc;
}
static_assert(ByteCrc(1) == 0x77073096 && ByteCrc(255) == 0x2D02EF8D);

CrcTables MakeTables() {
  CrcTables tables;
  for (uint32_t i = 0; i < 256; ++i) tables[0][i] = ByteCrc(i);
  for (int k = 1; k < Slices; ++k) {
    for (int i = 0; i < 256; ++i) {
      uint32_t previous = tables[k - 1][i];
      tables[k][i] = (previous >> 8) ^ tables[0][previous & 0xFF];
    }
  }
  return tables;
}

const CrcTables Tables = MakeTables();
const bool Folds = CanFoldCrc();

inline uint32_t UpdateByte(uint32_t crc, uint8_t byte) {
  return (crc >> 8) ^ Tables[0][(crc ^ byte) & 0xFF];
}

// Table 15 - i takes byte i of the step; the first four bytes are combined
// with the running CRC.
inline uint32_t UpdateSixteen(uint32_t crc, const uint8_t* p) {
  uint32_t w0 = crc ^ ReadLe32(p);
  uint32_t w1 = ReadLe32(p + 4);
  uint32_t w2 = ReadLe32(p + 8);
  uint32_t w3 = ReadLe32(p + 12);
  return Tables[15][w0 & 0xFF] ^ Tables[14][(w0 >> 8) & 0xFF] ^ Tables[13][(w0 >> 16) & 0xFF] ^
         Tables[12][w0 >> 24] ^ Tables[11][w1 & 0xFF] ^ Tables[10][(w1 >> 8) & 0xFF] ^
         Tables[9][(w1 >> 16) & 0xFF] ^ Tables[8][w1 >> 24] ^ Tables[7][w2 & 0xFF] ^
         Tables[6][(w2 >> 8) & 0xFF] ^ Tables[5][(w2 >> 16) & 0xFF] ^ Tables[4][w2 >> 24] ^
         Tables[3][w3 & 0xFF] ^ Tables[2][(w3 >> 8) & 0xFF] ^ Tables[1][(w3 >> 16) & 0xFF] ^
         Tables[0][w3 >> 24];
}

}  // namespace

uint32_t Crc32Update(uint32_t crc, const uint8_t* bytes, uint16_t count) {
  // Whole 16-byte blocks by folding where the processor can; the rest, and
  // everything elsewhere, from the tables.
  if (Folds && count >= FoldedCrcMin) {
    const uint16_t folded = static_cast<uint16_t>(count & ~15u);
    crc = FoldedCrc(crc, bytes, folded);
    bytes += folded;
    count = static_cast<uint16_t>(count - folded);
  }
  const uint8_t* end = bytes + count;
  if constexpr (Slices == 16) {
    while (end - bytes >= Slices) {
      crc = UpdateSixteen(crc, bytes);
      bytes += Slices;
    }
  }
  while (bytes < end) crc = UpdateByte(crc, *bytes++);
  return crc;
}

uint32_t Crc32UpdateLong(uint32_t crc, const uint8_t* bytes, size_t count) {
  constexpr size_t Piece = 0xFFF0;  // a multiple of the step, within 16 bits
  for (; count > Piece; count -= Piece, bytes += Piece) crc = Crc32Update(crc, bytes, Piece);
  return Crc32Update(crc, bytes, static_cast<uint16_t>(count));
}
