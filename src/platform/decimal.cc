/*
 * Collects digits lowest first, then reverses them; 0 still gives one digit.
 */
#include "platform/decimal.h"

int AppendDecimal(char* out, uint32_t n) {
  char digits[DecimalDigitsMax];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  for (int i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
  return count;
}
