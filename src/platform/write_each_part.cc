#include "platform/files.h"

uint32_t WriteEachPart(DosFile& file, const WritePart* parts, int count) {
  uint32_t done = 0;
  for (int i = 0; i < count; ++i) {
    const uint16_t put = WriteBlock(file, parts[i].bytes, parts[i].count);
    done += put;
    if (put != parts[i].count) break;
  }
  return done;
}
