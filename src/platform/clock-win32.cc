// The clock and waits on Windows.
#include <windows.h>

#include "platform/clock.h"
#include "platform/process-win32.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

// Local time, as the PC's clock kept it: on Windows it costs the stub
// nothing.
TimeOfDay TimeOfDayNow() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return TimeOfDayOf(now.wHour, now.wMinute, now.wSecond, now.wMilliseconds * 1000000L);
}

uint64_t MonotonicMicroseconds() {
  LARGE_INTEGER frequency, count;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&count);
  const uint64_t ticks = static_cast<uint64_t>(count.QuadPart);
  const uint64_t perSecond = static_cast<uint64_t>(frequency.QuadPart);
  return ticks / perSecond * 1000000u + ticks % perSecond * 1000000u / perSecond;
}

void SleepMicroseconds(uint32_t microseconds) {
  // Sleep() rounds up to the system tick (15.6 ms by default), which would
  // stretch every animation step; a high-resolution timer keeps the pace.
  // Older systems without one get the ordinary timer.
  static HANDLE timer = nullptr;
  if (timer == nullptr) {
    timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                   TIMER_ALL_ACCESS);
    if (timer == nullptr) timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
  }
  // The break key ends the wait at once, for the caller to act on.
  const HANDLE breakEvent = static_cast<HANDLE>(BreakEvent());
  LARGE_INTEGER due;
  due.QuadPart = -static_cast<LONGLONG>(microseconds) * 10;  // relative, in 100 ns
  if (timer != nullptr && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
    const HANDLE handles[] = {timer, breakEvent};
    WaitForMultipleObjects(2, handles, FALSE, INFINITE);
  } else {
    WaitForSingleObject(breakEvent, (microseconds + 999) / 1000);
  }
}
