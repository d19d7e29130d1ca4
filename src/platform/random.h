// The shared 32-bit pseudo-random generator.
#pragma once

#include <cstdint>

constexpr uint32_t RandomMultiplier = 0x08088405;  // 134775813

extern uint32_t RandomSeed;  // 0 at program start

// RandomSeed := second * 2^24 + hundredths * 2^16 + hour * 2^8 + minute.
void SeedFromClock();
// Steps the state, then gives (RandomSeed * n) div 2^32: a value below n.
uint16_t RandomBelow(uint16_t n);
