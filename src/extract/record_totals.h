// The room an install needs, from the totals counted at start-up.
#pragma once

#include <cstdint>

#include "payload/payload_walk.h"

// A block size for figures shown without a file system to ask; --info
// names it in its text.
constexpr uint32_t UsualBlockSize = 4096;

// Each file's size rounded up to whole blocks of blockSize bytes, and one
// block for each directory; a link takes none. A block size between the
// counted ones counts as the next larger, one above them as its own size
// added to every file.
uint64_t SpaceNeeded(const PayloadTotals& totals, uint32_t blockSize);
