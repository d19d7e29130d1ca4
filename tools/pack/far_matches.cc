// The far half of the match search: offsets NearOffsetMax + 1 to
// CopyOffsetMax, where no copy of at most LongCopyMax bytes can overlap its
// source, so only the longest match counts.
//
// Among the positions of the far window, the longest match of p is with its
// neighbour in suffix order on either side. So the block's suffix array is
// built once, the window is kept as a set of suffix ranks (a bitmap with a
// summary word per 64 words), and each position compares with the nearest
// rank below and above its own. Linear work per block whatever the data;
// search trees took many steps per position on data of many long repeats.
#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

#include "pack/optimal_parse.h"
#include "pack/suffix_array.h"

namespace {

constexpr int FarDelay = NearOffsetMax + 1;  // 271

// Common prefix of the suffixes at a < b, at most `limit` bytes (b + limit
// within the block); words may be read 7 bytes past the limit (the block's
// back padding). Where both go on with 8 equal bytes, the run lengths settle
// a long run at once: unequal runs part where the shorter ends, equal ones
// are stepped over.
int CommonLength(const ParseScratch& s, const uint8_t* t, int a, int b, int limit) {
  constexpr int LongRun = 16;
  int i = 0;
  uint64_t x, y;
  std::memcpy(&x, t + a, 8);
  std::memcpy(&y, t + b, 8);
  if (x != y) return std::min(limit, std::countr_zero(x ^ y) / 8);
  if (s.runLength[a] >= LongRun) {
    const int runA = s.runLength[a];
    const int runB = s.runLength[b];
    if (runA != runB) return std::min(limit, std::min(runA, runB));
    i = runA;
  } else {
    i = 8;
  }
  while (i < limit) {
    std::memcpy(&x, t + a + i, 8);
    std::memcpy(&y, t + b + i, 8);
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

constexpr int WindowWords = BlockMax / 64;
constexpr int SummaryWords = WindowWords / 64;
static_assert(BlockMax % (64 * 64) == 0);

void AddRank(ParseScratch& s, int r) {
  s.windowBits[r >> 6] |= uint64_t{1} << (r & 63);
  s.windowSummary[r >> 12] |= uint64_t{1} << ((r >> 6) & 63);
}

void RemoveRank(ParseScratch& s, int r) {
  uint64_t& word = s.windowBits[r >> 6];
  word &= ~(uint64_t{1} << (r & 63));
  if (word == 0) s.windowSummary[r >> 12] &= ~(uint64_t{1} << ((r >> 6) & 63));
}

// The highest rank in the window below r, or -1.
int RankBelow(const ParseScratch& s, int r) {
  const int w = r >> 6;
  const uint64_t bits = s.windowBits[w] & ((uint64_t{1} << (r & 63)) - 1);
  if (bits != 0) return w * 64 + 63 - std::countl_zero(bits);
  int group = w >> 6;
  uint64_t words = s.windowSummary[group] & ((uint64_t{1} << (w & 63)) - 1);
  while (words == 0) {
    if (group == 0) return -1;
    words = s.windowSummary[--group];
  }
  const int below = group * 64 + 63 - std::countl_zero(words);
  return below * 64 + 63 - std::countl_zero(s.windowBits[below]);
}

// The lowest rank in the window above r, or -1.
int RankAbove(const ParseScratch& s, int r) {
  const int w = r >> 6;
  const uint64_t bits = s.windowBits[w] & (~uint64_t{0} << (r & 63) << 1);
  if (bits != 0) return w * 64 + std::countr_zero(bits);
  int group = w >> 6;
  uint64_t words = s.windowSummary[group] & (~uint64_t{0} << (w & 63) << 1);
  while (words == 0) {
    if (++group == SummaryWords) return -1;
    words = s.windowSummary[group];
  }
  const int above = group * 64 + std::countr_zero(words);
  return above * 64 + std::countr_zero(s.windowBits[above]);
}

// The longest match of p with the window: with one of its rank neighbours.
void SearchFar(ParseScratch& s, const uint8_t* t, int n, int p) {
  const int limit = std::min(LongCopyMax, n - p);
  int best = 0;
  int bestOffset = 0;
  for (const int r : {RankBelow(s, s.suffixRank[p]), RankAbove(s, s.suffixRank[p])}) {
    if (r < 0) continue;
    const int q = s.suffixArray[r];
    const int length = CommonLength(s, t, q, p, limit);
    if (length > best) best = length, bestOffset = p - q;
  }
  // A shorter common prefix is no copy.
  if (best < ShortCopyMin) best = 0;
  s.farLength[p] = static_cast<uint16_t>(best);
  s.farOffset[p] = static_cast<uint16_t>(bestOffset);
}

}  // namespace

void FindFarMatches(ParseScratch& s, int n) {
  const uint8_t* t = BlockData(s);
  std::fill(std::begin(s.windowBits), std::end(s.windowBits), 0);
  std::fill(std::begin(s.windowSummary), std::end(s.windowSummary), 0);
  if (n == 0) return;
  FindRuns(s, t, n);
  SuffixArray(t, n, s.suffixArray);
  for (int r = 0; r < n; ++r) s.suffixRank[s.suffixArray[r]] = static_cast<uint16_t>(r);
  for (int p = 0; p < n; ++p) {
    // The window: positions p - CopyOffsetMax to p - FarDelay.
    if (p >= FarDelay) AddRank(s, s.suffixRank[p - FarDelay]);
    if (p > CopyOffsetMax) RemoveRank(s, s.suffixRank[p - CopyOffsetMax - 1]);
    s.farLength[p] = 0;
    s.farOffset[p] = 0;
    if (p >= FarDelay && n - p >= ShortCopyMin) SearchFar(s, t, n, p);
  }
}
