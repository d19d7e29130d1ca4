// Builds an installer: the stub, the title block, then one record per file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pack/inputs.h"

struct PackOptions {
  std::string title;  // at most SealedTitleMaxLength bytes, stored as given
  int threads = 1;    // the output is the same for any count
  bool progress = false;
};

struct PackSummary {
  uint64_t bytesIn = 0;
  uint64_t bytesOut = 0;  // the whole installer, stub included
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
// Appends one record: header (scrambled name, CRC and size of the data),
// the 2-byte length and bytes of each chunk, the 0 terminator.
void AppendRecord(const std::string& storedName, const uint8_t* data, size_t size,
                  const std::vector<uint8_t>* const* chunks, size_t chunkCount,
                  std::vector<uint8_t>* out);

// Writes the installer to `output` through a temporary file beside it that
// is renamed at the end with mode 0755; on failure the temporary file is
// removed and *error says why. The title block is written last once more,
// with the seal of the payload after it in its tail.
bool WriteInstaller(const std::vector<uint8_t>& stub, const std::vector<InputFile>& files,
                    const PackOptions& options, const std::string& output, PackSummary* summary,
                    std::string* error);
