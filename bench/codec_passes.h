// One timed pass of each codec over one corpus file.
#pragma once

#include <zlib.h>

#include <cstdint>

#include "bench_corpus.h"
#include "payload/format.h"

enum class Codec {
  Memcpy,       // the data copied chunk by chunk into a chunk buffer
  Decompress,   // DecompressChunk of every chunk
  Inflate,      // zlib inflate of the whole file
  Lz4,          // LZ4_decompress_safe of the whole file
  ChunkPath,    // read copy, RemoveChunkBias, DecompressChunk, Crc32Update
  InflatePath,  // zlib inflate, then zlib crc32
  Crc32,        // Crc32Update of the data chunk by chunk
  ZlibCrc32,    // zlib crc32 of the whole file
};
constexpr int CodecCount = 8;

const char* CodecName(Codec codec);

struct PassBuffers {
  uint8_t input[ChunkBufferSize];
  uint8_t output[ChunkBufferSize];
  ByteVector whole;  // as large as the largest file
  z_stream inflater;
};

void OpenPassBuffers(PassBuffers& buffers, size_t largestFile);
void ClosePassBuffers(PassBuffers& buffers);

// Returns a value that depends on the output (a length or a CRC), which
// the caller checks, so no pass can be optimised away or go wrong unseen.
uint64_t RunPass(Codec codec, const CorpusFile& file, PassBuffers& buffers);
