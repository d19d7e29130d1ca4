// The suffix array of a block, for the far match search.
#pragma once

#include <cstdint>

constexpr int SuffixSortMax = 16384;

// Working memory of SuffixArray for up to SuffixSortMax bytes. A level of
// the recursion over n symbols below `upper` takes n type bytes, m <= n / 2
// orders and 2.5 n + 5 upper + 14 ints; the levels halve, names stay under
// their level's size, and the bytes' level has upper 255.
struct SuffixSortScratch {
  int ints[10 * SuffixSortMax + 5 * 256 + 14 * 16];
  uint8_t types[2 * SuffixSortMax];
  uint16_t orders[SuffixSortMax];
};

// sa[0..n) receives the start positions of the suffixes of t[0..n) in
// lexicographic order, a suffix before every longer one it begins; n is
// at most SuffixSortMax.
void SuffixArray(const uint8_t* t, int n, uint16_t* sa, SuffixSortScratch& scratch);
