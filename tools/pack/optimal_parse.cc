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

#include "pack/backward_pass.h"
#include "pack/wide_loops.h"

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

void BackwardPass(ParseScratch& s, int n) {
  if (CanRunWideLoops())
    BackwardPassWide(s, n);
  else
    BackwardPassBody(s, n);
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
  FindCopies(s, n);
  BackwardPass(s, n);
  *streamBytes = s.rest[0][ItemsPerControlWord - 1];
  return ForwardPass(s, t, n);
}
