/*
 * Builds the benchmark's input in memory so that timing later needs no file access and no
 * compression. LoadCorpus collects and sorts the paths, then takes each file through EncodeChunks,
 * Deflate and CompressLz4, and finally through CheckInflate and CheckLz4, which read what those
 * steps stored in the CorpusFile. EncodeChunks checks its own chunks and CRC as it goes. A failed
 * step ends the process through Fail, so a returned corpus has passed its checks.
 */
#include "bench_corpus.h"

#include <lz4.h>
#include <lz4hc.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "pack/compress.h"
#include "payload/crc32.h"
#include "payload/decompress.h"
#include "payload/format.h"

namespace {

// Exits with status 1 instead of returning, so callers need no error path after it.
[[noreturn]] void Fail(const std::string& what, const std::string& file) {
  std::fprintf(stderr, "zerith-codec-bench: %s: %s\n", file.c_str(), what.c_str());
  std::exit(1);
}

// A file that cannot be opened gives an empty vector, because the iterator over the failed stream
// equals the end iterator at once.
ByteVector ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return ByteVector(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ByteVector Deflate(const ByteVector& data, const std::string& name) {
  z_stream z{};
  // Raw deflate, so that inflate computes no checksum of its own.
  if (deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    Fail("deflateInit2", name);
  // The bound depends on the level and window set by deflateInit2, so it is asked for afterwards.
  // With that much room one Z_FINISH call can take the whole input.
  ByteVector out(deflateBound(&z, data.size()));
  z.next_in = const_cast<uint8_t*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) Fail("deflate", name);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

ByteVector CompressLz4(const ByteVector& data, const std::string& name) {
  ByteVector out(static_cast<size_t>(LZ4_compressBound(static_cast<int>(data.size()))));
  int size = LZ4_compress_HC(reinterpret_cast<const char*>(data.data()),
                             reinterpret_cast<char*>(out.data()), static_cast<int>(data.size()),
                             static_cast<int>(out.size()), 12);
  // LZ4_compress_HC returns 0 when it fails, and otherwise the block's size, to which the buffer
  // is then cut.
  if (size <= 0) Fail("LZ4_compress_HC", name);
  out.resize(static_cast<size_t>(size));
  return out;
}

// The window value -15 must match the one in Deflate, or inflate would look for a zlib header. The
// status is kept until inflateEnd has released the state, then judged.
void CheckInflate(const CorpusFile& f) {
  ByteVector out(f.data.size());
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = const_cast<uint8_t*>(f.deflated.data());
  z.avail_in = static_cast<uInt>(f.deflated.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int result = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  if (result != Z_STREAM_END || out != f.data) Fail("inflate does not give the data back", f.name);
}

void CheckLz4(const CorpusFile& f) {
  ByteVector out(f.data.size());
  int size = LZ4_decompress_safe(reinterpret_cast<const char*>(f.lz4.data()),
                                 reinterpret_cast<char*>(out.data()),
                                 static_cast<int>(f.lz4.size()), static_cast<int>(out.size()));
  // The decoder returns the number of bytes written, or a negative value for a malformed block, so
  // the size test catches both failure and short output.
  if (size != static_cast<int>(out.size()) || out != f.data)
    Fail("lz4 does not give the data back", f.name);
}

// Chunks as the packer cuts them: ChunkDataMax data bytes each, the last
// one shorter.
void EncodeChunks(CorpusFile& f) {
  // Both buffers are overwritten by each chunk, so what must last is copied into f.streams and
  // f.stored.
  static uint8_t stream[ChunkBufferSize];
  static uint8_t output[ChunkBufferSize];
  uint32_t crc = 0;
  for (size_t at = 0; at < f.data.size(); at += ChunkDataMax) {
    auto count = static_cast<uint16_t>(std::min<size_t>(ChunkDataMax, f.data.size() - at));
    const uint8_t* data = f.data.data() + at;
    uint16_t length = CompressChunk(data, count, stream);
    bool malformed = false;
    uint16_t produced = DecompressChunk(stream, length, output, &malformed);
    // Decoded output starts with PreambleLength bytes that are not file data, so the expected
    // length includes them and the comparison starts behind them.
    if (malformed || produced != PreambleLength + count ||
        std::memcmp(output + PreambleLength, data, count) != 0) {
      Fail("a chunk does not decode to its data", f.name);
    }
    f.streams.emplace_back(stream, stream + length);
    // The bias goes onto a second copy, which leaves the one in f.streams ready for
    // DecompressChunk as it is.
    f.stored.push_back(f.streams.back());
    ApplyChunkBias(f.stored.back().data(), length);
    // The CRC is carried from chunk to chunk, so it ends as one value for the whole file.
    crc = Crc32Update(crc, data, count);
  }
  f.crc = crc;
  // zlib's CRC-32 complements on entry and exit; undone, it must agree.
  uint32_t zlibCrc =
      static_cast<uint32_t>(crc32(0xFFFFFFFFu, f.data.data(), static_cast<uInt>(f.data.size())));
  if (f.crc != ~zlibCrc) Fail("Crc32Update disagrees with zlib's crc32", f.name);
}

}  // namespace

std::vector<CorpusFile> LoadCorpus(const std::string& directory) {
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    std::string leaf = entry.path().filename().string();
    if (entry.is_regular_file() && leaf != "SHA256SUMS" && leaf != "SOURCES.md") {
      paths.push_back(entry.path());
    }
  }
  // Directory iteration has no specified order; sorting keeps the report's rows in the same order
  // from run to run.
  std::sort(paths.begin(), paths.end());
  std::vector<CorpusFile> files;
  for (const auto& path : paths) {
    CorpusFile f;
    f.name = std::filesystem::relative(path, directory).string();
    f.data = ReadWholeFile(path);
    // Empty files are left out because the report divides by the file size.
    if (f.data.empty()) continue;
    std::fprintf(stderr, "preparing %s\n", f.name.c_str());
    EncodeChunks(f);
    f.deflated = Deflate(f.data, f.name);
    f.lz4 = CompressLz4(f.data, f.name);
    CheckInflate(f);
    CheckLz4(f);
    files.push_back(std::move(f));
  }
  return files;
}
