#include "platform/random.h"

uint32_t RandomSeed = 0;

uint32_t SeedOfTime(const TimeOfDay& t) {
  return (static_cast<uint32_t>(t.second) << 24) | (static_cast<uint32_t>(t.hundredths) << 16) |
         (static_cast<uint32_t>(t.hour) << 8) | t.minute;
}

void SeedFromClock() {
  RandomSeed = SeedOfTime(TimeOfDayNow());
}

uint16_t RandomBelow(uint16_t n) {
  RandomSeed = RandomSeed * RandomMultiplier + 1;
  return static_cast<uint16_t>((static_cast<uint64_t>(RandomSeed) * n) >> 32);
}
