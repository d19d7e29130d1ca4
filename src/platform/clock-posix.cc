#include <errno.h>
#include <time.h>

#include "platform/clock.h"
#include "platform/process.h"

// The time of day in UTC. The C library's local time would bring its
// time-zone reader into the stub, 6 KB of every installer, and the time only
// seeds the generator.
TimeOfDay TimeOfDayNow() {
  constexpr long SecondsPerDay = 86400;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  long second = static_cast<long>(now.tv_sec % SecondsPerDay);
  if (second < 0) second += SecondsPerDay;
  return TimeOfDayOf(static_cast<int>(second / 3600), static_cast<int>(second / 60 % 60),
                     static_cast<int>(second % 60), now.tv_nsec);
}

uint64_t MonotonicMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

void SleepMicroseconds(uint32_t microseconds) {
  timespec left{static_cast<time_t>(microseconds / 1000000u),
                static_cast<long>(microseconds % 1000000u) * 1000L};
  // A signal (a resize) must not shorten an animation step; the break key
  // ends the wait at once, for the caller to act on.
  while (nanosleep(&left, &left) != 0 && errno == EINTR && !BreakPending()) {
  }
}
