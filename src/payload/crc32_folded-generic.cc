// A processor without a faster CRC-32 than the tables of crc32.cc.
#include "payload/crc32_folded.h"

bool CanFoldCrc() {
  return false;
}

uint32_t FoldedCrc(uint32_t crc, const uint8_t*, size_t) {
  return crc;
}
