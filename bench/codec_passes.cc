/*
 * Runs the work that the benchmark times. RunPass picks one function per codec, and each returns a
 * byte count or a CRC that the caller compares with the expected value. Chunk-wise passes
 * overwrite b.output with each chunk, while whole-file passes write to b.whole, so no output
 * outlives the next pass of its kind. The inflate passes share one zlib state, so OpenPassBuffers
 * must run before them and ClosePassBuffers after the last.
 */
#include "codec_passes.h"

#include <lz4.h>

#include <algorithm>
#include <cstring>

#include "payload/crc32.h"
#include "payload/decompress.h"

namespace {

// Makes the compiler assume the bytes behind `p` are read.
inline void KeepBytes(const void* p) {
  // The empty assembly emits no instruction, but its memory clobber forces pending stores to be
  // made. Without it the compiler could drop a copy whose result is overwritten by the next chunk.
  asm volatile("" : : "r"(p) : "memory");
}

// The baseline: it moves the data in the same chunk sizes as the decoder, into the same small
// buffer, so cache effects are comparable.
uint64_t CopyChunks(const CorpusFile& f, PassBuffers& b) {
  uint64_t total = 0;
  for (size_t at = 0; at < f.data.size(); at += ChunkDataMax) {
    size_t count = std::min<size_t>(ChunkDataMax, f.data.size() - at);
    std::memcpy(b.output, f.data.data() + at, count);
    KeepBytes(b.output);
    total += count;
  }
  return total;
}

uint64_t DecompressChunks(const CorpusFile& f, PassBuffers& b) {
  uint64_t total = 0;
  for (const ByteVector& stream : f.streams) {
    // The decoder's count includes the preamble, which is taken off so that the sum equals the
    // file's size.
    total += DecompressChunk(stream.data(), static_cast<uint16_t>(stream.size()), b.output) -
             PreambleLength;
    KeepBytes(b.output);
  }
  return total;
}

uint64_t InflateWhole(const CorpusFile& f, PassBuffers& b) {
  z_stream& z = b.inflater;
  // Resetting reuses the state made by OpenPassBuffers, so a pass does not pay for setup. It also
  // zeroes total_out, which is returned below.
  inflateReset(&z);
  z.next_in = const_cast<uint8_t*>(f.deflated.data());
  z.avail_in = static_cast<uInt>(f.deflated.size());
  z.next_out = b.whole.data();
  // Offers only this file's size, since b.whole may be larger.
  z.avail_out = static_cast<uInt>(f.data.size());
  // Zero cannot match the expected length, as the corpus has no empty files.
  if (inflate(&z, Z_FINISH) != Z_STREAM_END) return 0;
  KeepBytes(b.whole.data());
  return z.total_out;
}

uint64_t Lz4Whole(const CorpusFile& f, PassBuffers& b) {
  int size = LZ4_decompress_safe(reinterpret_cast<const char*>(f.lz4.data()),
                                 reinterpret_cast<char*>(b.whole.data()),
                                 static_cast<int>(f.lz4.size()), static_cast<int>(f.data.size()));
  KeepBytes(b.whole.data());
  // A negative error code becomes 0 here; cast directly it would turn into a huge length.
  return size < 0 ? 0 : static_cast<uint64_t>(size);
}

// What the extractor does per chunk once the stored bytes are in memory; the
// copy stands for the read into the input buffer, which the bias removal
// then changes in place.
uint64_t ChunkPath(const CorpusFile& f, PassBuffers& b) {
  uint32_t crc = 0;
  for (const ByteVector& stored : f.stored) {
    auto length = static_cast<uint16_t>(stored.size());
    // Working on a copy also keeps f.stored biased for the next pass.
    std::memcpy(b.input, stored.data(), length);
    RemoveChunkBias(b.input, length);
    uint16_t produced = DecompressChunk(b.input, length, b.output);
    // Skips the preamble and carries the CRC across chunks, as EncodeChunks did when it computed
    // f.crc.
    crc = Crc32Update(crc, b.output + PreambleLength,
                      static_cast<uint16_t>(produced - PreambleLength));
  }
  return crc;
}

uint64_t InflatePath(const CorpusFile& f, PassBuffers& b) {
  uint64_t size = InflateWhole(f, b);
  uint32_t zlibCrc =
      static_cast<uint32_t>(crc32(0xFFFFFFFFu, b.whole.data(), static_cast<uInt>(size)));
  // The complement is taken in 32 bits and widened afterwards, so the upper half of the result is
  // zero, as in the widened f.crc.
  return ~zlibCrc;  // comparable with Crc32Update's start and end
}

uint64_t CrcChunks(const CorpusFile& f) {
  uint32_t crc = 0;
  for (size_t at = 0; at < f.data.size(); at += ChunkDataMax) {
    auto count = static_cast<uint16_t>(std::min<size_t>(ChunkDataMax, f.data.size() - at));
    crc = Crc32Update(crc, f.data.data() + at, count);
  }
  return crc;
}

// Uses the same start value and final complement as InflatePath, but reads the original data, so
// only the checksum is timed.
uint64_t ZlibCrc(const CorpusFile& f) {
  return ~static_cast<uint32_t>(
      crc32(0xFFFFFFFFu, f.data.data(), static_cast<uInt>(f.data.size())));
}

}  // namespace

const char* CodecName(Codec codec) {
  switch (codec) {
    case Codec::Memcpy:
      return "memcpy";
    case Codec::Decompress:
      return "DecompressChunk";
    case Codec::Inflate:
      return "zlib inflate";
    case Codec::Lz4:
      return "LZ4_decompress_safe";
    case Codec::ChunkPath:
      return "chunk path";
    case Codec::InflatePath:
      return "inflate+crc32";
    case Codec::Crc32:
      return "Crc32Update";
    case Codec::ZlibCrc32:
      return "zlib crc32";
  }
  // Reached only for a value that is not one of the enumerators.
  return "?";
}

// The zeroed z_stream makes zlib use its default allocator, and -15 selects raw deflate as written
// by Deflate in the corpus code.
void OpenPassBuffers(PassBuffers& b, size_t largestFile) {
  b.whole.assign(largestFile, 0);
  b.inflater = z_stream{};
  inflateInit2(&b.inflater, -15);
}

void ClosePassBuffers(PassBuffers& b) {
  inflateEnd(&b.inflater);
}

uint64_t RunPass(Codec codec, const CorpusFile& f, PassBuffers& b) {
  switch (codec) {
    case Codec::Memcpy:
      return CopyChunks(f, b);
    case Codec::Decompress:
      return DecompressChunks(f, b);
    case Codec::Inflate:
      return InflateWhole(f, b);
    case Codec::Lz4:
      return Lz4Whole(f, b);
    case Codec::ChunkPath:
      return ChunkPath(f, b);
    case Codec::InflatePath:
      return InflatePath(f, b);
    case Codec::Crc32:
      return CrcChunks(f);
    case Codec::ZlibCrc32:
      return ZlibCrc(f);
  }
  return 0;
}
