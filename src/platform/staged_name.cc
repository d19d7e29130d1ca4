#include "platform/files.h"

namespace {

int AppendDecimal(char* out, uint32_t n) {
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  for (int i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
  return count;
}

}  // namespace

int FormatStagedSuffix(uint32_t process, uint32_t count, char* out) {
  int n = 0;
  for (const char* p = StagedNamePrefix; *p != '\0'; ++p) out[n++] = *p;
  n += AppendDecimal(out + n, process);
  out[n++] = '-';
  n += AppendDecimal(out + n, count);
  return n;
}
