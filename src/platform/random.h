// The shared 32-bit pseudo-random generator.
#pragma once

#include <cstdint>

#include "platform/clock.h"

constexpr uint32_t RandomMultiplier = 0x08088405;  // 134775813

extern uint32_t RandomSeed;  // 0 at program start

// second * 2^24 + hundredths * 2^16 + hour * 2^8 + minute.
uint32_t SeedOfTime(const TimeOfDay& t);
// RandomSeed := SeedOfTime of the time of day (TimeOfDayNow).
void SeedFromClock();
// Steps the state, then gives (RandomSeed * n) div 2^32: a value below n.
uint16_t RandomBelow(uint16_t n);
