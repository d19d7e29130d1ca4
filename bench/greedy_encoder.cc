/*
 * Compresses one chunk in a single forward pass without lookahead. At each position
 * GreedyCompressChunk takes a run of at least three bytes if there is one, otherwise a copy from
 * FindMatch, otherwise a literal. All three reach the stream through PutItem, which maintains the
 * control words. Insert then records the positions passed, so that later searches can find them.
 */
#include "greedy_encoder.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

constexpr int ShortRunMax = 18;
constexpr int LongRunMin = 19;
// The excess over LongRunMin has 12 bits, which gives 19 + 4095 = 4114. Offsets likewise reach 3 +
// 4095 = 4098, and long copies 16 + 255 = 271.
constexpr int LongRunMax = 4114;
constexpr int ShortCopyMax = 15;
constexpr int LongCopyMax = 271;
// The high nibble of a token's first byte tells its kind: 0 short run, 1 long run, 2 long copy, 3
// to 15 the count of a short copy. A copy of fewer than three bytes would therefore be read as
// another kind.
constexpr int MinCount = 3;
constexpr int MinOffset = 3;
constexpr int MaxOffset = 4098;
constexpr int HashBits = 12;
constexpr int ChainLimit = 48;

struct StreamWriter {
  uint8_t* stream;
  int size;
  int controlAt;
  int itemsInGroup;  // 16: the next item opens a new control word
};

void PutItem(StreamWriter& w, bool token, const uint8_t* bytes, int count) {
  // The control word is opened only when an item needs it, so the stream does not end in an unused
  // one.
  if (w.itemsInGroup == 16) {
    w.controlAt = w.size;
    w.stream[w.size++] = 0;
    w.stream[w.size++] = 0;
    w.itemsInGroup = 0;
  }
  if (token) {
    // The first item owns the top bit of a word stored low byte first: item 0 sets bit 7 of the
    // second byte, item 15 bit 0 of the first.
    int bit = 15 - w.itemsInGroup;
    w.stream[w.controlAt + bit / 8] |= static_cast<uint8_t>(1 << (bit % 8));
  }
  ++w.itemsInGroup;
  std::memcpy(w.stream + w.size, bytes, static_cast<size_t>(count));
  w.size += count;
}

void PutRun(StreamWriter& w, int count, uint8_t value) {
  if (count <= ShortRunMax) {
    uint8_t token[2] = {static_cast<uint8_t>(count - 3), value};
    PutItem(w, true, token, 2);
  } else {
    // A run of 100 has excess 81 (0x51) and is written as 0x11, 0x05 and the value.
    int excess = count - LongRunMin;
    uint8_t token[3] = {static_cast<uint8_t>(0x10 | (excess & 15)),
                        static_cast<uint8_t>(excess >> 4), value};
    PutItem(w, true, token, 3);
  }
}

void PutCopy(StreamWriter& w, int offset, int count) {
  // Offset 100 gives distance 97 (0x61). Five bytes are then coded as 0x51 0x06, twenty as 0x21
  // 0x06 0x04.
  int distance = offset - MinOffset;
  auto low = static_cast<uint8_t>(distance & 15);
  auto high = static_cast<uint8_t>(distance >> 4);
  if (count <= ShortCopyMax) {
    uint8_t token[2] = {static_cast<uint8_t>(count << 4 | low), high};
    PutItem(w, true, token, 2);
  } else {
    uint8_t token[3] = {static_cast<uint8_t>(0x20 | low), high, static_cast<uint8_t>(count - 16)};
    PutItem(w, true, token, 3);
  }
}

// Reads three bytes, so callers check that at + MinCount fits first. The top 12 bits of the
// product index head.
int HashAt(const uint8_t* p) {
  uint32_t v = p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
  return static_cast<int>((v * 2654435761u) >> (32 - HashBits));
}

// head holds the latest position for each hash, or -1, and previous links each position to the one
// before it with the same hash. Positions must fit in int16_t.
struct MatchFinder {
  int16_t head[1 << HashBits];
  int16_t previous[ChunkDataMax];
};

void Insert(MatchFinder& f, const uint8_t* data, int at, int length) {
  if (at + MinCount > length) return;
  int h = HashAt(data + at);
  f.previous[at] = f.head[h];
  f.head[h] = static_cast<int16_t>(at);
}

// Longest copy at `at`; a copy may not overlap its destination, so its
// count is also bounded by its offset.
int FindMatch(const MatchFinder& f, const uint8_t* data, int at, int length, int* offset) {
  int best = 0;
  if (at + MinCount > length) return 0;
  int candidate = f.head[HashAt(data + at)];
  for (int step = 0; candidate >= 0 && step < ChainLimit; ++step) {
    int distance = at - candidate;
    // Positions along a chain only get older, so every further candidate would be too far as well.
    if (distance > MaxOffset) break;
    // A candidate that is too near is passed over, not the end of the search, as older ones may
    // qualify.
    if (distance >= MinOffset) {
      int limit = std::min({LongCopyMax, distance, length - at});
      int count = 0;
      while (count < limit && data[candidate + count] == data[at + count]) ++count;
      // The strict comparison keeps the nearest of equally long matches.
      if (count > best) {
        best = count;
        *offset = distance;
        if (count == limit) break;
      }
    }
    candidate = f.previous[candidate];
  }
  return best;
}

// Needs at < length, and returns at least 1.
int RunLength(const uint8_t* data, int at, int length) {
  int limit = std::min(LongRunMax, length - at);
  int count = 1;
  while (count < limit && data[at + count] == data[at]) ++count;
  return count;
}

}  // namespace

uint16_t GreedyCompressChunk(const uint8_t* data, uint16_t length,
                             uint8_t (&stream)[ChunkBufferSize]) {
  thread_local MatchFinder finder;
  // Only head is cleared: previous is reached through head alone, so stale links from an earlier
  // chunk are not followed.
  std::fill(std::begin(finder.head), std::end(finder.head), int16_t{-1});
  StreamWriter w{stream, 0, 0, 16};
  PutRun(w, PreambleLength, ' ');
  int at = 0;
  while (at < length) {
    int offset = 0;
    int run = RunLength(data, at, length);
    int match = run >= MinCount ? 0 : FindMatch(finder, data, at, length, &offset);
    int advance = 1;
    if (run >= MinCount) {
      PutRun(w, run, data[at]);
      advance = run;
    } else if (match >= MinCount) {
      PutCopy(w, offset, match);
      advance = match;
    } else {
      PutItem(w, false, data + at, 1);
    }
    // Positions inside a run or copy are entered too, so later copies can start there. Doing this
    // after the search keeps a position from finding itself.
    for (int i = 0; i < advance; ++i) Insert(finder, data, at + i, length);
    at += advance;
  }
  return static_cast<uint16_t>(w.size);
}
