// The backward pass of the optimal parse: for every position and state, the
// fewest stream bytes to the block's end. Inline, so that each instruction
// set's file (optimal_parse.cc, wide_loops-x86.cc) compiles its own.
#pragma once

#include <algorithm>
#include <cstring>
#include <iterator>

#include "pack/optimal_parse.h"

namespace {

// Item prices as ItemBytes gives them, for the inner loop.
constexpr int LiteralBytes = 1;
constexpr int ShortBytes = 2;
constexpr int LongBytes = 3;

using Row = int16_t[ItemsPerControlWord];
// One row as a vector, so that each item costs one add and one minimum over
// all 16 states.
typedef int16_t Costs __attribute__((vector_size(sizeof(Row))));

[[gnu::always_inline]] inline void Relax(Costs& cost, const Row& next, int bytes) {
  Costs via;
  std::memcpy(&via, next, sizeof via);
  via += static_cast<int16_t>(bytes);
  cost = via < cost ? via : cost;
}

// The two lengths of a kind whose longest at p is `longest`.
[[gnu::always_inline]] inline void RelaxKind(Costs& cost, const Row* rest, int longest,
                                             int shortest, int bytes) {
  if (longest < shortest) return;
  Relax(cost, rest[longest], bytes);
  if (longest > shortest) Relax(cost, rest[longest - 1], bytes);
}

// The costs of the same items Candidates lists, without building the list.
[[gnu::always_inline]] inline void BackwardPassBody(ParseScratch& s, int n) {
  static_assert(ItemsPerControlWord == 16);
  const Costs controlWord = {ControlWordBytes};  // paid by state 0 only
  std::fill(std::begin(s.rest[n]), std::end(s.rest[n]), 0);
  for (int p = n - 1; p >= 0; --p) {
    const Row* rest = s.rest + p;  // rest[c]: the row c bytes on
    const int run = std::min<int>(s.runLength[p], LongRunMax);
    const int copy = s.copyLength[p];
    Costs cost;
    std::memcpy(&cost, rest[1], sizeof cost);
    cost += static_cast<int16_t>(LiteralBytes);
    RelaxKind(cost, rest, std::min(run, ShortRunMax), ShortRunMin, ShortBytes);
    RelaxKind(cost, rest, std::min(copy, ShortCopyMax), ShortCopyMin, ShortBytes);
    RelaxKind(cost, rest, run, LongRunMin, LongBytes);
    RelaxKind(cost, rest, copy, LongCopyMin, LongBytes);
    cost += controlWord;
    // Stored rotated: rest[p][k] is the cost in state k + 1.
    const Costs rotated =
        __builtin_shufflevector(cost, cost, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0);
    std::memcpy(s.rest[p], &rotated, sizeof rotated);
  }
}

}  // namespace
