// The far half of the match search: offsets NearOffsetMax + 1 to
// CopyOffsetMax, where no copy of at most LongCopyMax bytes can overlap its
// source, so only the longest match counts.
//
// The positions of the far window sit in binary search trees ordered by their
// suffixes (one tree per hash of the first three bytes), newer nodes above
// older ones, so a node out of the window has only older ones below it. The
// longest match of p is with its neighbour in suffix order on either side,
// and both lie on p's search path. Each position enters its tree
// NearOffsetMax + 1 positions late, so a search sees far positions only. Two
// positions equal in their first LongCopyMax bytes are worth the same to every
// later search, so the newer one takes the older one's place.
#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

#include "pack/optimal_parse.h"

namespace {

constexpr uint16_t NoPosition = 0xFFFF;
constexpr int FarDelay = NearOffsetMax + 1;  // 271

uint32_t Hash3(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return ((v & 0xFFFFFFu) * 2654435761u) >> (32 - FarHashBits);
}

// Common prefix of a and b from `known` on, at most `limit` bytes; both may be
// read 7 bytes past the limit (the block's back padding).
int CommonLength(const uint8_t* a, const uint8_t* b, int known, int limit) {
  int i = known;
  while (i < limit) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) return std::min(limit, i + std::countr_zero(x ^ y) / 8);
    i += 8;
  }
  return limit;
}

void FindRuns(ParseScratch& s, const uint8_t* t, int n) {
  s.runLength[n - 1] = 1;
  for (int x = n - 2; x >= 0; --x)
    s.runLength[x] = t[x] == t[x + 1] ? static_cast<uint16_t>(s.runLength[x + 1] + 1) : 1;
}

// Puts x at the root of its tree, splitting the old tree into the suffixes
// below x (x's left) and above it (x's right); nodes before `lowest` drop out.
void InsertFar(ParseScratch& s, const uint8_t* t, int n, int x, int lowest) {
  uint16_t& head = s.farRoot[Hash3(t + x)];
  uint16_t node = head;
  head = static_cast<uint16_t>(x);
  uint16_t* belowSlot = &s.farLeft[x];
  uint16_t* aboveSlot = &s.farRight[x];
  int belowLength = 0;  // known common prefix with the last node put below
  int aboveLength = 0;
  const int limit = std::min(LongCopyMax, n - x);
  while (node != NoPosition && node >= lowest) {
    const int length = CommonLength(t + node, t + x, std::min(belowLength, aboveLength), limit);
    if (length >= LongCopyMax) {
      *belowSlot = s.farLeft[node];
      *aboveSlot = s.farRight[node];
      return;
    }
    // x's suffix ending first makes it the smaller one.
    if (length == limit || t[node + length] > t[x + length]) {
      *aboveSlot = node;
      aboveSlot = &s.farLeft[node];
      aboveLength = length;
      node = s.farLeft[node];
    } else {
      *belowSlot = node;
      belowSlot = &s.farRight[node];
      belowLength = length;
      node = s.farRight[node];
    }
  }
  *belowSlot = NoPosition;
  *aboveSlot = NoPosition;
}

void SearchFar(ParseScratch& s, const uint8_t* t, int n, int p, int lowest) {
  const int limit = std::min(LongCopyMax, n - p);
  int belowLength = 0;
  int aboveLength = 0;
  int best = 0;
  int bestOffset = 0;
  uint16_t node = s.farRoot[Hash3(t + p)];
  while (node != NoPosition && node >= lowest) {
    const int length = CommonLength(t + node, t + p, std::min(belowLength, aboveLength), limit);
    if (length > best) {
      best = length;
      bestOffset = p - node;
    }
    if (length >= limit) break;
    if (t[node + length] > t[p + length]) {
      aboveLength = length;
      node = s.farLeft[node];
    } else {
      belowLength = length;
      node = s.farRight[node];
    }
  }
  // A shorter common prefix is a hash collision, not a copy.
  if (best < ShortCopyMin) best = 0;
  s.farLength[p] = static_cast<uint16_t>(best);
  s.farOffset[p] = static_cast<uint16_t>(bestOffset);
}

}  // namespace

void FindFarMatches(ParseScratch& s, int n) {
  static_assert(BlockMax <= NoPosition);
  const uint8_t* t = BlockData(s);
  std::fill(std::begin(s.farRoot), std::end(s.farRoot), NoPosition);
  if (n == 0) return;
  FindRuns(s, t, n);
  for (int p = 0; p < n; ++p) {
    const int lowest = std::max(0, p - CopyOffsetMax);
    if (p >= FarDelay && p - FarDelay + ShortCopyMin <= n) InsertFar(s, t, n, p - FarDelay, lowest);
    s.farLength[p] = 0;
    s.farOffset[p] = 0;
    if (p < FarDelay || n - p < ShortCopyMin) continue;
    SearchFar(s, t, n, p, lowest);
  }
}
