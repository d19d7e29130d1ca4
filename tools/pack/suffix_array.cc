// Suffix sorting by induced sorting (SA-IS): linear time on any block, long
// runs and repeats included, where comparison sorts and prefix doubling slow
// down. Suffixes are typed S (smaller than the next suffix) or L; the
// leftmost S of each S stretch (LMS) is sorted first, by the substrings up to
// the next LMS position and, where those tie, recursively; the order of the
// L and S suffixes then follows by two bucket scans.
#include "pack/suffix_array.h"

#include <algorithm>

namespace {

constexpr uint16_t Empty = 0xFFFF;  // above every position, as is Empty - 1

// The unused part of SuffixSortScratch; each level of the recursion takes
// its arrays from the front and passes the rest on.
struct Arena {
  int* ints;
  uint8_t* types;
  uint16_t* orders;
};

template <typename T>
T* Take(T*& from, int count) {
  T* taken = from;
  from += count;
  return taken;
}

struct Buckets {
  int* lStart;  // per symbol: where its L suffixes begin
  int* sStart;  // per symbol: where its S suffixes begin
  int* next;    // the induce scans' cursors
};

template <typename Symbol>
Buckets CountBuckets(const Symbol* s, int n, int upper, const uint8_t* isS, Arena& a) {
  const int size = upper + 2;
  Buckets b = {Take(a.ints, size), Take(a.ints, size), Take(a.ints, size)};
  // counts[c]: L suffixes of c; counts[size + c + 1]: S suffixes of c. One
  // array and an index in place of an unpredictable branch.
  int* counts = Take(a.ints, 2 * size);
  std::fill(counts, counts + 2 * size, 0);
  for (int i = 0; i < n; ++i) ++counts[isS[i] * (size + 1) + s[i]];
  b.lStart[0] = 0;
  for (int c = 0; c <= upper; ++c) {
    b.sStart[c] = counts[c];
    b.lStart[c + 1] = counts[size + c + 1];
  }
  // lStart[c] counts S suffixes of c - 1, sStart[c] L suffixes of c so far.
  for (int c = 0; c <= upper; ++c) {
    b.sStart[c] += b.lStart[c];
    if (c < upper) b.lStart[c + 1] += b.sStart[c];
  }
  return b;
}

// Places the sorted LMS suffixes, then induces the L suffixes left to right
// and the S suffixes right to left.
template <typename Symbol>
void Induce(const Symbol* s, int n, int upper, const uint8_t* isS, const Buckets& b, const int* lms,
            int m, uint16_t* sa) {
  const int size = upper + 2;
  std::fill(sa, sa + n, Empty);
  std::copy(b.sStart, b.sStart + size, b.next);
  for (int i = 0; i < m; ++i) sa[b.next[s[lms[i]]]++] = static_cast<uint16_t>(lms[i]);
  std::copy(b.lStart, b.lStart + size, b.next);
  sa[b.next[s[n - 1]]++] = static_cast<uint16_t>(n - 1);
  for (int i = 0; i < n; ++i) {
    const int u = static_cast<uint16_t>(sa[i] - 1);  // Empty and 0 wrap to n or more
    if (u < n && !isS[u]) sa[b.next[s[u]]++] = static_cast<uint16_t>(u);
  }
  std::copy(b.lStart, b.lStart + size, b.next);
  for (int i = n - 1; i >= 0; --i) {
    const int u = static_cast<uint16_t>(sa[i] - 1);
    if (u < n && isS[u]) sa[--b.next[s[u] + 1]] = static_cast<uint16_t>(u);
  }
}

// Gives each LMS substring, in their induced order, a name: equal ones share
// it. Writes them by position order into reduced[] and returns the highest.
template <typename Symbol>
int NameLms(const Symbol* s, int n, const int* lms, const int* lmsIndex, const int* sorted, int m,
            int* reduced) {
  int name = 0;
  reduced[lmsIndex[sorted[0]]] = 0;
  for (int i = 1; i < m; ++i) {
    int l = sorted[i - 1];
    int r = sorted[i];
    const int endL = lmsIndex[l] + 1 < m ? lms[lmsIndex[l] + 1] : n;
    const int endR = lmsIndex[r] + 1 < m ? lms[lmsIndex[r] + 1] : n;
    bool same = endL - l == endR - r;
    if (same) {
      while (l < endL && s[l] == s[r]) ++l, ++r;
      same = l != n && s[l] == s[r];
    }
    if (!same) ++name;
    reduced[lmsIndex[sorted[i]]] = name;
  }
  return name;
}

template <typename Symbol>
void Sort(const Symbol* s, int n, int upper, uint16_t* sa, Arena a) {
  if (n == 0) return;
  if (n == 1) {
    sa[0] = 0;
    return;
  }
  if (n == 2) {
    sa[0] = s[0] < s[1] ? 0 : 1;
    sa[1] = static_cast<uint16_t>(1 - sa[0]);
    return;
  }
  uint8_t* isS = Take(a.types, n);
  isS[n - 1] = 0;
  for (int i = n - 2; i >= 0; --i) isS[i] = s[i] == s[i + 1] ? isS[i + 1] : s[i] < s[i + 1];
  const Buckets b = CountBuckets(s, n, upper, isS, a);
  // Branch-free: the types are as good as random.
  int* lmsIndex = Take(a.ints, n + 1);
  int* lms = Take(a.ints, n / 2 + 1);
  int m = 0;
  lmsIndex[0] = lmsIndex[n] = -1;
  for (int i = 1; i < n; ++i) {
    const bool isLms = !isS[i - 1] && isS[i];
    lmsIndex[i] = isLms ? m : -1;
    lms[m] = i;
    m += isLms;
  }
  Induce(s, n, upper, isS, b, lms, m, sa);
  if (m == 0) return;
  int* sorted = Take(a.ints, m + 1);
  int k = 0;
  for (int i = 0; i < n; ++i) {
    sorted[k] = sa[i];
    k += lmsIndex[sa[i]] != -1;
  }
  int* reduced = Take(a.ints, m);
  const int name = NameLms(s, n, lms, lmsIndex, sorted, m, reduced);
  uint16_t* reducedSa = Take(a.orders, m);
  Sort(reduced, m, name, reducedSa, a);
  for (int i = 0; i < m; ++i) sorted[i] = lms[reducedSa[i]];
  Induce(s, n, upper, isS, b, sorted, m, sa);
}

}  // namespace

// The block's bytes are sorted as they are (a quarter of the cache an int
// copy would take); the reduced strings, as ints.
void SuffixArray(const uint8_t* t, int n, uint16_t* sa, SuffixSortScratch& scratch) {
  Sort(t, n, 255, sa, Arena{scratch.ints, scratch.types, scratch.orders});
}
