// What the records add up to, from their headers alone: the counts and
// bytes a run without the screens reports, and the space an install needs.
#pragma once

#include <cstdint>

#include "payload/payload_walk.h"
#include "text/line_buffer.h"

struct RecordTotals {
  EntryCounts entries;
  uint64_t bytes = 0;  // the headers' sizes, for the progress
  uint64_t need = 0;   // in blocks of the size asked for, in bytes
};

// A block size for figures shown without a file system to ask; --info
// names it in its text.
constexpr uint32_t UsualBlockSize = 4096;

// One pass over the records' heads from the first record, and back there for
// ExtractAll. need counts each file's size rounded up to whole blocks of
// blockSize bytes and one block for each directory; a link takes none. A
// record cut off after its header ends the pass and is left to the
// extraction, which names it as every reader does. Any other fault ends it
// too: it is returned, and described into *fault when fault is not null.
WalkFault CountRecords(uint32_t blockSize, RecordTotals* totals, LineBuffer* fault);
