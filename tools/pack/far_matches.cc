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
// Positions starting with this many equal bytes or more stay out of the trees.
constexpr int LongRunOutOfTree = 16;

uint32_t Hash3(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return ((v & 0xFFFFFFu) * 2654435761u) >> (32 - FarHashBits);
}

// The common prefix of two suffixes, and which one is the smaller.
struct Common {
  int length;
  bool aSmaller;  // at the first difference, if it lies within the limit
};

// Where the words x (at a + i) and y (at b + i) first differ. Loaded little
// end first, so byte-swapped they compare as the bytes do: the order comes
// without loading the bytes again, off the walk's critical path.
Common Parted(int i, uint64_t x, uint64_t y, int limit) {
  const int length = i + std::countr_zero(x ^ y) / 8;
  if (length >= limit) return {limit, false};
  return {length, __builtin_bswap64(x) < __builtin_bswap64(y)};
}

// Common prefix of the suffixes at a < b from `known` on, at most `limit`
// bytes (b + limit within the block); words may be read 7 bytes past the
// limit (the block's back padding). Where both go on with 8 equal bytes, the
// run lengths settle a long run at once: unequal runs part where the shorter
// ends, equal ones are stepped over.
[[gnu::always_inline]] inline Common CommonPrefix(const ParseScratch& s, const uint8_t* t, int a,
                                                  int b, int known, int limit) {
  constexpr int LongRun = 16;
  int i = known;
  if (i >= limit) return {limit, false};
  uint64_t x, y;
  std::memcpy(&x, t + a + i, 8);
  std::memcpy(&y, t + b + i, 8);
  if (x != y) return Parted(i, x, y, limit);
  if (s.runLength[a + i] >= LongRun) {
    const int runA = s.runLength[a + i];
    const int runB = s.runLength[b + i];
    if (runA != runB) {
      const int length = i + std::min(runA, runB);
      if (length >= limit) return {limit, false};
      return {length, t[a + length] < t[b + length]};
    }
    i += runA;
  } else {
    i += 8;
  }
  while (i < limit) {
    std::memcpy(&x, t + a + i, 8);
    std::memcpy(&y, t + b + i, 8);
    if (x != y) return Parted(i, x, y, limit);
    i += 8;
  }
  return {limit, false};
}

int CommonLength(const ParseScratch& s, const uint8_t* t, int a, int b, int known, int limit) {
  return CommonPrefix(s, t, a, b, known, limit).length;
}

void FindRuns(ParseScratch& s, const uint8_t* t, int n) {
  s.runLength[n - 1] = 1;
  for (int x = n - 2; x >= 0; --x)
    s.runLength[x] = t[x] == t[x + 1] ? static_cast<uint16_t>(s.runLength[x + 1] + 1) : 1;
}

// Puts x at the root of its tree, splitting the old tree into the suffixes
// below x (x's left) and above it (x's right); nodes before `lowest` drop out.
// Side 0 is "above x", side 1 "below": a node above goes on x's right and
// the walk goes on to its left (child 0), so the side indexes both the slot
// and the child, and the walk has no branch on the direction.
void InsertFar(ParseScratch& s, const uint8_t* t, int n, int x, int lowest) {
  uint16_t& head = s.farRoot[Hash3(t + x)];
  uint16_t node = head;
  head = static_cast<uint16_t>(x);
  uint16_t* slot[2] = {&s.farChild[x][1], &s.farChild[x][0]};
  int known[2] = {0, 0};  // common prefix with the last node put on each side
  const int limit = std::min(LongCopyMax, n - x);
  while (node != NoPosition && node >= lowest) {
    const Common common = CommonPrefix(s, t, node, x, std::min(known[0], known[1]), limit);
    const int length = common.length;
    if (length >= LongCopyMax) {
      // x takes node's place: node's subtrees go on x's sides.
      *slot[1] = s.farChild[node][0];
      *slot[0] = s.farChild[node][1];
      return;
    }
    // x's suffix ending first makes it the smaller one.
    if (common.aSmaller) {
      *slot[1] = node;
      slot[1] = &s.farChild[node][1];
      known[1] = length;
      node = s.farChild[node][1];
    } else {
      *slot[0] = node;
      slot[0] = &s.farChild[node][0];
      known[0] = length;
      node = s.farChild[node][0];
    }
  }
  *slot[0] = NoPosition;
  *slot[1] = NoPosition;
}

// The longest match of p with a far position: the walk down p's tree that an
// insert of p would take.
void SearchFar(ParseScratch& s, const uint8_t* t, int n, int p, int lowest) {
  const int limit = std::min(LongCopyMax, n - p);
  int known[2] = {0, 0};
  int best = 0;
  int bestOffset = 0;
  uint16_t node = s.farRoot[Hash3(t + p)];
  while (node != NoPosition && node >= lowest) {
    const Common common = CommonPrefix(s, t, node, p, std::min(known[0], known[1]), limit);
    const int length = common.length;
    if (length > best) {
      best = length;
      bestOffset = p - node;
    }
    if (length >= limit) break;
    if (common.aSmaller) {
      known[1] = length;
      node = s.farChild[node][1];
    } else {
      known[0] = length;
      node = s.farChild[node][0];
    }
  }
  // A shorter common prefix is a hash collision, not a copy.
  if (best < ShortCopyMin) best = 0;
  s.farLength[p] = static_cast<uint16_t>(best);
  s.farOffset[p] = static_cast<uint16_t>(bestOffset);
}

