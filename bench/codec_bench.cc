// Decoding speed of the chunk stream against zlib, lz4 and memcpy.
//
//   zerith-codec-bench [--rounds N] [corpus-directory]
//
// Each round times every codec on every file in turn, repeating whole passes
// over the file for at least MinTimePerFile; a file's figure is the median
// of its rounds. Interleaving the codecs within a round spreads the load of
// other processes over all of them alike. Throughput counts the file's own
// bytes (the chunk preambles are work the format adds, not output).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_corpus.h"
#include "codec_passes.h"

namespace {

// The limit is tested after each whole pass, so a pass of 1.5 ms is run three times (4.5 ms), and
// a pass longer than 4 ms just once.
constexpr double MinTimePerFile = 0.004;  // seconds per codec, file and round
// With an odd count the median is a measured sample, here the fifth of nine after sorting, and not
// the mean of two.
constexpr int DefaultRounds = 9;

struct Options {
  std::string corpus = ZERITH_CORPUS_DIR;
  int rounds = DefaultRounds;
};

// Starts from the defaults and lets later arguments overwrite earlier ones, so the last directory
// given is used.
Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      // atoi gives 0 for text that is not a number; raising it to 1 guarantees Median at least one
      // sample.
      options.rounds = std::max(1, std::atoi(argv[++i]));
    } else {
      options.corpus = argv[i];
    }
  }
  return options;
}

// Must agree with what RunPass returns for the codec: passes that end in a checksum are compared
// with the file's CRC, the others with its length. One f.crc serves both CRC implementations
// because the zlib passes undo zlib's complements.
uint64_t ExpectedResult(Codec codec, const CorpusFile& f) {
  switch (codec) {
    case Codec::ChunkPath:
    case Codec::InflatePath:
    case Codec::Crc32:
    case Codec::ZlibCrc32:
      return f.crc;
    default:
      return f.data.size();
  }
}

// Seconds for one pass, averaged over as many passes as fill MinTimePerFile.
double TimePasses(Codec codec, const CorpusFile& f, PassBuffers& buffers) {
  using Clock = std::chrono::steady_clock;
  auto start = Clock::now();
  double elapsed = 0;
  int passes = 0;
  do {
    // The check lies inside the timed span, but costs only a comparison and a small switch per
    // pass.
    if (RunPass(codec, f, buffers) != ExpectedResult(codec, f)) {
      std::fprintf(stderr, "zerith-codec-bench: %s gives a wrong result on %s\n", CodecName(codec),
                   f.name.c_str());
      std::exit(1);
    }
    ++passes;
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  } while (elapsed < MinTimePerFile);
  // The divisor counts the passes really made, so running past the minimum does not distort the
  // result: three passes in 4.5 ms give 1.5 ms.
  return elapsed / passes;
}

// Takes a copy because it sorts. For an even count it averages the middle two, values[1] and
// values[2] of four. The list must not be empty.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// For example, 2,000,000 bytes in 0.004 s are 500 MB/s.
double MegabytesPerSecond(double bytes, double seconds) {
  return bytes / seconds / 1e6;
}

void PrintHeader() {
  std::printf("%-22s %10s %7s %7s %7s", "file", "bytes", "ours%", "gz%", "lz4%");
  // The precision cuts names to ten characters, so LZ4_decompress_safe appears as LZ4_decomp and
  // the columns stay in line with those of PrintRow.
  for (int c = 0; c < CodecCount; ++c) std::printf(" %10.10s", CodecName(static_cast<Codec>(c)));
  std::printf("\n");
}

// Adds a length field to each chunk's stream. Measuring the streams without bias is enough, since
// the stored copies have the same sizes. The record header is not counted.
size_t StreamBytes(const CorpusFile& f) {
  size_t total = 0;
  for (const ByteVector& stream : f.streams) total += stream.size() + ChunkLengthSize;
  return total + ChunkLengthSize;  // the record's closing zero length
}

