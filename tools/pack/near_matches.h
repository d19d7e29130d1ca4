// The near half of the match search, offsets CopyOffsetMin to NearOffsetMax,
// where a copy may overlap its destination: the value of offset o at p is
// min(match length, o). One lane per offset holds the match length, stepped
// from p + 1 to p, so the scan runs from the block's end backwards. Offsets up
// to 255 are byte lanes (saturating at 255 loses nothing, since the value is
// capped by the offset), 256 to 270 16-bit lanes. Inline, so that each
// instruction set's file (near_matches.cc, wide_loops-x86.cc) compiles its
// own.
#pragma once

#include <algorithm>
#include <cstring>
#include <iterator>

#include "pack/optimal_parse.h"

namespace {

// Lane j of each group holds offset top - j; the padding lanes hold 0.
constexpr int ByteLaneTop = 255;
constexpr int WordLaneTop = NearOffsetMax;
static_assert(NearByteLanes == 256 && NearWordLanes == 16 &&
              WordLaneTop - (NearWordLanes - 2) == ByteLaneTop + 1);

struct LaneOffsetTable {
  uint8_t byteOffset[NearByteLanes];
  uint16_t wordOffset[NearWordLanes];
  constexpr LaneOffsetTable() : byteOffset(), wordOffset() {
    for (int j = 0; j < NearByteLanes; ++j)
      byteOffset[j] = static_cast<uint8_t>(ByteLaneTop - j >= CopyOffsetMin ? ByteLaneTop - j : 0);
    for (int j = 0; j < NearWordLanes; ++j)
      wordOffset[j] = static_cast<uint16_t>(WordLaneTop - j > ByteLaneTop ? WordLaneTop - j : 0);
  }
};
constexpr LaneOffsetTable LaneOffsets;

struct NearCopy {
  int length;
  int offset;
};

// Steps the byte lanes from p + 1 to p, leaves min(match, offset) per lane in
// value[] and returns the largest. Branch-free, so it vectorises.
[[gnu::always_inline]] inline uint8_t ScanByteLanes(uint8_t* __restrict match,
                                                    uint8_t* __restrict value,
                                                    const uint8_t* __restrict back, uint8_t c) {
  uint8_t top = 0;
  for (int j = 0; j < NearByteLanes; ++j) {
    const uint8_t hit = static_cast<uint8_t>(-static_cast<uint8_t>(back[j] == c));
    const uint8_t m = static_cast<uint8_t>((std::min<uint8_t>(match[j], 254) + 1) & hit);
    match[j] = m;
    const uint8_t v = std::min(m, LaneOffsets.byteOffset[j]);
    value[j] = v;
    top = std::max(top, v);
  }
  return top;
}

// The same for the 16-bit lanes.
[[gnu::always_inline]] inline uint16_t ScanWordLanes(uint16_t* __restrict match,
                                                     uint16_t* __restrict value,
                                                     const uint8_t* __restrict back, uint8_t c) {
  uint16_t top = 0;
  for (int j = 0; j < NearWordLanes; ++j) {
    const uint16_t hit = static_cast<uint16_t>(-static_cast<uint16_t>(back[j] == c));
    const uint16_t m = static_cast<uint16_t>((match[j] + 1) & hit);
    match[j] = m;
    const uint16_t v = std::min(m, LaneOffsets.wordOffset[j]);
    value[j] = v;
    top = std::max(top, v);
  }
  return top;
}

// Lanes whose source would lie before the block's start hold no match; only
// the first NearOffsetMax positions have any.
void ClearLanesBeforeStart(ParseScratch& s, uint8_t* value, uint16_t* wordValue, int p) {
  const int bytes = std::max(0, ByteLaneTop - p);
  std::memset(s.nearByteMatch, 0, bytes);
  std::memset(value, 0, bytes);
  for (int j = 0; j < WordLaneTop - p && j < NearWordLanes; ++j)
    s.nearWordMatch[j] = 0, wordValue[j] = 0;
}

// The longest valid near copy at p, the largest offset on ties, after
// stepping the lanes to p; 0 when not longer than `beat` (at least
// ShortCopyMin - 1), which spares finding the lane.
[[gnu::always_inline]] inline NearCopy StepNear(ParseScratch& s, const uint8_t* t, int p,
                                                int beat) {
  uint8_t value[NearByteLanes];
  uint16_t wordValue[NearWordLanes];
  uint8_t byteTop = ScanByteLanes(s.nearByteMatch, value, t + p - ByteLaneTop, t[p]);
  uint16_t wordTop = ScanWordLanes(s.nearWordMatch, wordValue, t + p - WordLaneTop, t[p]);
  if (p < NearOffsetMax) {
    ClearLanesBeforeStart(s, value, wordValue, p);
    byteTop = *std::max_element(value, value + NearByteLanes);
    wordTop = *std::max_element(wordValue, wordValue + NearWordLanes);
  }
  if (std::max<int>(wordTop, byteTop) <= beat) return {0, 0};
  if (wordTop >= byteTop) {
    const int j =
        static_cast<int>(std::find(wordValue, wordValue + NearWordLanes, wordTop) - wordValue);
    return {wordTop, WordLaneTop - j};
  }
  const auto* lane = static_cast<const uint8_t*>(std::memchr(value, byteTop, NearByteLanes));
  return {byteTop, ByteLaneTop - static_cast<int>(lane - value)};
}

// The longest copy at p inside the block's leading run [0, r): every offset
// up to p matches exactly r - p bytes. The near offsets give min(r - p, p) at
// offset p, the far ones min(r - p, LongCopyMax) at NearOffsetMax + 1, which
// wins ties, as in the general search.
NearCopy CopyInLeadingRun(int p, int r) {
  const bool far = p > NearOffsetMax;
  const int length = std::min(r - p, far ? LongCopyMax : p);
  if (length < ShortCopyMin) return {0, 0};
  return {length, far ? NearOffsetMax + 1 : p};
}

void Store(ParseScratch& s, int p, NearCopy copy) {
  s.copyLength[p] = static_cast<uint16_t>(copy.length);
  s.copyOffset[p] = static_cast<uint16_t>(copy.offset);
}

// The body of FindCopies, compiled once per instruction set.
[[gnu::always_inline]] inline void FindCopiesBody(ParseScratch& s, int n) {
  const uint8_t* t = BlockData(s);
  std::fill(std::begin(s.nearByteMatch), std::end(s.nearByteMatch), 0);
  std::fill(std::begin(s.nearWordMatch), std::end(s.nearWordMatch), 0);
  const int leadingRun = n > 0 ? s.runLength[0] : 0;
  for (int p = n - 1; p >= leadingRun; --p) {
    // The far copy wins ties.
    const int far = s.farLength[p];
    const NearCopy near = StepNear(s, t, p, std::max(far, ShortCopyMin - 1));
    Store(s, p, near.length > far ? near : NearCopy{far, s.farOffset[p]});
  }
  // The scan reaches the leading run last, so it can stop there.
  for (int p = leadingRun - 1; p >= 0; --p) Store(s, p, CopyInLeadingRun(p, leadingRun));
}

}  // namespace
