// Time on DOS: the time of day from int 21h 2Ch; waits and the monotonic
// clock from the BIOS tick count at 0040:006C, refined by the timer's own
// counter, which runs at 1,193,182 Hz and wraps at every tick.
#include <cstdint>

#include "platform/bios-dos.h"
#include "platform/clock.h"
#include "platform/process.h"

namespace {

constexpr uint16_t BiosDataSegment = 0x0040;
constexpr uint16_t TickCountAt = 0x006C;
constexpr uint32_t TicksPerDay = 0x1800B0;
// Microseconds per timer count, times 2^20.
constexpr uint64_t MicrosecondsPerCountShifted = 878797;

struct ClockState {
  uint64_t lastCounts = 0;
  uint32_t lastTicks = 0;
  uint64_t days = 0;
};
ClockState clock;

uint8_t In(uint16_t port) {
  uint8_t value;
  asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

void Out(uint16_t port, uint8_t value) {
  asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port));
}

// The counter read together with the tick count, with interrupts off.
uint64_t CountsNow() {
  asm volatile("cli");
  Out(0x43, 0x00);  // latch counter 0
  const uint8_t low = In(0x40);
  const uint8_t high = In(0x40);
  const uint32_t ticks = static_cast<uint32_t>(PeekFar16(BiosDataSegment, TickCountAt)) |
                         static_cast<uint32_t>(PeekFar16(BiosDataSegment, TickCountAt + 2)) << 16;
  asm volatile("sti");
  // The count falls from 65536 to 0 over a tick (the mode set at start).
  const uint32_t elapsed = (0x10000u - (static_cast<uint32_t>(high) << 8 | low)) & 0xFFFF;
  // Midnight sets the tick count back to 0.
  if (ticks < clock.lastTicks) clock.days += TicksPerDay;
  clock.lastTicks = ticks;
  const uint64_t counts = ((clock.days + ticks) << 16) + elapsed;
  // A tick not yet counted while the counter has already wrapped would go
  // back by one tick; the clock stays where it was instead.
  if (counts > clock.lastCounts) clock.lastCounts = counts;
  return clock.lastCounts;
}

}  // namespace

// Counter 0 in mode 2 counts down once per tick (the BIOS's mode 3 counts
// down twice), at the same rate: the ticks stay as they are.
void StartDosClock() {
  Out(0x43, 0x34);
  Out(0x40, 0);
  Out(0x40, 0);
}

void StopDosClock() {
  Out(0x43, 0x36);
  Out(0x40, 0);
  Out(0x40, 0);
}

TimeOfDay TimeOfDayNow() {
  DosRegisters r;
  r.ax = 0x2C00;
  CallDos(r);
  return TimeOfDayOf(HighByte(r.cx), r.cx & 0xFF, HighByte(r.dx),
                     static_cast<long>(r.dx & 0xFF) * 10000000L);
}

uint64_t MonotonicMicroseconds() {
  return (CountsNow() * MicrosecondsPerCountShifted) >> 20;
}

// Ends early for the break key, which the caller acts on.
void SleepMicroseconds(uint32_t microseconds) {
  const uint64_t end = MonotonicMicroseconds() + microseconds;
  while (MonotonicMicroseconds() < end && !BreakPending()) {
  }
}
