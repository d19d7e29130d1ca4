#include "pack/installer_writer.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "pack/compress.h"
#include "pack/host.h"
#include "payload/crc32.h"
#include "payload/format.h"
#include "payload/seal.h"

namespace {

// Files are read and compressed in batches of about this many bytes, so
// small files share the threads and memory stays bounded.
constexpr size_t BatchBytes = size_t{32} << 20;

ShortText TextOfString(const std::string& s) {
  return TextOfBytes(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int>(s.size()));
}

void CompressOne(const ChunkJob& job, std::vector<uint8_t>* stored) {
  uint8_t stream[ChunkBufferSize];
  const uint16_t length = CompressChunk(job.data, job.length, stream);
  ApplyChunkBias(stream, length);
  stored->assign(stream, stream + length);
}

void ShowPackProgress(const ProgressLine& line, uint64_t done) {
  const uint64_t at = line.doneBefore + done;
  const double percent = line.total ? 100.0 * double(at) / double(line.total) : 100.0;
  std::fprintf(stderr, "\rzerith-pack: %5.1f%%  %llu of %llu bytes", percent,
               static_cast<unsigned long long>(at), static_cast<unsigned long long>(line.total));
  std::fflush(stderr);
}

}  // namespace

void CompressChunks(const std::vector<ChunkJob>& jobs, int threads,
                    std::vector<std::vector<uint8_t>>* streams, const ProgressLine* progress) {
  streams->assign(jobs.size(), {});
  std::atomic<size_t> next{0};
  std::atomic<uint64_t> done{0};
  auto work = [&](bool reports) {
    for (size_t i = next++; i < jobs.size(); i = next++) {
      CompressOne(jobs[i], &(*streams)[i]);
      done += jobs[i].length;
      if (reports && progress) ShowPackProgress(*progress, done);
    }
  };
  const int extra = std::max(0, std::min<int>(threads, static_cast<int>(jobs.size())) - 1);
  std::vector<std::thread> pool;
  for (int i = 0; i < extra; ++i) pool.emplace_back(work, false);
  work(true);
  for (std::thread& t : pool) t.join();
}

std::vector<uint8_t> FormatTitle(const std::string& title) {
  uint8_t block[TitleBlockSize];
  ShortText text = TextOfString(title);
  FormatTitleBlock(ScrambleText(text), block);
  return std::vector<uint8_t>(block, block + TitleBlockSize);
}

void AppendRecord(const std::string& storedName, const uint8_t* data, size_t size,
                  const std::vector<uint8_t>* const* chunks, size_t chunkCount,
                  std::vector<uint8_t>* out) {
  RecordHeader header = {};
  std::memcpy(header.signature, RecordSignature, sizeof header.signature);
  header.name = ScrambleText(TextOfString(storedName));
  uint32_t crc = 0;
  for (size_t at = 0; at < size; at += ChunkDataMax)
    crc = Crc32Update(crc, data + at,
                      static_cast<uint16_t>(std::min<size_t>(ChunkDataMax, size - at)));
  header.crc = crc;
  header.size = static_cast<int32_t>(size);
  header.reserved = 0;
  uint8_t bytes[RecordHeaderSize];
  FormatRecordHeader(header, bytes);
  out->insert(out->end(), bytes, bytes + RecordHeaderSize);
  for (size_t i = 0; i < chunkCount; ++i) {
    uint8_t length[ChunkLengthSize];
    WriteLe16(length, static_cast<uint16_t>(chunks[i]->size()));
    out->insert(out->end(), length, length + ChunkLengthSize);
    out->insert(out->end(), chunks[i]->begin(), chunks[i]->end());
  }
  out->push_back(0);
  out->push_back(0);
}

