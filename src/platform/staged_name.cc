#include "platform/decimal.h"
#include "platform/files.h"

int FormatStagedSuffix(uint32_t process, uint32_t count, char* out) {
  int n = 0;
  for (const char* p = StagedNamePrefix; *p != '\0'; ++p) out[n++] = *p;
  n += AppendDecimal(out + n, process);
  out[n++] = '-';
  n += AppendDecimal(out + n, count);
  return n;
}