// Where p starts a run of ShortRunMin or more, appends it to the run list.
void NoteRun(ParseScratch& s, const uint8_t* t, int p, int& runs) {
  if (s.runLength[p] < ShortRunMin || (p > 0 && t[p - 1] == t[p])) return;
  s.runStart[runs] = static_cast<uint16_t>(p);
  s.runEnd[runs] = static_cast<uint16_t>(p + s.runLength[p]);
  s.runPrevious[runs] = s.lastRun[t[p]];
  s.lastRun[t[p]] = static_cast<uint16_t>(runs);
  ++runs;
}

// The far search for p inside a run of byte c with r >= ShortRunMin bytes
// left, ending at e. Only positions q in a run of c with rq bytes left can
// give a copy: min(r, rq) bytes when rq != r, and r plus the common prefix of
// the run ends when rq == r. So each run of c in reach gives its best q in
// constant time (plus one prefix compare), instead of a long walk down a
// tree crowded with the run's many distinct tails.
void SearchRun(ParseScratch& s, const uint8_t* t, int n, int p, int own, int lowest) {
  const int limit = std::min(LongCopyMax, n - p);
  const int r = s.runLength[p];
  const int e = p + r;
  const int afterLimit = std::min(LongCopyMax, n - e);
  const int highest = p - FarDelay;  // q from lowest to highest
  int best = 0;
  int bestOffset = 0;
  for (int run = s.lastRun[t[p]]; run != NoPosition && best < limit; run = s.runPrevious[run]) {
    const int end = s.runEnd[run];
    if (end <= lowest) break;  // older runs end earlier still
    const int from = std::max<int>(s.runStart[run], lowest);
    const int to = std::min(end - 1, highest);
    if (from > to) continue;
    // rq runs from end - to to end - from over the run's part in reach.
    int length, q;
    if (end - to > r) {
      length = r, q = to;
    } else if (end - from < r) {
      length = end - from, q = from;
    } else {
      q = end - r;
      // The same for every position of p's run: found once per run pair.
      if (s.runPrefixFor[run] != own) {
        s.runPrefixFor[run] = static_cast<uint16_t>(own);
        s.runPrefix[run] = static_cast<uint16_t>(CommonLength(s, t, end, e, 0, afterLimit));
      }
      length = r + s.runPrefix[run];
    }
    length = std::min(length, limit);
    if (length > best) best = length, bestOffset = p - q;
  }
  if (best < ShortCopyMin) best = 0;
  s.farLength[p] = static_cast<uint16_t>(best);
  s.farOffset[p] = static_cast<uint16_t>(bestOffset);
}

// Some q in reach starting with LongRunOutOfTree or more bytes of p's byte, if
// any, for a p whose run of r bytes is shorter: such a q gives r bytes.
int LongRunInReach(const ParseScratch& s, const uint8_t* t, int p, int lowest) {
  const int highest = p - FarDelay;
  for (int run = s.lastRun[t[p]]; run != NoPosition; run = s.runPrevious[run]) {
    const int end = s.runEnd[run];
    if (end <= lowest) break;
    const int to = std::min(end - LongRunOutOfTree, highest);
    if (std::max<int>(s.runStart[run], lowest) <= to) return to;
  }
  return -1;
}

// The tree search, and the run positions it does not hold: with r bytes of
// run at p, a q with more gives r bytes.
void SearchNotLongRun(ParseScratch& s, const uint8_t* t, int n, int p, int lowest) {
  SearchFar(s, t, n, p, lowest);
  const int r = s.runLength[p];
  if (r < ShortCopyMin || s.farLength[p] >= r) return;
  const int q = LongRunInReach(s, t, p, lowest);
  if (q < 0) return;
  s.farLength[p] = static_cast<uint16_t>(r);
  s.farOffset[p] = static_cast<uint16_t>(p - q);
}

}  // namespace

// A position starting with fewer than LongRunOutOfTree equal bytes goes into
// the trees; the others are searched through the run list, since each of
// their runs would add that many distinct tails to one tree, and the walks
// down them were most of the time on runs. A q with rq bytes of run gives p
// (r bytes of run, same byte) min(r, rq) bytes unless rq == r, so a search
// from a long run needs only runs, and one from a short run misses at most
// "r bytes" from a longer run, which SearchNotLongRun adds.
void FindFarMatches(ParseScratch& s, int n) {
  static_assert(BlockMax <= NoPosition);
  const uint8_t* t = BlockData(s);
  std::fill(std::begin(s.farRoot), std::end(s.farRoot), NoPosition);
  std::fill(std::begin(s.lastRun), std::end(s.lastRun), NoPosition);
  std::fill(std::begin(s.runPrefixFor), std::end(s.runPrefixFor), NoPosition);
  if (n == 0) return;
  FindRuns(s, t, n);
  int runs = 0;
  for (int p = 0; p < n; ++p) {
    NoteRun(s, t, p, runs);
    const int lowest = std::max(0, p - CopyOffsetMax);
    const int x = p - FarDelay;
    if (x >= 0 && x + ShortCopyMin <= n && s.runLength[x] < LongRunOutOfTree)
      InsertFar(s, t, n, x, lowest);
    s.farLength[p] = 0;
    s.farOffset[p] = 0;
    if (p < FarDelay || n - p < ShortCopyMin) continue;
    if (s.runLength[p] >= LongRunOutOfTree)
      SearchRun(s, t, n, p, runs - 1, lowest);  // p lies in the newest run
    else
      SearchNotLongRun(s, t, n, p, lowest);
  }
}
