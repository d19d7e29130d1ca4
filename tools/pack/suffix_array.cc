// Suffix sorting by induced sorting (SA-IS): linear time on any block, long
// runs and repeats included, where comparison sorts and prefix doubling slow
// down. Suffixes are typed S (smaller than the next suffix) or L; the
// leftmost S of each S stretch (LMS) is sorted first, by the substrings up to
// the next LMS position and, where those tie, recursively; the order of the
// L and S suffixes then follows by two bucket scans.
#include "pack/suffix_array.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint16_t Empty = 0xFFFF;  // above every position, as is Empty - 1

struct Buckets {
  std::vector<int> lStart;  // per symbol: where its L suffixes begin
  std::vector<int> sStart;  // per symbol: where its S suffixes begin
};

template <typename Symbol>
Buckets CountBuckets(const Symbol* s, int n, int upper, const std::vector<char>& isS) {
  // counts[0][c]: L suffixes of c; counts[1][c + 1]: S suffixes of c. One
  // array and an index in place of an unpredictable branch.
  std::vector<int> counts(2 * (upper + 2));
  for (int i = 0; i < n; ++i) ++counts[isS[i] * (upper + 3) + s[i]];
  Buckets b{std::vector<int>(upper + 2), std::vector<int>(upper + 2)};
  for (int c = 0; c <= upper; ++c) {
    b.sStart[c] = counts[c];
    b.lStart[c + 1] = counts[upper + 2 + c + 1];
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
void Induce(const Symbol* s, int n, const std::vector<char>& isS, const Buckets& b,
            const std::vector<int>& lms, uint16_t* sa) {
  std::fill(sa, sa + n, Empty);
  std::vector<int> next(b.sStart.begin(), b.sStart.end());
  for (const int d : lms) sa[next[s[d]]++] = static_cast<uint16_t>(d);
  next.assign(b.lStart.begin(), b.lStart.end());
  sa[next[s[n - 1]]++] = static_cast<uint16_t>(n - 1);
  for (int i = 0; i < n; ++i) {
    const int u = static_cast<uint16_t>(sa[i] - 1);  // Empty and 0 wrap to n or more
    if (u < n && !isS[u]) sa[next[s[u]]++] = static_cast<uint16_t>(u);
  }
  next.assign(b.lStart.begin(), b.lStart.end());
  for (int i = n - 1; i >= 0; --i) {
    const int u = static_cast<uint16_t>(sa[i] - 1);
    if (u < n && isS[u]) sa[--next[s[u] + 1]] = static_cast<uint16_t>(u);
  }
}

template <typename Symbol>
void Sort(const Symbol* s, int n, int upper, uint16_t* sa) {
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
  std::vector<char> isS(n, 0);
  for (int i = n - 2; i >= 0; --i) isS[i] = s[i] == s[i + 1] ? isS[i + 1] : s[i] < s[i + 1];
  const Buckets b = CountBuckets(s, n, upper, isS);
  // Branch-free: the types are as good as random.
  std::vector<int> lmsIndex(n + 1, -1);
  std::vector<int> lms(n / 2 + 1);
  int m = 0;
  for (int i = 1; i < n; ++i) {
    const bool isLms = !isS[i - 1] && isS[i];
    lmsIndex[i] = isLms ? m : -1;
    lms[m] = i;
    m += isLms;
  }
  lms.resize(m);
  Induce(s, n, isS, b, lms, sa);
  if (m == 0) return;
  // Name the LMS substrings in their induced order; equal ones share a name.
  std::vector<int> sorted(m + 1);
  int k = 0;
  for (int i = 0; i < n; ++i) {
    sorted[k] = sa[i];
    k += lmsIndex[sa[i]] != -1;
  }
  sorted.resize(m);
  std::vector<int> reduced(m);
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
  std::vector<uint16_t> reducedSa(m);
  Sort(reduced.data(), m, name, reducedSa.data());
  for (int i = 0; i < m; ++i) sorted[i] = lms[reducedSa[i]];
  Induce(s, n, isS, b, sorted, sa);
}

}  // namespace

// The block's bytes are sorted as they are (a quarter of the cache an int
// copy would take); the reduced strings, as ints.
void SuffixArray(const uint8_t* t, int n, uint16_t* sa) {
  Sort(t, n, 255, sa);
}
