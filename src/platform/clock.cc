#include "platform/clock.h"

TimeOfDay TimeOfDayOf(int hour, int minute, int second, long nanoseconds) {
  TimeOfDay t;
  t.hour = static_cast<uint8_t>(hour);
  t.minute = static_cast<uint8_t>(minute);
  // A leap second shows as 60 on some systems; DOS clocks stop at 59.
  t.second = static_cast<uint8_t>(second > 59 ? 59 : second);
  t.hundredths = static_cast<uint8_t>(nanoseconds / 10000000);
  return t;
}