namespace {

struct Batch {
  std::vector<std::vector<uint8_t>> contents;
  std::vector<ChunkJob> jobs;
  std::vector<size_t> firstJob;  // per file
};

bool ReadBatch(const std::vector<InputFile>& files, size_t begin, size_t end, Batch* batch,
               std::string* error) {
  batch->contents.assign(end - begin, {});
  batch->jobs.clear();
  batch->firstJob.clear();
  for (size_t i = begin; i < end; ++i) {
    std::vector<uint8_t>& bytes = batch->contents[i - begin];
    std::string why;
    if (!ReadFileBytes(files[i].path, &bytes, &why)) {
      *error = files[i].path + ": " + why;
      return false;
    }
    if (bytes.size() >= StoredFileLimit) {
      *error = files[i].path + ": grew to 2 GiB or more while packing";
      return false;
    }
    batch->firstJob.push_back(batch->jobs.size());
    for (size_t at = 0; at < bytes.size(); at += ChunkDataMax)
      batch->jobs.push_back({bytes.data() + at, static_cast<uint16_t>(std::min<size_t>(
                                                    ChunkDataMax, bytes.size() - at))});
  }
  batch->firstJob.push_back(batch->jobs.size());
  return true;
}

// The payload after the title block as it goes out, for the seal.
struct SealedPart {
  uint64_t length = 0;
  uint32_t crc = 0;
};

bool WriteSealedPart(PendingOutput& output, SealedPart& part, const std::vector<uint8_t>& bytes,
                     std::string* error) {
  part.length += bytes.size();
  part.crc = Crc32UpdateLong(part.crc, bytes.data(), bytes.size());
  return WriteOutput(output, bytes.data(), bytes.size(), error);
}

// The title block again, now with the seal of everything after it.
bool SealTitleBlock(PendingOutput& output, size_t stubSize, const std::string& title,
                    const SealedPart& part, std::string* error) {
  if (part.length > SealLengthMax) {
    *error = "the payload is over the seal's limit of 2^48 bytes";
    return false;
  }
  std::vector<uint8_t> bytes = FormatTitle(title);
  uint8_t block[TitleBlockSize];
  std::memcpy(block, bytes.data(), TitleBlockSize);
  Seal seal;
  seal.length = part.length;
  seal.crc = part.crc;
  PutSeal(seal, block);
  return RewriteOutput(output, stubSize, block, TitleBlockSize, error);
}

bool PackAll(const std::vector<uint8_t>& stub, const std::vector<InputFile>& files,
             const PackOptions& options, PendingOutput& output, PackSummary* summary,
             std::string* error) {
  const std::vector<uint8_t> title = FormatTitle(options.title);
  if (!WriteOutput(output, stub.data(), stub.size(), error) ||
      !WriteOutput(output, title.data(), title.size(), error))
    return false;
  SealedPart sealed;
  summary->bytesOut = stub.size() + title.size();
  uint64_t total = 0;
  for (const InputFile& f : files) total += f.size;
  Batch batch;
  std::vector<std::vector<uint8_t>> streams;
  for (size_t begin = 0; begin < files.size();) {
    size_t end = begin;
    size_t bytes = 0;
    while (end < files.size() && (end == begin || bytes + files[end].size <= BatchBytes))
      bytes += files[end++].size;
    if (!ReadBatch(files, begin, end, &batch, error)) return false;
    const ProgressLine line = {summary->bytesIn, total};
    CompressChunks(batch.jobs, options.threads, &streams, options.progress ? &line : nullptr);
    std::vector<uint8_t> records;
    for (size_t i = begin; i < end; ++i) {
      const std::vector<uint8_t>& data = batch.contents[i - begin];
      const size_t first = batch.firstJob[i - begin];
      const size_t count = batch.firstJob[i - begin + 1] - first;
      std::vector<const std::vector<uint8_t>*> chunks;
      for (size_t c = 0; c < count; ++c) chunks.push_back(&streams[first + c]);
      AppendRecord(files[i].storedName, data.data(), data.size(), chunks.data(), count, &records);
      summary->bytesIn += data.size();
    }
    if (!WriteSealedPart(output, sealed, records, error)) return false;
    summary->bytesOut += records.size();
    begin = end;
  }
  if (options.progress) std::fprintf(stderr, "\r\033[K");
  return SealTitleBlock(output, stub.size(), options.title, sealed, error);
}

}  // namespace

bool WriteInstaller(const std::vector<uint8_t>& stub, const std::vector<InputFile>& files,
                    const PackOptions& options, const std::string& output, PackSummary* summary,
                    std::string* error) {
  if (options.title.size() > size_t{SealedTitleMaxLength}) {
    *error = "title is " + std::to_string(options.title.size()) + " characters, the limit is " +
             std::to_string(SealedTitleMaxLength);
    return false;
  }
  PendingOutput pending;
  std::string why;
  if (!BeginOutput(output, &pending, &why)) {
    *error = "cannot create a temporary file beside " + output + ": " + why;
    return false;
  }
  if (!PackAll(stub, files, options, pending, summary, &why)) {
    AbandonOutput(pending);
    *error = why.find(':') == std::string::npos ? output + ": " + why : why;
    return false;
  }
  if (!FinishOutput(pending, &why)) {
    AbandonOutput(pending);
    *error = output + ": " + why;
    return false;
  }
  return true;
}
