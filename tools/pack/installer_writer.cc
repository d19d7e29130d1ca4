/*
 * Writes an installer through a pending output: the stub, the title block, an optional settings
 * record, then the records of the listed entries. The data moves in batches: FillBatch reads
 * pieces of files into one buffer and cuts them into jobs, CompressChunks compresses the jobs in
 * parallel, and FormatBatch joins the streams in file order before they are written. PackState
 * carries an open file and its running CRC from one batch to the next. Everything after the title
 * block also runs through a length and CRC count, so the block is written a second time at the
 * end, with the seal.
 */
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
#include "payload/record_extension.h"
#include "payload/seal.h"

namespace {

// Records one batch may hold, since empty files take no chunk.
constexpr size_t BatchFiles = 4096;

ShortText TextOfString(const std::string& s) {
  return TextOfBytes(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int>(s.size()));
}

// The bias goes on after compression, over the finished stream, and the copy has the stream's
// exact size, which AppendChunk later writes as the chunk's length.
void CompressOne(const ChunkJob& job, std::vector<uint8_t>* stored) {
  uint8_t stream[ChunkBufferSize];
  const uint16_t length = CompressChunk(job.data, job.length, stream);
  ApplyChunkBias(stream, length);
  stored->assign(stream, stream + length);
}

// An empty total counts as 100% rather than dividing by zero. With 3000 bytes before this batch,
// 1000 done in it and 8000 in all, the line shows 50.0%.
void ShowPackProgress(const ProgressLine& line, uint64_t done) {
  const uint64_t at = line.doneBefore + done;
  const double percent = line.total ? 100.0 * double(at) / double(line.total) : 100.0;
  std::fprintf(stderr, "\rzerith-pack: %5.1f%%  %llu of %llu bytes", percent,
               static_cast<unsigned long long>(at), static_cast<unsigned long long>(line.total));
  std::fflush(stderr);
}

}  // namespace

// Threads claim jobs from a shared counter, so an index goes to one thread alone and its stream
// needs no lock. Results are placed by index, which keeps the order of finishing out of the
// output.
void CompressChunks(const std::vector<ChunkJob>& jobs, int threads,
                    std::vector<std::vector<uint8_t>>* streams, const ProgressLine* progress) {
  streams->resize(jobs.size());  // the streams keep their room from batch to batch
  std::atomic<size_t> next{0};
  std::atomic<uint64_t> done{0};
  auto work = [&](bool reports) {
    for (size_t i = next++; i < jobs.size(); i = next++) {
      CompressOne(jobs[i], &(*streams)[i]);
      done += jobs[i].length;
      if (reports && progress) ShowPackProgress(*progress, done);
    }
  };
  // The calling thread works too, so 8 threads for 3 jobs start 2 extra ones. No jobs at all gives
  // -1, raised to 0.
  const int extra = std::max(0, std::min<int>(threads, static_cast<int>(jobs.size())) - 1);
  std::vector<std::thread> pool;
  for (int i = 0; i < extra; ++i) pool.emplace_back(work, false);
  // Progress is printed from the calling thread alone, so lines cannot mix; its count includes
  // what the other threads have finished.
  work(true);
  for (std::thread& t : pool) t.join();
}

std::vector<uint8_t> FormatTitle(const std::string& title) {
  uint8_t block[TitleBlockSize];
  ShortText text = TextOfString(title);
  FormatTitleBlock(ScrambleText(text), block);
  return std::vector<uint8_t>(block, block + TitleBlockSize);
}

void AppendRecordHeader(const std::string& storedName, uint32_t crc, uint32_t size,
                        std::vector<uint8_t>* out, const StoredAttributes& attributes) {
  RecordExtension extension;
  extension.kind = attributes.kind;
  extension.hasMode = attributes.hasMode;
  extension.mode = attributes.mode;
  extension.target = ScrambleText(TextOfString(attributes.target));
  // A name the header's field holds stays there, so the record differs from
  // the design's only by what the attributes add.
  extension.hasLongName = storedName.size() > size_t{RecordNameMaxLength};
  const ShortText name = ScrambleText(TextOfString(storedName));
  if (extension.hasLongName) extension.longName = name;
  uint8_t area[ExtensionAreaLargest];
  uint16_t length = 0;
  RecordHeader header = {};
  std::memcpy(header.signature, RecordSignature, sizeof header.signature);
  if (!extension.hasLongName) header.name = name;
  header.crc = crc;
  // The cast keeps the value as long as the size is below StoredFileLimit, which CollectInputs
  // reports as an error otherwise.
  header.size = static_cast<int32_t>(size);
  header.reserved = FormatRecordExtension(extension, area, &length);
  uint8_t bytes[RecordHeaderSize];
  FormatRecordHeader(header, bytes);
  out->insert(out->end(), bytes, bytes + RecordHeaderSize);
  // A reserved field of 0 means that no extension area follows, so neither its length nor its
  // bytes may be written.
  if (header.reserved == 0) return;
  uint8_t lengthBytes[ExtensionLengthSize];
  WriteLe16(lengthBytes, length);
  out->insert(out->end(), lengthBytes, lengthBytes + ExtensionLengthSize);
  out->insert(out->end(), area, area + length);
}

