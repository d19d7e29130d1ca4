// Time of day, monotonic time and interval waits.
#pragma once

#include <cstdint>

struct TimeOfDay {
  uint8_t hour, minute, second, hundredths;
};

// The time of day as DOS keeps it, from the host's broken-down time: a
// leap second shows as 59, the fraction as whole hundredths.
TimeOfDay TimeOfDayOf(int hour, int minute, int second, long nanoseconds);
// The host clock's time of day (on Linux in UTC; see clock-posix.cc).
TimeOfDay TimeOfDayNow();
uint64_t MonotonicMicroseconds();
// Sleeps through signals, except that a pending break key ends it early.
void SleepMicroseconds(uint32_t microseconds);
