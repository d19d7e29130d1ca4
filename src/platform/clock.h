// Time of day, monotonic time and interval waits.
#pragma once

#include <cstdint>

struct TimeOfDay {
  uint8_t hour, minute, second, hundredths;
};

TimeOfDay LocalTimeOfDay();
uint64_t MonotonicMicroseconds();
void SleepMicroseconds(uint32_t microseconds);