// The stream must not be empty: a length of 0 is what AppendRecordEnd writes to end the record.
void AppendChunk(const std::vector<uint8_t>& stream, std::vector<uint8_t>* out) {
  uint8_t length[ChunkLengthSize];
  WriteLe16(length, static_cast<uint16_t>(stream.size()));
  out->insert(out->end(), length, length + ChunkLengthSize);
  out->insert(out->end(), stream.begin(), stream.end());
}

void AppendRecordEnd(std::vector<uint8_t>* out) {
  out->push_back(0);
  out->push_back(0);
}

namespace {

// The part of one file that a batch holds.
struct BatchPiece {
  size_t file;
  // An index into PackState's jobs, and so into streams as well, since stream i belongs to job i.
  size_t firstJob;
  size_t jobCount;
  bool opensRecord;   // the header goes first
  bool closesRecord;  // the terminator goes last
  uint32_t crc;       // the whole file's, for the header
};

// The batch being packed, and the file being read, which may span batches.
struct PackState {
  size_t batchChunks;
  std::vector<uint8_t> data;  // batchChunks * ChunkDataMax
  // The jobs point into data, which therefore must keep its size and contents until the batch is
  // compressed.
  std::vector<ChunkJob> jobs;
  std::vector<BatchPiece> pieces;
  std::vector<std::vector<uint8_t>> streams;
  std::vector<uint8_t> records;  // the batch's share of the payload
  size_t file = 0;               // the file being read, or the next one
  InputReader reader;            // open while that file is being read
  uint64_t fileDone = 0;         // its bytes read so far
  uint32_t fileCrc = 0;          // of those bytes
  uint32_t firstCrc = 0;         // from a first reading, for a file larger than a batch
};

// Rounds up: no bytes take no chunk, ChunkDataMax bytes take one, and one byte more takes two.
uint64_t ChunksOf(uint64_t bytes) {
  return (bytes + ChunkDataMax - 1) / ChunkDataMax;
}

// Judged by the listed size, so the answer stays the same through the whole pack. At 1024 chunks a
// batch, a file of 1024 chunks does not span and one of 1025 does.
bool SpansBatches(const PackState& s, const InputFile& file) {
  return ChunksOf(file.size) > s.batchChunks;
}

uint32_t CrcOfBytes(uint32_t crc, const uint8_t* data, size_t size) {
  // Crc32Update is given a 16-bit length, so a longer buffer goes through it in steps of a chunk.
  for (size_t at = 0; at < size; at += ChunkDataMax)
    crc = Crc32Update(crc, data + at,
                      static_cast<uint16_t>(std::min<size_t>(ChunkDataMax, size - at)));
  return crc;
}

// Returns false, as CannotRead does, so that a caller can set the message and fail in one
// expression.
bool Changed(const InputFile& file, std::string* error) {
  *error = file.path + ": changed while it was being packed";
  return false;
}

bool CannotRead(const InputFile& file, const std::string& why, std::string* error) {
  *error = file.path + ": " + why;
  return false;
}

// The header comes before the chunks, so a file whose chunks do not fit in
// one batch is read once for its CRC before it is read for its chunks.
bool CrcOfFile(const InputFile& file, uint32_t* crc, std::string* error) {
  std::vector<uint8_t> buffer(64 * ChunkDataMax);
  InputReader reader;
  std::string why;
  if (!OpenInput(file.path, &reader, &why)) return CannotRead(file, why, error);
  uint64_t total = 0;
  *crc = 0;
  for (;;) {
    size_t got = 0;
    if (!ReadInput(reader, buffer.data(), buffer.size(), &got, &why)) {
      CloseInput(reader);
      return CannotRead(file, why, error);
    }
    *crc = CrcOfBytes(*crc, buffer.data(), got);
    total += got;
    // A short read is the end of the file. When the size is a multiple of the buffer, one more
    // read returns 0 bytes and ends the loop.
    if (got < buffer.size()) break;
  }
  CloseInput(reader);
  return total == file.size || Changed(file, error);
}

bool StartFile(PackState& s, const InputFile& file, std::string* error) {
  s.fileDone = 0;
  s.fileCrc = 0;
  // The first reading must finish before the header is written, which happens while most of a
  // spanning file is still unread.
  if (SpansBatches(s, file) && !CrcOfFile(file, &s.firstCrc, error)) return false;
  std::string why;
  return OpenInput(file.path, &s.reader, &why) || CannotRead(file, why, error);
}

// At its listed size the file must end, and hold what its first reading saw.
bool FinishFile(PackState& s, const InputFile& file, std::string* error) {
  // Asks for one byte past the listed size; getting it means that the file has grown.
  uint8_t more = 0;
  size_t got = 0;
  std::string why;
  const bool read = ReadInput(s.reader, &more, 1, &got, &why);
  CloseInput(s.reader);
  if (!read) return CannotRead(file, why, error);
  if (got != 0 || (SpansBatches(s, file) && s.fileCrc != s.firstCrc)) return Changed(file, error);
  return true;
}

// The next chunks in file order, up to a batch: a file that fits in one batch
// is never split, a larger one fills as many as it needs.
bool FillBatch(PackState& s, const std::vector<InputFile>& files, std::string* error) {
  s.jobs.clear();
  s.pieces.clear();
  size_t used = 0;
  // Pieces are limited as well as chunks, because directories, links and empty files leave the
  // chunk count unchanged.
  while (s.file < files.size() && used < s.batchChunks && s.pieces.size() < BatchFiles) {
    const InputFile& file = files[s.file];
    // A directory or a link is its record alone: nothing is read for it.
    if (file.attributes.kind != RecordKind::File) {
      s.pieces.push_back({s.file, s.jobs.size(), 0, true, true, 0});
      ++s.file;
      continue;
    }
    // An open reader means the file was begun in an earlier batch: it is read on from there and
    // gets no second header.
    const bool opens = s.reader.descriptor < 0;
    if (opens) {
      const uint64_t chunks = ChunksOf(file.size);
      // With 1000 of 1024 chunks used, a file of 30 chunks waits for the next batch, so that its
      // CRC is known before its header is formatted. A spanning file has its CRC from the first
      // reading and starts in the room left.
      if (used > 0 && chunks <= s.batchChunks && chunks > s.batchChunks - used) break;
      if (!StartFile(s, file, error)) return false;
    }
    const uint64_t left = file.size - s.fileDone;
    // A file of 2500 chunks that starts with 24 free in a batch of 1024 is taken as 24, 1024, 1024
    // and 428.
    const size_t take =
        static_cast<size_t>(std::min<uint64_t>(ChunksOf(left), s.batchChunks - used));
    const size_t bytes =
        static_cast<size_t>(std::min<uint64_t>(left, uint64_t(take) * ChunkDataMax));
    uint8_t* into = s.data.data() + used * ChunkDataMax;
    size_t got = 0;
    std::string why;
    if (!ReadInput(s.reader, into, bytes, &got, &why)) {
      CloseInput(s.reader);
      return CannotRead(file, why, error);
    }
    if (got != bytes) {
      CloseInput(s.reader);
      return Changed(file, error);
    }
    BatchPiece piece = {s.file, s.jobs.size(), take, opens, false, 0};
    // An empty file adds no job; its piece still opens and closes a record.
    for (size_t at = 0; at < bytes; at += ChunkDataMax)
      s.jobs.push_back(
          {into + at, static_cast<uint16_t>(std::min<size_t>(ChunkDataMax, bytes - at))});
    s.fileCrc = CrcOfBytes(s.fileCrc, into, bytes);
    s.fileDone += bytes;
    used += take;
    if (s.fileDone == file.size) {
      if (!FinishFile(s, file, error)) return false;
      piece.closesRecord = true;
      ++s.file;
    }
    // A file that does not span is complete here, so the CRC of the bytes just read is the whole
    // file's.
    piece.crc = SpansBatches(s, file) ? s.firstCrc : s.fileCrc;
    s.pieces.push_back(piece);
  }
  return true;
}

// A spanning file gets its header from its first piece and its terminator from its last, so the
// batches written one after another form one record.
void FormatBatch(PackState& s, const std::vector<InputFile>& files) {
  s.records.clear();
  for (const BatchPiece& piece : s.pieces) {
    const InputFile& file = files[piece.file];
    if (piece.opensRecord)
      AppendRecordHeader(file.storedName, piece.crc, static_cast<uint32_t>(file.size), &s.records,
                         file.attributes);
    for (size_t j = 0; j < piece.jobCount; ++j)
      AppendChunk(s.streams[piece.firstJob + j], &s.records);
    if (piece.closesRecord) AppendRecordEnd(&s.records);
  }
}

// The payload after the title block as it goes out, for the seal.
struct SealedPart {
  uint64_t length = 0;
  uint32_t crc = 0;
};

// Whatever follows the title block has to be written through here, in order, or the seal would not
// match it.
bool WriteSealedPart(PendingOutput& output, SealedPart& part, const std::vector<uint8_t>& bytes,
                     std::string* error) {
  part.length += bytes.size();
  part.crc = Crc32UpdateLong(part.crc, bytes.data(), bytes.size());
  return WriteOutput(output, bytes.data(), bytes.size(), error);
}

// The title block again, now with the seal of everything after it.
bool SealTitleBlock(PendingOutput& output, size_t stubSize, const PackOptions& options,
                    const SealedPart& part, std::string* error) {
  if (part.length > SealLengthMax) {
    *error = "the payload is over the seal's limit of 2^48 bytes";
    return false;
  }
  std::vector<uint8_t> bytes = FormatTitle(options.title);
  uint8_t block[TitleBlockSize];
  std::memcpy(block, bytes.data(), TitleBlockSize);
  Seal seal;
  seal.version = options.settingsRecord.empty() ? SealVersionWithoutSettings : SealVersion;
  seal.length = part.length;
  seal.crc = part.crc;
  PutSeal(seal, block);
  // The title block starts right after the stub, so the stub's size is its offset in the output.
  return RewriteOutput(output, stubSize, block, TitleBlockSize, error);
}

bool PackAll(const std::vector<uint8_t>& stub, const std::vector<InputFile>& files,
             const PackOptions& options, PendingOutput& output, PackSummary* summary,
             std::string* error) {
  const std::vector<uint8_t> title = FormatTitle(options.title);
  if (!WriteOutput(output, stub.data(), stub.size(), error) ||
      !WriteOutput(output, title.data(), title.size(), error))
    return false;
  summary->payloadBytes = title.size() + options.settingsRecord.size();
  SealedPart sealed;
  if (!options.settingsRecord.empty() &&
      !WriteSealedPart(output, sealed, options.settingsRecord, error))
    return false;
  uint64_t total = 0;
  for (const InputFile& f : files) total += f.size;
  PackState s;
  // At least one chunk, since with none FillBatch would return empty batches and the loop below
  // would not end.
  s.batchChunks = std::max<size_t>(1, options.batchChunks);
  s.data.resize(s.batchChunks * ChunkDataMax);
  while (s.file < files.size()) {
    if (!FillBatch(s, files, error)) return false;
    const ProgressLine line = {summary->bytesIn, total};
    CompressChunks(s.jobs, options.threads, &s.streams, options.progress ? &line : nullptr);
    FormatBatch(s, files);
    if (!WriteSealedPart(output, sealed, s.records, error)) {
      // A spanning file may still be open between two batches.
      CloseInput(s.reader);
      return false;
    }
    for (const ChunkJob& job : s.jobs) summary->bytesIn += job.length;
    summary->payloadBytes += s.records.size();
  }
  summary->installerBytes = stub.size() + summary->payloadBytes;
  return SealTitleBlock(output, stub.size(), options, sealed, error);
}

}  // namespace

bool WriteInstaller(const std::vector<uint8_t>& stub, const std::vector<InputFile>& files,
                    const PackOptions& options, const std::string& output, PackSummary* summary,
                    std::string* error) {
  if (options.title.size() > size_t{SealedTitleMaxLength}) {
    *error = "the title is " + std::to_string(options.title.size()) + " characters, the limit is " +
             std::to_string(SealedTitleMaxLength);
    return false;
  }
  PendingOutput pending;
  std::string why;
  if (!BeginOutput(output, &pending, &why)) {
    *error = "cannot create a temporary file beside " + output + ": " + why;
    return false;
  }
  const bool packed = PackAll(stub, files, options, pending, summary, &why);
  // Wipes the progress line, on success and on failure, before the caller prints its message
  // there.
  if (options.progress) std::fprintf(stderr, "\r\033[K");
  if (!packed) {
    // The temporary file is dropped. A reason that holds a colon is taken to name its file
    // already; to others the output's path is added.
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
