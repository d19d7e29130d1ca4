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

struct Copy {
  int length;
  int offset;
};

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

// The longest match of p with the window's positions past the leading run:
// with one of its rank neighbours.
Copy SearchSorted(const ParseScratch& s, const uint8_t* t, int leadingRun, int p, int limit) {
  Copy best = {0, 0};
  for (const int r : {RankBelow(s, s.suffixRank[p]), RankAbove(s, s.suffixRank[p])}) {
    if (r < 0) continue;
    const int q = leadingRun + s.suffixArray[r];
    const int length = CommonLength(s, t, q, p, limit);
    if (length > best.length) best = {length, p - q};
  }
  return best;
}

// The longest match of p >= leadingRun with the window's part of the leading
// run [0, R), which the suffix array leaves out. A q there starts with R - q
// bytes of the run's byte; with r of them at p, it gives min(R - q, r) unless
// R - q = r, when the bytes after both runs decide.
Copy SearchLeadingRun(const ParseScratch& s, const uint8_t* t, int leadingRun, int p, int limit) {
  const int lowest = std::max(0, p - CopyOffsetMax);
  const int highest = std::min(leadingRun - 1, p - FarDelay);
  if (lowest > highest || t[p] != t[0]) return {0, 0};
  const int r = s.runLength[p];
  if (leadingRun - highest > r) return {std::min(r, limit), p - highest};
  if (leadingRun - lowest < r) return {std::min(leadingRun - lowest, limit), p - lowest};
  const int after = limit > r ? CommonLength(s, t, leadingRun, p + r, limit - r) : 0;
  return {std::min(r + after, limit), p - (leadingRun - r)};
}

// Inside the leading run every earlier position matches to the run's end.
Copy InLeadingRun(int leadingRun, int p, int limit) {
  return {std::min(leadingRun - p, limit), FarDelay};
}

void Store(ParseScratch& s, int p, Copy copy) {
  // A shorter common prefix is no copy.
  if (copy.length < ShortCopyMin) copy = {0, 0};
  s.farLength[p] = static_cast<uint16_t>(copy.length);
  s.farOffset[p] = static_cast<uint16_t>(copy.offset);
}

}  // namespace

// The leading run (every block has one, its preamble) stays out of the
// suffix array: its suffixes differ only in their run's length, so each
// search gets its best one directly, and that is a sixth of the sorting.
void FindFarMatches(ParseScratch& s, int n) {
  const uint8_t* t = BlockData(s);
  std::fill(std::begin(s.windowBits), std::end(s.windowBits), 0);
  std::fill(std::begin(s.windowSummary), std::end(s.windowSummary), 0);
  if (n == 0) return;
  FindRuns(s, t, n);
  const int leadingRun = s.runLength[0];
  SuffixArray(t + leadingRun, n - leadingRun, s.suffixArray, s.suffixSort);
  for (int r = 0; r < n - leadingRun; ++r)
    s.suffixRank[leadingRun + s.suffixArray[r]] = static_cast<uint16_t>(r);
  for (int p = 0; p < n; ++p) {
    // The window: positions p - CopyOffsetMax to p - FarDelay.
    if (p - FarDelay >= leadingRun) AddRank(s, s.suffixRank[p - FarDelay]);
    if (p - CopyOffsetMax - 1 >= leadingRun) RemoveRank(s, s.suffixRank[p - CopyOffsetMax - 1]);
    const int limit = std::min(LongCopyMax, n - p);
    if (p < FarDelay) {
      Store(s, p, {0, 0});
    } else if (p < leadingRun) {
      Store(s, p, InLeadingRun(leadingRun, p, limit));
    } else {
      const Copy sorted = SearchSorted(s, t, leadingRun, p, limit);
      const Copy run = SearchLeadingRun(s, t, leadingRun, p, limit);
      Store(s, p, run.length > sorted.length ? run : sorted);
    }
  }
}
