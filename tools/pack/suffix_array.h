// The suffix array of a block, for the far match search.
#pragma once

#include <cstdint>

// sa[0..n) receives the start positions of the suffixes of t[0..n) in
// lexicographic order, a suffix before every longer one it begins; n is
// below 65534.
void SuffixArray(const uint8_t* t, int n, uint16_t* sa);
