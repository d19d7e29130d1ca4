// The exact optimal parse of one block into stream items: the fewest stream
// bytes over every valid stream that decodes to the block (docs/packer.md).
#pragma once

#include <cstdint>

#include "pack/stream_items.h"
#include "pack/suffix_array.h"

constexpr int BlockMax = ChunkBufferSize;
static_assert(BlockMax <= SuffixSortMax);
// The near offsets CopyOffsetMin..NearOffsetMax are scanned one by one, the
// far ones through the block's suffix array.
constexpr int NearOffsetMax = LongCopyMax - 1;  // 270: below it a copy may overlap
constexpr int NearByteLanes = 256;              // offsets 3 to 255, padded
constexpr int NearWordLanes = 16;               // offsets 256 to 270, padded
constexpr int BlockPadFront = 272;              // the near scan reads NearOffsetMax back
constexpr int BlockPadBack = 16;                // word compares and the near scan

// Working memory of one parse, about 1.6 MB: one per thread, reused.
struct ParseScratch {
  uint8_t block[BlockPadFront + BlockMax + BlockPadBack];
  uint16_t runLength[BlockMax];    // equal bytes from here on, this one included
  uint16_t suffixArray[BlockMax];  // positions in suffix order
  uint16_t suffixRank[BlockMax];   // the inverse
  SuffixSortScratch suffixSort;
  uint64_t windowBits[BlockMax / 64];          // the ranks of the far window
  uint64_t windowSummary[BlockMax / 64 / 64];  // which windowBits words are not 0
  uint16_t farLength[BlockMax];                // longest copy at offsets above NearOffsetMax
  uint16_t farOffset[BlockMax];
  uint16_t copyLength[BlockMax];  // longest valid copy at any offset, 0 if none
  uint16_t copyOffset[BlockMax];
  uint8_t nearByteMatch[NearByteLanes];   // lane j: match length at offset 255 - j
  uint16_t nearWordMatch[NearWordLanes];  // lane j: match length at offset 270 - j
  // rest[p][k]: fewest bytes for block[p..n) when (k + 1) mod 16 items came
  // before p. Stored rotated so that one lane-wise minimum serves all states;
  // signed, since no cost reaches 2^15 and signed minima are cheaper.
  int16_t rest[BlockMax + 1][ItemsPerControlWord];
  StreamItem items[BlockMax];
};

// Parses block[0..n) (n at most BlockMax) read from scratch.block +
// BlockPadFront, which the caller has filled. Writes the items to
// scratch.items, returns their number and sets *streamBytes to the encoded
// length, which no other valid stream for the block undercuts.
int ParseBlock(ParseScratch& scratch, int n, int* streamBytes);
// Where the block to parse goes.
inline uint8_t* BlockData(ParseScratch& scratch) {
  return scratch.block + BlockPadFront;
}

// For every position, the longest copy at offsets NearOffsetMax + 1 to
// CopyOffsetMax (at most LongCopyMax, 0 if under ShortCopyMin) into
// farLength/farOffset, and the run lengths.
void FindFarMatches(ParseScratch& scratch, int n);
// After FindFarMatches: for every position, the longest valid copy at any
// offset (0 if under ShortCopyMin) into copyLength/copyOffset.
void FindCopies(ParseScratch& scratch, int n);
