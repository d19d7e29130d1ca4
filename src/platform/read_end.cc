#include "platform/read_end.h"

uint16_t RecordsBeforeReadEnd(const DosFile& file, uint64_t position, uint16_t count) {
  if (position >= file.readEnd) return 0;
  const uint64_t recordSize = file.recordSize == 0 ? 1 : file.recordSize;
  const uint64_t records = (file.readEnd - position) / recordSize;
  return records < count ? static_cast<uint16_t>(records) : count;
}

uint64_t SizeBeforeReadEnd(const DosFile& file, uint64_t hostSize) {
  return hostSize < file.readEnd ? hostSize : file.readEnd;
}
