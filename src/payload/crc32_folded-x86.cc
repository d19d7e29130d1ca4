// Folding by carry-less multiplication as Intel's paper "Fast CRC
// Computation for Generic Polynomials Using PCLMULQDQ Instruction" gives it
// for the reflected polynomial 0xEDB88320: four 128-bit lanes folded 64
// bytes ahead, then into one lane, to 64 bits, and a Barrett reduction to
// the 32-bit remainder. The constants are the paper's for this polynomial,
// bit-reflected.
#include <cpuid.h>
#include <emmintrin.h>
#include <wmmintrin.h>

#include "payload/crc32_folded.h"

namespace {

// Folding four lanes, folding one, 64 bits to 32, the polynomial with its
// x^32, and the Barrett constant.
constexpr long long K1 = 0x0154442bd4;
constexpr long long K2 = 0x01c6e41596;
constexpr long long K3 = 0x01751997d0;
constexpr long long K4 = 0x00ccaa009e;
constexpr long long K5 = 0x0163cd6124;
constexpr long long P = 0x01db710641;
constexpr long long Mu = 0x01f7011641;

[[gnu::target("pclmul")]] inline __m128i Fold(__m128i lane, __m128i constants, __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
  const __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
  return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

}  // namespace

bool CanFoldCrc() {
  unsigned a, b, c, d;
  return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_PCLMUL) != 0;
}

[[gnu::target("pclmul")]] uint32_t FoldedCrc(uint32_t crc, const uint8_t* bytes, size_t count) {
  const uint8_t* end = bytes + count;
  __m128i x1 = _mm_xor_si128(Load(bytes), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = Load(bytes + 16);
  __m128i x3 = Load(bytes + 32);
  __m128i x4 = Load(bytes + 48);
  bytes += 64;
  const __m128i k1k2 = _mm_set_epi64x(K2, K1);
  while (end - bytes >= 64) {
    x1 = Fold(x1, k1k2, Load(bytes));
    x2 = Fold(x2, k1k2, Load(bytes + 16));
    x3 = Fold(x3, k1k2, Load(bytes + 32));
    x4 = Fold(x4, k1k2, Load(bytes + 48));
    bytes += 64;
  }
  const __m128i k3k4 = _mm_set_epi64x(K4, K3);
  x1 = Fold(x1, k3k4, x2);
  x1 = Fold(x1, k3k4, x3);
  x1 = Fold(x1, k3k4, x4);
  for (; bytes < end; bytes += 16) x1 = Fold(x1, k3k4, Load(bytes));

  // 128 bits to 64, then to 32 plus the carry, then Barrett.
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
  const __m128i k5 = _mm_set_epi64x(0, K5);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00),
                     _mm_srli_si128(x1, 4));
  const __m128i pMu = _mm_set_epi64x(Mu, P);
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), pMu, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), pMu, 0x00);
  x1 = _mm_xor_si128(x1, t);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x1, 4)));
}
