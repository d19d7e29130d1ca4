// The optimal parse: a shortest path over (position, items so far mod 16),
// computed from the block's end backwards, then read off from the start.
//
// Why (position, items mod 16) makes the costs exact: a stream is its items'
// bytes plus one 2-byte control word before items 1, 17, 33 and so on, so an
// item costs its bytes plus 2 exactly when it is item 16m + 1. With the count
// mod 16 in the state, every edge has its exact price and the path length is
// the stream length.
//
// Why two lengths per token kind suffice: take an optimal parse and an item
// shorter than the longest its kind allows at its position (every shorter
// length of the kind is then available, at the same offset for copies).
// Lengthen it by one and shorten the next item from its front: a literal is
// absorbed (one byte and one item fewer); a run or copy of 4 or more stays
// valid at no greater price; one of exactly 3 is absorbed whole if 3 more bytes
// fit, or leaves a 1-byte literal (one byte fewer) if 2 fit. Neither the bytes
// nor the item count grow, so some optimal parse has every item at its kind's
// longest, or one shorter when a 3-byte item follows.
#include "pack/optimal_parse.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

struct Candidate {
  ItemKind kind;
  uint8_t bytes;
  uint16_t count;
};

void AddKind(ItemKind kind, int longest, int shortest, Candidate* out, int& n) {
  if (longest < shortest) return;
  const uint8_t bytes = static_cast<uint8_t>(ItemBytes(kind));
  out[n++] = {kind, bytes, static_cast<uint16_t>(longest)};
  if (longest > shortest) out[n++] = {kind, bytes, static_cast<uint16_t>(longest - 1)};
}

// The items worth trying at p, in a fixed order (ties go to the first).
int Candidates(const ParseScratch& s, int p, Candidate* out) {
  int n = 0;
  const int run = std::min<int>(s.runLength[p], LongRunMax);
  const int copy = s.copyLength[p];
  AddKind(ItemKind::LongRun, run, LongRunMin, out, n);
  AddKind(ItemKind::LongCopy, copy, LongCopyMin, out, n);
  AddKind(ItemKind::ShortRun, std::min(run, ShortRunMax), ShortRunMin, out, n);
  AddKind(ItemKind::ShortCopy, std::min(copy, ShortCopyMax), ShortCopyMin, out, n);
  out[n++] = {ItemKind::Literal, 1, 1};
  return n;
}

constexpr int MaxCandidates = 9;

// Near lanes: offsets 3 to 255 as bytes (a match length saturates at 255,
// which is already the offset's limit), offsets 256 to 270 as 16-bit values.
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

