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

namespace {

// Decimal digits as AppendDecimal writes them: no leading zero, at most 32
// bits. The first byte after them in *end.
bool ParseDecimal(const char* text, uint32_t* value, const char** end) {
  if (*text < '1' || *text > '9') return false;
  uint64_t n = 0;
  const char* p = text;
  for (; *p >= '0' && *p <= '9'; ++p) {
    n = n * 10 + static_cast<uint64_t>(*p - '0');
    if (n > UINT32_MAX) return false;
  }
  *value = static_cast<uint32_t>(n);
  *end = p;
  return true;
}

}  // namespace

bool ParseStagedName(const char* name, uint32_t* process) {
  for (const char* p = StagedNamePrefix; *p != '\0'; ++p, ++name) {
    if (*name != *p) return false;
  }
  uint32_t count = 0;
  const char* rest = nullptr;
  if (!ParseDecimal(name, process, &rest) || *rest != '-') return false;
  return ParseDecimal(rest + 1, &count, &rest) && *rest == '\0';
}
