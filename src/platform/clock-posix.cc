#include <errno.h>
#include <time.h>

#include "platform/clock.h"
#include "platform/process.h"

TimeOfDay LocalTimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  time_t seconds = now.tv_sec;
  tm local{};
  localtime_r(&seconds, &local);
  return TimeOfDayOf(local.tm_hour, local.tm_min, local.tm_sec, now.tv_nsec);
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
