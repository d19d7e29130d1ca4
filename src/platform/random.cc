#include "platform/random.h"

#include "platform/clock.h"

uint32_t RandomSeed = 0;

void SeedFromClock() {
  TimeOfDay t = LocalTimeOfDay();
  RandomSeed = (static_cast<uint32_t>(t.second) << 24) |
               (static_cast<uint32_t>(t.hundredths) << 16) | (static_cast<uint32_t>(t.hour) << 8) |
               t.minute;
}

uint16_t RandomBelow(uint16_t n) {
  RandomSeed = RandomSeed * RandomMultiplier + 1;
  return static_cast<uint16_t>((static_cast<uint64_t>(RandomSeed) * n) >> 32);
}
