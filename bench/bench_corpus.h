// The benchmark's corpus: every file read in place, cut into chunks and
// compressed ahead of timing with each codec under test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using ByteVector = std::vector<uint8_t>;

struct CorpusFile {
  std::string name;                 // path below the corpus directory
  ByteVector data;                  // the file's bytes
  std::vector<ByteVector> streams;  // one per chunk, bias not applied
  std::vector<ByteVector> stored;   // the same chunks as a payload holds them
  ByteVector deflated;              // raw deflate, level 9 (gzip -9 without its frame)
  ByteVector lz4;                   // one lz4 block, HC level 12
  uint32_t crc;                     // Crc32Update of the data from 0
};

// Reads every regular file below `directory` (sorted by path) except the
// corpus's own checksum and source lists, and prepares it. Every encoding is
// decoded once and compared with the data; a mismatch stops the program.
std::vector<CorpusFile> LoadCorpus(const std::string& directory);
