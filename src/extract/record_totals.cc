/*
 * Picks the precounted file total for the block size and adds the directories' blocks; above the
 * counted sizes it gives an upper bound.
 */
#include "extract/record_totals.h"

uint64_t SpaceNeeded(const PayloadTotals& totals, uint32_t blockSize) {
  const uint64_t directories = totals.entries.directories * blockSize;
  for (int i = 0; i < RoundedBlockSizes; ++i) {
    if (blockSize <= (uint64_t{1} << (RoundedBlockShiftFirst + i)))
      return totals.rounded[i] + directories;
  }
  return totals.rounded[RoundedBlockSizes - 1] + totals.entries.files * blockSize + directories;
}
