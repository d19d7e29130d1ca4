#include "payload/decompress.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace {

// The control bits of a group sit left-aligned in 32 bits with a marker bit
// below the sixteenth: the leading zero count is the number of literals up to
// the next token, and a word holding only the marker is a used-up group.
constexpr uint32_t GroupMarker = 0x8000;
constexpr uint32_t GroupUsedUp = 0x80000000;

// Fast paths move whole 16-byte blocks and let the surplus land past the
// item, inside the buffer, where later items overwrite it.
constexpr int WideMove = 16;
constexpr int LongCopyMax = 271;
constexpr int WideRoom = LongCopyMax + WideMove;
// The most a step of the fast loop reads: a control word, sixteen literals
// and a three-byte token.
constexpr int FastStepInput = 2 + 16 + 3;

enum class Step { Go, End, Malformed };

struct Decoder {
  const uint8_t* in;     // next stream byte
  const uint8_t* inEnd;  // one past the stream's last byte
  uint8_t* out;          // next output byte
  uint8_t* outStart;
  uint8_t* outEnd;  // outStart + ChunkBufferSize
  uint32_t bits;    // control bits not yet used, left-aligned, then the marker
};

inline ptrdiff_t InputLeft(const Decoder& d) {
  return d.inEnd - d.in;
}
inline ptrdiff_t RoomLeft(const Decoder& d) {
  return d.outEnd - d.out;
}

// Loads all 16 bytes before storing any, so it also serves copies whose
// source runs into the destination: the bytes past the count are surplus.
inline void Move16(uint8_t* to, const uint8_t* from) {
  std::memmove(to, from, WideMove);
}

inline Step ReadControlWord(Decoder& d) {
  if (InputLeft(d) < 2) return Step::Malformed;
  uint32_t word = d.in[0] | uint32_t{d.in[1]} << 8;
  d.in += 2;
  d.bits = word << 16 | GroupMarker;
  // The end test comes before the control word, so a word with no item
  // after it would take its first item from beyond the stream.
  return d.in == d.inEnd ? Step::Malformed : Step::Go;
}

// Copies up to `count` literal items; the stream may end after any of them.
inline Step CopyLiterals(Decoder& d, int count) {
  d.bits <<= count;
  if (InputLeft(d) >= WideMove && RoomLeft(d) >= WideMove) {
    std::memcpy(d.out, d.in, WideMove);
    d.in += count;
    d.out += count;
    return Step::Go;
  }
  ptrdiff_t available = InputLeft(d) < count ? InputLeft(d) : count;
  ptrdiff_t fitting = available < RoomLeft(d) ? available : RoomLeft(d);
  std::memcpy(d.out, d.in, static_cast<size_t>(fitting));
  d.in += fitting;
  d.out += fitting;
  if (fitting < available) return Step::Malformed;
  return available < count ? Step::End : Step::Go;
}

inline Step FillRun(Decoder& d, int count, uint8_t value) {
  if (count > RoomLeft(d)) return Step::Malformed;
  if (count <= 2 * WideMove && RoomLeft(d) >= 2 * WideMove) {
    std::memset(d.out, value, 2 * WideMove);
  } else {
    std::memset(d.out, value, static_cast<size_t>(count));
  }
  d.out += count;
  return Step::Go;
}

// A copy may neither reach before the output's start nor overlap its
// destination (offset >= count), so a block move equals a byte-by-byte copy.
inline bool CopyFits(const Decoder& d, int offset, int count) {
  return offset <= d.out - d.outStart && offset >= count && count <= RoomLeft(d);
}

inline Step MoveCopy(Decoder& d, int offset, int count) {
  if (!CopyFits(d, offset, count)) return Step::Malformed;
  const uint8_t* from = d.out - offset;
  if (RoomLeft(d) >= WideRoom) {
    Move16(d.out, from);
    for (int done = WideMove; done < count; done += WideMove) Move16(d.out + done, from + done);
  } else {
    std::memmove(d.out, from, static_cast<size_t>(count));
  }
  d.out += count;
  return Step::Go;
}

// Token kinds by the high half H of the first byte: 0 short run, 1 long run,
// 2 long copy, 3 to 15 a short copy of H bytes.
[[gnu::always_inline]] inline Step DecodeToken(Decoder& d) {
  d.bits <<= 1;
  const uint8_t* t = d.in;
  int high = t[0] >> 4;
  int low = t[0] & 15;
  if (high >= 2) {
    int size = high == 2 ? 3 : 2;
    if (InputLeft(d) < size) return Step::Malformed;
    d.in += size;
    int count = high == 2 ? t[2] + 16 : high;
    return MoveCopy(d, low + 16 * t[1] + 3, count);
  }
  if (high == 0) {
    if (InputLeft(d) < 2) return Step::Malformed;
    d.in += 2;
    return FillRun(d, low + 3, t[1]);
  }
  if (InputLeft(d) < 3) return Step::Malformed;
  d.in += 3;
  return FillRun(d, low + 16 * t[1] + 19, t[2]);
}

// While a whole step's input is there and sixteen literals fit, neither the
// end test nor the literal bounds can fail, which leaves the tokens' checks.
Step DecodeFast(Decoder& d) {
  while (InputLeft(d) >= FastStepInput && RoomLeft(d) >= WideMove) {
    // Refilled without a branch: where a group ends is hard to predict.
    bool usedUp = d.bits == GroupUsedUp;
    uint32_t refill = (d.in[0] | uint32_t{d.in[1]} << 8) << 16 | GroupMarker;
    d.bits = usedUp ? refill : d.bits;
    d.in += usedUp ? 2 : 0;
    int literals = std::countl_zero(d.bits);
    std::memcpy(d.out, d.in, WideMove);
    d.in += literals;
    d.out += literals;
    d.bits <<= literals;
    if (d.bits == GroupUsedUp) continue;
    Step step = DecodeToken(d);
    if (step != Step::Go) return step;
  }
  return Step::Go;
}

Step DecodeCareful(Decoder& d) {
  for (;;) {
    // The end test, made before every item and never inside one.
    if (d.in >= d.inEnd) return Step::End;
    if (d.bits == GroupUsedUp) {
      Step step = ReadControlWord(d);
      if (step != Step::Go) return step;
    }
    int literals = std::countl_zero(d.bits);
    Step step = literals > 0 ? CopyLiterals(d, literals) : DecodeToken(d);
    if (step != Step::Go) return step;
  }
}

}  // namespace

uint16_t DecompressChunk(const uint8_t* input, uint16_t length, uint8_t* output, bool* malformed) {
  Decoder d{input, input + length, output, output, output + ChunkBufferSize, GroupUsedUp};
  Step step = DecodeFast(d);
  if (step == Step::Go) step = DecodeCareful(d);
  if (malformed) *malformed = step == Step::Malformed;
  return static_cast<uint16_t>(d.out - d.outStart);
}