// Steps the byte lanes from p + 1 to p, leaves min(match, offset) per lane in
// value[] and returns the largest.
uint8_t ScanByteLanes(uint8_t* __restrict match, uint8_t* __restrict value,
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

// The same for the 16-bit lanes, without the values.
void ScanWordLanes(uint16_t* __restrict match, const uint8_t* __restrict back, uint8_t c) {
  for (int j = 0; j < NearWordLanes; ++j) {
    const uint16_t hit = static_cast<uint16_t>(-static_cast<uint16_t>(back[j] == c));
    match[j] = static_cast<uint16_t>((match[j] + 1) & hit);
  }
}

// Steps the per-offset match lengths from p + 1 to p and gives the longest
// valid near copy at p (0 when none is at least `atLeast` long) and its
// offset.
void ScanNear(ParseScratch& s, const uint8_t* t, int p, int atLeast, int* length, int* offset) {
  uint8_t value[NearByteLanes];
  const uint8_t top = ScanByteLanes(s.nearByteMatch, value, t + p - ByteLaneTop, t[p]);
  ScanWordLanes(s.nearWordMatch, t + p - WordLaneTop, t[p]);
  if (p < NearOffsetMax) {
    // No source before the block's start: lanes reaching below 0 are cleared.
    for (int j = 0; j < NearByteLanes; ++j)
      if (j < ByteLaneTop - p) s.nearByteMatch[j] = 0, value[j] = 0;
    for (int j = 0; j < NearWordLanes; ++j)
      if (j < WordLaneTop - p) s.nearWordMatch[j] = 0;
  }
  int bestLength = 0;
  int bestOffset = 0;
  for (int j = 0; j < NearWordLanes; ++j) {
    const int v = std::min(s.nearWordMatch[j], LaneOffsets.wordOffset[j]);
    if (v > bestLength) bestLength = v, bestOffset = WordLaneTop - j;
  }
  const int byteTop = p < NearOffsetMax ? *std::max_element(value, value + NearByteLanes) : top;
  if (byteTop > bestLength && byteTop >= atLeast) {
    const auto* lane = static_cast<const uint8_t*>(std::memchr(value, byteTop, NearByteLanes));
    bestLength = byteTop;
    bestOffset = ByteLaneTop - static_cast<int>(lane - value);
  }
  *length = bestLength < atLeast ? 0 : bestLength;
  *offset = bestOffset;
}

void BackwardPass(ParseScratch& s, const uint8_t* t, int n) {
  std::fill(std::begin(s.nearByteMatch), std::end(s.nearByteMatch), 0);
  std::fill(std::begin(s.nearWordMatch), std::end(s.nearWordMatch), 0);
  std::fill(std::begin(s.rest[n]), std::end(s.rest[n]), 0);
  for (int p = n - 1; p >= 0; --p) {
    int length = 0, offset = 0;
    ScanNear(s, t, p, std::max<int>(ShortCopyMin, s.farLength[p] + 1), &length, &offset);
    if (s.farLength[p] > length) {
      length = s.farLength[p];
      offset = s.farOffset[p];
    }
    if (length < ShortCopyMin) length = 0;
    s.copyLength[p] = static_cast<uint16_t>(length);
    s.copyOffset[p] = static_cast<uint16_t>(offset);

    Candidate options[MaxCandidates];
    const int count = Candidates(s, p, options);
    int16_t cost[ItemsPerControlWord];
    std::fill(std::begin(cost), std::end(cost), INT16_MAX);
    for (int i = 0; i < count; ++i) {
      const int16_t* next = s.rest[p + options[i].count];
      for (int k = 0; k < ItemsPerControlWord; ++k)
        cost[k] = std::min<int16_t>(cost[k], static_cast<int16_t>(next[k] + options[i].bytes));
    }
    cost[0] = static_cast<int16_t>(cost[0] + ControlWordBytes);
    for (int k = 0; k < ItemsPerControlWord; ++k)
      s.rest[p][k] = cost[(k + 1) % ItemsPerControlWord];
  }
}

StreamItem MakeItem(const ParseScratch& s, const uint8_t* t, int p, const Candidate& c) {
  StreamItem item = {c.kind, t[p], c.count, 0};
  if (c.kind == ItemKind::ShortCopy || c.kind == ItemKind::LongCopy) item.offset = s.copyOffset[p];
  return item;
}

int ForwardPass(ParseScratch& s, const uint8_t* t, int n) {
  int items = 0;
  int p = 0;
  int k = 0;  // items so far mod 16
  while (p < n) {
    const int previous = (k + ItemsPerControlWord - 1) % ItemsPerControlWord;
    const int target = s.rest[p][previous];
    Candidate options[MaxCandidates];
    const int count = Candidates(s, p, options);
    const int word = k == 0 ? ControlWordBytes : 0;
    int chosen = count - 1;
    for (int i = 0; i < count; ++i) {
      if (options[i].bytes + word + s.rest[p + options[i].count][k] == target) {
        chosen = i;
        break;
      }
    }
    s.items[items++] = MakeItem(s, t, p, options[chosen]);
    p += options[chosen].count;
    k = (k + 1) % ItemsPerControlWord;
  }
  return items;
}

}  // namespace

int ParseBlock(ParseScratch& s, int n, int* streamBytes) {
  const uint8_t* t = BlockData(s);
  std::memset(s.block + BlockPadFront + n, 0, BlockPadBack);
  FindFarMatches(s, n);
  BackwardPass(s, t, n);
  *streamBytes = s.rest[0][ItemsPerControlWord - 1];
  return ForwardPass(s, t, n);
}
