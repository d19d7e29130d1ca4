// Builds an installer: the stub, the title block, then one record per file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pack/inputs.h"

// Chunks read and compressed at a time: about 14 MB of data and 16 MB of
// streams whatever the file sizes, and enough chunks to keep every thread busy.
constexpr size_t BatchChunks = 1024;

struct PackOptions {
  std::string title;  // at most SealedTitleMaxLength code page 437 codes
  int threads = 1;    // the output is the same for any count
  bool progress = false;
  size_t batchChunks = BatchChunks;  // the output is the same for any size too
  // Written first after the title block under seal version 3; empty: no
  // settings, and the seal keeps SealVersionWithoutSettings.
  std::vector<uint8_t> settingsRecord;
};

struct PackSummary {
  uint64_t bytesIn = 0;
  uint64_t payloadBytes = 0;    // title block and records
  uint64_t installerBytes = 0;  // stub and payload
};

// One chunk to compress: at most ChunkDataMax bytes of a file.
struct ChunkJob {
  const uint8_t* data;
  uint16_t length;
};

// Bytes packed before this batch and in all, for the progress line.
struct ProgressLine {
  uint64_t doneBefore;
  uint64_t total;
};

// Compresses every job on `threads` threads; streams[i] gets job i's stored
// bytes (bias applied), whatever the thread count. With `progress`, a
// progress line goes to standard error as chunks finish.
void CompressChunks(const std::vector<ChunkJob>& jobs, int threads,
                    std::vector<std::vector<uint8_t>>* streams, const ProgressLine* progress);
// The 80-byte title block, without the seal.
std::vector<uint8_t> FormatTitle(const std::string& title);
// A record is its header (scrambled name, CRC and size of the data), the
// extension area when the attributes or a name over RecordNameMaxLength
// bytes need one, the 2-byte length and bytes of each chunk, then the 0
// terminator. Without attributes the record is the design's.
void AppendRecordHeader(const std::string& storedName, uint32_t crc, uint32_t size,
                        std::vector<uint8_t>* out, const StoredAttributes& attributes = {});
void AppendChunk(const std::vector<uint8_t>& stream, std::vector<uint8_t>* out);
void AppendRecordEnd(std::vector<uint8_t>* out);

// Writes the installer to `output` through a temporary file beside it that
// is renamed at the end with mode 0755; on failure the temporary file is
// removed and *error says why. Files are read and compressed options.batchChunks
// chunks at a time; a file whose size is not the one listed is an error. The
// title block is written last once more, with the seal of the payload after
// it in its tail.
bool WriteInstaller(const std::vector<uint8_t>& stub, const std::vector<InputFile>& files,
                    const PackOptions& options, const std::string& output, PackSummary* summary,
                    std::string* error);