// Sizes are printed as a percentage of the original, so 250 bytes from 1000 show as 25.00. The
// byte count must not be zero, which LoadCorpus ensures by dropping empty files.
void PrintRow(const std::string& name, double bytes, double ours, double gz, double lz4,
              const double (&seconds)[CodecCount]) {
  std::printf("%-22s %10.0f %7.2f %7.2f %7.2f", name.c_str(), bytes, 100 * ours / bytes,
              100 * gz / bytes, 100 * lz4 / bytes);
  for (int c = 0; c < CodecCount; ++c)
    std::printf(" %10.1f", MegabytesPerSecond(bytes, seconds[c]));
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  Options options = ParseOptions(argc, argv);
  std::vector<CorpusFile> files = LoadCorpus(options.corpus);
  if (files.empty()) {
    std::fprintf(stderr, "zerith-codec-bench: no files in %s\n", options.corpus.c_str());
    return 1;
  }
  // The whole-file decoders share one output buffer, so it must hold the largest file.
  size_t largest = 0;
  for (const CorpusFile& f : files) largest = std::max(largest, f.data.size());
  // Static because the struct holds two chunk buffers inline, which would otherwise sit on main's
  // stack.
  static PassBuffers buffers;
  OpenPassBuffers(buffers, largest);

  // samples[file][codec] holds one time per round.
  std::vector<std::vector<std::vector<double>>> samples(
      files.size(), std::vector<std::vector<double>>(CodecCount));
  for (int round = 0; round < options.rounds; ++round) {
    std::fprintf(stderr, "round %d of %d\n", round + 1, options.rounds);
    for (size_t i = 0; i < files.size(); ++i) {
      for (int c = 0; c < CodecCount; ++c) {
        samples[i][c].push_back(TimePasses(static_cast<Codec>(c), files[i], buffers));
      }
    }
  }
  ClosePassBuffers(buffers);

  std::printf("encoder: CompressChunk (packer, optimal parse)\n");
  std::printf("corpus: %s, %d rounds, medians; MB/s = 1e6 file bytes per second\n",
              options.corpus.c_str(), options.rounds);
  std::printf("ours%% counts chunk lengths, streams and the closing zero length\n\n");
  PrintHeader();
  double totalBytes = 0, totalOurs = 0, totalGz = 0, totalLz4 = 0;
  double totalSeconds[CodecCount] = {};
  for (size_t i = 0; i < files.size(); ++i) {
    const CorpusFile& f = files[i];
    double seconds[CodecCount];
    for (int c = 0; c < CodecCount; ++c) {
      seconds[c] = Median(samples[i][c]);
      // The corpus figure is total bytes over the sum of the median times, so large files weigh
      // more than small ones. Averaging the speeds of the files would give a different number.
      totalSeconds[c] += seconds[c];
    }
    auto bytes = static_cast<double>(f.data.size());
    auto ours = static_cast<double>(StreamBytes(f));
    PrintRow(f.name, bytes, ours, static_cast<double>(f.deflated.size()),
             static_cast<double>(f.lz4.size()), seconds);
    totalBytes += bytes;
    totalOurs += ours;
    totalGz += static_cast<double>(f.deflated.size());
    totalLz4 += static_cast<double>(f.lz4.size());
  }
  PrintRow("whole corpus", totalBytes, totalOurs, totalGz, totalLz4, totalSeconds);

  // Every codec handles the same total of bytes, so the count cancels out in a ratio and the
  // inverse time will do: 2 ms against 6 ms gives 3.00.
  auto speed = [&](Codec c) { return 1 / totalSeconds[static_cast<int>(c)]; };
  std::printf("\nwhole corpus ratios (throughput):\n");
  std::printf("  DecompressChunk / zlib inflate        %6.2f  (target >= 3)\n",
              speed(Codec::Decompress) / speed(Codec::Inflate));
  std::printf("  DecompressChunk / LZ4_decompress_safe %6.2f\n",
              speed(Codec::Decompress) / speed(Codec::Lz4));
  std::printf("  DecompressChunk / memcpy              %6.2f\n",
              speed(Codec::Decompress) / speed(Codec::Memcpy));
  std::printf("  chunk path / (inflate + crc32)        %6.2f  (target >= 1.5)\n",
              speed(Codec::ChunkPath) / speed(Codec::InflatePath));
  std::printf("  Crc32Update / zlib crc32              %6.2f\n",
              speed(Codec::Crc32) / speed(Codec::ZlibCrc32));
  return 0;
}
