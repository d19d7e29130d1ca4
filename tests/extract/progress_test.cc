// The status line's percentage: integers that give exactly what the
// floating-point formula gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "extract/extract.h"

namespace {

// The formula in floating point, as the percentage was computed before.
uint8_t FloatingPercent(int64_t written, int32_t size) {
  if (size == 0) return 100;
  const double percent = std::round(static_cast<double>(written) / size * 100.0);
  double low = std::fmod(percent, 256.0);
  if (low < 0) low += 256.0;
  return static_cast<uint8_t>(low);
}

// xorshift64: the same pairs on every run.
struct Pairs {
  uint64_t state = 0x9E3779B97F4A7C15u;
  uint64_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
};

}  // namespace

TEST(ProgressPercent, RoundsHalvesAwayAndKeepsTheLow8Bits) {
  struct Case {
    int64_t written;
    int32_t size;
    uint8_t expected;
  } const cases[] = {
      {0, 100, 0},
      {1, 3, 33},
      {2, 3, 67},
      {1, 8, 13},
      {3, 8, 38},
      {1, 200, 1},
      {100, 100, 100},
      {0, 0, 100},
      {7, 0, 100},
      {300, 100, 44},
      {256, 100, 0},
      {1, -4, 231},
      {0, -4, 0},
      {int64_t{1} << 40, 1, 0},
      {13884, 1000000000, 0},
      // The quotient rounded to a double lies just below the half.
      {23, 40, 57},
      {41, 40, 102},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.written) + " of " + std::to_string(c.size));
    EXPECT_EQ(c.expected, ProgressPercent(c.written, c.size));
  }
}

TEST(ProgressPercent, MatchesTheFloatingPointFormula) {
  constexpr int64_t Wide[] = {std::numeric_limits<int64_t>::min(),
                              std::numeric_limits<int64_t>::min() + 1,
                              std::numeric_limits<int64_t>::max(),
                              (int64_t{1} << 53) - 1,
                              int64_t{1} << 53,
                              (int64_t{1} << 53) + 1,
                              -(int64_t{1} << 53) - 1,
                              (int64_t{1} << 62) + 12345,
                              -1,
                              1};
  constexpr int32_t Sizes[] = {std::numeric_limits<int32_t>::min(),
                               std::numeric_limits<int32_t>::max(),
                               -1,
                               1,
                               3,
                               40,
                               200,
                               16384,
                               1000000007};
  for (const int64_t written : Wide) {
    for (const int32_t size : Sizes) {
      ASSERT_EQ(FloatingPercent(written, size), ProgressPercent(written, size))
          << written << " of " << size;
    }
  }
  // Every written total up to three times the size, for the sizes where
  // the halves lie densest.
  for (int32_t size = 1; size <= 1200; ++size) {
    for (int64_t written = 0; written <= 3 * int64_t{size}; ++written) {
      ASSERT_EQ(FloatingPercent(written, size), ProgressPercent(written, size))
          << written << " of " << size;
    }
  }
  // Pairs of every sign and magnitude.
  Pairs pairs;
  for (int i = 0; i < 1000000; ++i) {
    const auto written = static_cast<int64_t>(pairs.Next()) >> (pairs.Next() % 64);
    const auto size = static_cast<int32_t>(pairs.Next()) >> (pairs.Next() % 32);
    ASSERT_EQ(FloatingPercent(written, size), ProgressPercent(written, size))
        << written << " of " << size;
  }
}
