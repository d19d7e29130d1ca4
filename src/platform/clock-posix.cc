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
  TimeOfDay t;
  t.hour = static_cast<uint8_t>(local.tm_hour);
  t.minute = static_cast<uint8_t>(local.tm_min);
  // A leap second shows as 60 on some systems; DOS clocks stop at 59.
  t.second = static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  t.hundredths = static_cast<uint8_t>(now.tv_nsec / 10000000);
  return t;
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
