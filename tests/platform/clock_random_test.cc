/*
 * Checks the random generator, the seed packed from a time of day and the clock calls that supply
 * it. RandomSeed holds the generator's state between calls and is shared by the whole process, so
 * a test that draws stores a seed first. Fixed inputs are compared with exact values. Where the
 * running clock is the input, the time of day is read between two readings of the same clock and
 * the attempt is repeated if they differ, so a tick in between is not a failure.
 */
#include <gtest/gtest.h>
#include <time.h>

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
  // 3698175007 * 3 is 11094525021, and div 2^32 that gives 2. The two states before it stay below
  // 2^32 when tripled, hence their 0.
  EXPECT_EQ(2, RandomBelow(3));
  EXPECT_EQ(3698175007u, RandomSeed);
  // The state steps to 0xFFFFFFFF, taken as unsigned: (0xFFFFFFFF * 65535)
  // div 2^32.
  RandomSeed = 0x4D60AE66;
  EXPECT_EQ(65534, RandomBelow(65535));
  EXPECT_EQ(0xFFFFFFFFu, RandomSeed);
  // A bound of 0 makes the product 0, so the result is 0; no division by n takes part.
  EXPECT_EQ(0, RandomBelow(0));
}

TEST(RandomBelow, ScalesOneStepByEachBound) {
  // Worked out apart from the code: the state steps once, whatever n is, and
  // n scales the new state (1655067934 from 12345).
  struct Case {
    uint32_t seed;
    uint16_t n;
    uint16_t value;
    uint32_t next;
  } const cases[] = {
      {12345, 1, 0, 1655067934u},         {12345, 2, 0, 1655067934u},
      {12345, 3, 1, 1655067934u},         {12345, 100, 38, 1655067934u},
      {12345, 65535, 25253, 1655067934u}, {0xFFFFFFFF, 65535, 63478, 4160191484u},
      {0x80000000, 2, 1, 2147483649u},    {0xDEADBEEF, 1000, 372, 1599076012u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.seed << " below " << c.n);
    RandomSeed = c.seed;
    // For 12345 and 100, 1655067934 * 100 div 2^32 is 38. For 0x80000000 and 2, the new state
    // 2147483649 doubled just passes 2^32 and gives 1.
    EXPECT_EQ(c.value, RandomBelow(c.n));
    EXPECT_EQ(c.next, RandomSeed);
  }
  RandomSeed = 12345;
  const uint16_t draws[5] = {38, 28, 7, 55, 63};
  // The seed is not stored again between draws: the first repeats the table's 38, and the rest
  // come out right only if the state carries over.
  for (uint16_t expected : draws) EXPECT_EQ(expected, RandomBelow(100));
  EXPECT_EQ(2721613530u, RandomSeed);
}

// From the top byte down the seed holds second, hundredths, hour, minute: 13:45:30.99 gives 0x1E,
// 0x63, 0x0D, 0x2D. The last two rows set one field alone to pin its byte.
TEST(SeedOfTime, PacksSecondHundredthsHourMinute) {
  struct Case {
    TimeOfDay t;
    uint32_t seed;
  } const cases[] = {
      {{0, 0, 0, 0}, 0}, {{13, 45, 30, 99}, 0x1E630D2D}, {{23, 59, 59, 0}, 0x3B00173B},
      {{0, 1, 0, 0}, 1}, {{1, 0, 0, 0}, 0x100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.t.hour} << ":" << int{c.t.minute} << ":"
                                    << int{c.t.second} << "." << int{c.t.hundredths});
    EXPECT_EQ(c.seed, SeedOfTime(c.t));
  }
}

bool SameTime(const TimeOfDay& a, const TimeOfDay& b) {
  return a.hour == b.hour && a.minute == b.minute && a.second == b.second &&
         a.hundredths == b.hundredths;
}

TEST(SeedFromClock, TakesTheTimeOfDayNow) {
  // Read the clock on both sides; when both agree, the seed's own reading
  // in between saw the same hundredth.
  for (int attempt = 0; attempt < 20; ++attempt) {
    const TimeOfDay before = TimeOfDayNow();
    SeedFromClock();
    const uint32_t seed = RandomSeed;
    if (!SameTime(before, TimeOfDayNow())) continue;
    EXPECT_EQ(SeedOfTime(before), seed);
    return;
  }
  FAIL() << "the clock never held still for a hundredth";
}

// Hundredths are nanoseconds div 10000000, so 9999999 still gives 0 and 10000000 gives 1. Second
// 60 becomes 59 but keeps its fraction: 500000000 ns stays 50.
TEST(TimeOfDayOf, ClampsTheLeapSecondAndCutsToHundredths) {
  struct Case {
    int hour, minute, second;
    long nanoseconds;
    TimeOfDay expected;
  } const cases[] = {
      {0, 0, 0, 0, {0, 0, 0, 0}},
      {23, 59, 59, 999999999, {23, 59, 59, 99}},
      {23, 59, 60, 500000000, {23, 59, 59, 50}},
      {12, 30, 15, 9999999, {12, 30, 15, 0}},
      {7, 5, 3, 10000000, {7, 5, 3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hour << ":" << c.minute << ":" << c.second << " + "
                                    << c.nanoseconds << " ns");
    const TimeOfDay t = TimeOfDayOf(c.hour, c.minute, c.second, c.nanoseconds);
    EXPECT_EQ(c.expected.hour, t.hour);
    EXPECT_EQ(c.expected.minute, t.minute);
    EXPECT_EQ(c.expected.second, t.second);
    EXPECT_EQ(c.expected.hundredths, t.hundredths);
  }
}

time_t RealtimeSeconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

TEST(Clock, TimeOfDayNowIsTheClocksTimeOfDayInUtc) {
  // Against gmtime_r of the same clock, read on both sides of ours until a
  // second does not turn in between.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const time_t before = RealtimeSeconds();
    const TimeOfDay t = TimeOfDayNow();
    if (RealtimeSeconds() != before) continue;
    // Despite its name this holds UTC, since gmtime_r applies no time zone.
    tm local{};
    gmtime_r(&before, &local);
    EXPECT_EQ(local.tm_hour, t.hour);
    EXPECT_EQ(local.tm_min, t.minute);
    // tm_sec may be 60 in a leap second, so the expected value gets the same clamp.
    EXPECT_EQ(local.tm_sec > 59 ? 59 : local.tm_sec, t.second);
    return;
  }
  FAIL() << "the second kept turning";
}

TEST(Clock, SleepLastsAtLeastTheTimeAsked) {
  uint64_t start = MonotonicMicroseconds();
  SleepMicroseconds(20000);
  // Only a lower bound is checked, because the scheduler may wake the thread later than asked.
  EXPECT_LE(20000u, MonotonicMicroseconds() - start);
}

}  // namespace
