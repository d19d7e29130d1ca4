// Time of day, monotonic time and interval waits.
#pragma once

#include <cstdint>

struct TimeOfDay {
  uint8_t hour, minute, second, hundredths;
};

TimeOfDay LocalTimeOfDay();
uint64_t MonotonicMicroseconds();
// Sleeps through signals, except that a pending break key ends it early.
void SleepMicroseconds(uint32_t microseconds);
