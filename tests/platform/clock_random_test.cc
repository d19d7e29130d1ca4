#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/random.h"

namespace {

TEST(RandomBelow, StepsTheGeneratorThenScalesTheState) {
  // Seed 0 gives the states 1, 134775814, 3698175007, ...
  RandomSeed = 0;
  EXPECT_EQ(0, RandomBelow(3));
  EXPECT_EQ(1u, RandomSeed);
  EXPECT_EQ(0, RandomBelow(3));
  EXPECT_EQ(134775814u, RandomSeed);
  EXPECT_EQ(2, RandomBelow(3));
  EXPECT_EQ(3698175007u, RandomSeed);
  // The state steps to 0xFFFFFFFF, taken as unsigned: (0xFFFFFFFF * 65535)
  // div 2^32.
  RandomSeed = 0x4D60AE66;
  EXPECT_EQ(65534, RandomBelow(65535));
  EXPECT_EQ(0xFFFFFFFFu, RandomSeed);
  EXPECT_EQ(0, RandomBelow(0));
}

TEST(RandomBelow, StaysBelowTheBound) {
  RandomSeed = 12345;
  for (uint16_t n : {1, 2, 3, 100, 65535}) {
    SCOPED_TRACE(n);
    for (int i = 0; i < 1000; ++i) ASSERT_GT(n, RandomBelow(n));
  }
}

TEST(SeedFromClock, PacksTheTimeOfDay) {
  SeedFromClock();
  uint32_t seed = RandomSeed;
  EXPECT_GT(60u, seed >> 24);
  EXPECT_GT(100u, (seed >> 16) & 0xFF);
  EXPECT_GT(24u, (seed >> 8) & 0xFF);
  EXPECT_GT(60u, seed & 0xFF);
}

TEST(Clock, SleepLastsAtLeastTheTimeAsked) {
  uint64_t start = MonotonicMicroseconds();
  SleepMicroseconds(20000);
  EXPECT_LE(20000u, MonotonicMicroseconds() - start);
}

TEST(Clock, TimeOfDayIsInRange) {
  TimeOfDay t = LocalTimeOfDay();
  EXPECT_GT(24, t.hour);
  EXPECT_GT(60, t.minute);
  EXPECT_GT(60, t.second);
  EXPECT_GT(100, t.hundredths);
}

}  // namespace
