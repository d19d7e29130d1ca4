#include "extract/record_totals.h"

#include "extract/run_files.h"
#include "payload/payload_offset.h"
#include "platform/io_result.h"
#include "platform/process.h"

namespace {

uint64_t RoundedUp(uint64_t bytes, uint32_t blockSize) {
  return (bytes + blockSize - 1) / blockSize * blockSize;
}

}  // namespace

WalkFault CountRecords(uint32_t blockSize, RecordTotals* totals, LineBuffer* fault) {
  if (blockSize == 0) blockSize = 1;
  PayloadWalk walk{.file = &InstallerFile,
                   .input = static_cast<uint8_t*>(AllocateBuffer(ChunkBufferSize))};
  walk.payloadOffset = PayloadOffset();
  walk.position = PayloadRecordsAt;
  WalkFault walked = WalkFault::None;
  while (walked == WalkFault::None && !PayloadWalkEnded(walk)) {
    WalkedRecord record;
    walked = WalkRecord(walk, false, &record);
    CountEntry(totals->entries, record);
    if (IsDirectoryRecord(record)) totals->need += blockSize;
    if (record.header.size <= 0) continue;
    const auto size = static_cast<uint64_t>(record.header.size);
    totals->bytes += size;
    if (!IsLinkRecord(record)) totals->need += RoundedUp(size, blockSize);
  }
  ReleaseBuffer(walk.input, ChunkBufferSize);
  if (walked == WalkFault::CutChunks) walked = WalkFault::None;
  if (walked != WalkFault::None && fault != nullptr) DescribeWalkFault(walk, walked, *fault);
  SeekRecord(InstallerFile, static_cast<int32_t>(PayloadOffset() + PayloadRecordsAt));
  StopOnIoError();
  return walked;
}
