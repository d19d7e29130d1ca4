// Helper of bench/extract-bench.sh: packs a directory tree into a payload
// with the packer's encoder, and extracts a payload in-process with
// ExtractAll, timing the extraction alone.
//
//   zerith-extract-driver pack <tree> <payload>
//   zerith-extract-driver extract <payload> <destination>   prints seconds
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "extract/extract.h"
#include "extract/run_files.h"
#include "pack/compress.h"
#include "payload/crc32.h"
#include "payload/format.h"
#include "payload/seal.h"
#include "platform/console.h"
#include "platform/files.h"
#include "screen/screen_model.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Le16(uint16_t v) {
  uint8_t bytes[2];
  WriteLe16(bytes, v);
  return std::string(reinterpret_cast<char*>(bytes), 2);
}

// One record: header, the file in chunks of ChunkDataMax, the end mark.
std::string PackRecord(const ShortText& scrambledName, const std::string& data) {
  std::string body;
  uint32_t crc = 0;
  // One buffer per thread, because Pack runs this function in several workers at once.
  static thread_local uint8_t stream[ChunkBufferSize];
  for (size_t at = 0; at < data.size(); at += ChunkDataMax) {
    const auto n = static_cast<uint16_t>(std::min<size_t>(ChunkDataMax, data.size() - at));
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data() + at);
    // The CRC covers the plain data, so it is taken from the input and not from the compressed
    // stream.
    crc = Crc32Update(crc, bytes, n);
    const uint16_t length = CompressChunk(bytes, n, stream);
    // The bias is applied to the finished stream only; the length written in front of it stays
    // plain.
    ApplyChunkBias(stream, length);
    body += Le16(length) + std::string(reinterpret_cast<char*>(stream), length);
  }
  // The header comes first in the record but is filled in last, since its CRC is known only after
  // the final chunk. An empty file yields a header with CRC 0, followed directly by the closing
  // zero length.
  RecordHeader header{};
  std::memcpy(header.signature, RecordSignature, sizeof header.signature);
  header.name = scrambledName;
  header.crc = crc;
  header.size = static_cast<int32_t>(data.size());
  uint8_t bytes[RecordHeaderSize];
  FormatRecordHeader(header, bytes);
  return std::string(reinterpret_cast<char*>(bytes), RecordHeaderSize) + body + Le16(0);
}

// Works in three stages: names are scrambled in sequence, records are built in parallel, then the
// seal is computed and everything is written in sorted order. Returns the process's exit status.
int Pack(const fs::path& tree, const char* out) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(tree)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  // Scrambling borrows the one shared generator, so the names are scrambled
  // here, one after another, and only the chunks in the workers.
  std::vector<ShortText> names(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    // Names are stored relative to the tree with a leading backslash, so docs/a.txt below it
    // becomes \docs\a.txt.
    std::string name = "\\" + fs::relative(files[i], tree).string();
    std::replace(name.begin(), name.end(), '/', '\\');
    names[i] = ScrambleText(TextOf(name.c_str()));
  }
  std::vector<std::string> records(files.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  // hardware_concurrency may return 0 when the number is unknown; at least one worker must start
  // or no record would be built.
  for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t) {
    workers.emplace_back([&] {
      // The atomic increment hands each index to exactly one worker, and each writes only its own
      // element of records, so no lock is needed. A worker ends at the first index past the list.
      for (size_t i; (i = next++) < files.size();)
        records[i] = PackRecord(names[i], ReadAll(files[i]));
    });
  }
  // All records must be complete before the seal reads them, and the workers use locals of this
  // function by reference.
  for (auto& worker : workers) worker.join();

  // Sealed as zerith-pack seals: the stub checks it at start-up.
  uint8_t title[TitleBlockSize];
  FormatTitleBlock(ScrambleText(TextOf("Extraction benchmark")), title);
  Seal seal;
  // The seal's length and CRC run over the records alone, in the order they are written below, and
  // not over the title block.
  for (const auto& record : records) {
    seal.length += record.size();
    seal.crc =
        Crc32UpdateLong(seal.crc, reinterpret_cast<const uint8_t*>(record.data()), record.size());
  }
  PutSeal(seal, title);
  FILE* file = std::fopen(out, "wb");
  if (file == nullptr) return 1;
  std::fwrite(title, 1, sizeof title, file);
  for (const auto& record : records) std::fwrite(record.data(), 1, record.size(), file);
  // fclose flushes what is still buffered, so a full disk may show up only here.
  return std::fclose(file) == 0 ? 0 : 1;
}

// ExtractAll takes no arguments: the open payload, the destination, the window and the cursor are
// shared state that must be set up before the call.
int Extract(const char* payload, const std::string& destination) {
  InitScreenModel();
  OpenExisting(InstallerFile, TextOf(payload), 1);
  // Steps over the title block so that extraction starts at the first record.
  SeekRecord(InstallerFile, TitleBlockSize);
  if (TakeIoResult() != 0) return 1;
  AssignText(DestinationPath, TextOf((destination + "/").c_str()));
  SetWindow(14, 11, 79, 18);
  SetCursor(14, 11);
  CurrentAttribute = 7;
  // The clock starts after the payload is open and the screen is set up, so neither counts.
  const auto start = std::chrono::steady_clock::now();
  ExtractAll();
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  std::printf("%.6f\n", seconds.count());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "pack") == 0) return Pack(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "extract") == 0) return Extract(argv[2], argv[3]);
  std::fprintf(stderr,
               "usage: zerith-extract-driver pack <tree> <payload> | extract <payload> <dest>\n");
  // Status 2 marks wrong usage, while 1 stands for a failed pack or extract.
  return 2;
}
