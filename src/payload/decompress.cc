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
// item, inside the buffer, where later items overwrite it. They are taken
// only with this much room left, which covers a rounded-up long copy.
constexpr int WideMove = 16;
constexpr int LongCopyMax = 271;
constexpr int WideRoom = LongCopyMax + WideMove;

enum class Step { Go, End, Malformed };

struct Decoder {
  const uint8_t* in;     // next stream byte
  const uint8_t* inEnd;  // one past the stream's last byte
  uint8_t* out;          // next output byte
  uint8_t* outStart;
  uint8_t* outEnd;  // outStart + ChunkBufferSize
};

inline ptrdiff_t InputLeft(const Decoder& d) { return d.inEnd - d.in; }
inline ptrdiff_t RoomLeft(const Decoder& d) { return d.outEnd - d.out; }

inline void Move16(uint8_t* to, const uint8_t* from) { std::memcpy(to, from, WideMove); }

inline Step ReadControlWord(Decoder& d, uint32_t* bits) {
  if (InputLeft(d) < 2) return Step::Malformed;
  uint32_t word = d.in[0] | uint32_t{d.in[1]} << 8;
  d.in += 2;
  // The end test comes before the control word, so a word with no item
  // after it would take its first item from beyond the stream.
  if (d.in == d.inEnd) return Step::Malformed;
  *bits = word << 16 | GroupMarker;
  return Step::Go;
}

// Copies up to `count` literal items; the stream may end after any of them.
inline Step CopyLiterals(Decoder& d, int count) {
  if (InputLeft(d) >= WideMove && RoomLeft(d) >= WideMove) {
    Move16(d.out, d.in);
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

// Source and destination never overlap (offset >= count is checked), so the
// block move equals a forward byte copy.
inline Step MoveCopy(Decoder& d, int offset, int count) {
  if (offset > d.out - d.outStart || offset < count || count > RoomLeft(d)) return Step::Malformed;
  const uint8_t* from = d.out - offset;
  if (RoomLeft(d) >= WideRoom && offset >= WideMove) {
    for (int done = 0; done < count; done += WideMove) Move16(d.out + done, from + done);
  } else if (RoomLeft(d) >= WideRoom && offset >= WideMove / 2) {
    // count <= offset < 16 here: two 8-byte moves, each source ending before
    // its destination.
    std::memcpy(d.out, from, WideMove / 2);
    std::memcpy(d.out + WideMove / 2, from + WideMove / 2, WideMove / 2);
  } else {
    std::memmove(d.out, from, static_cast<size_t>(count));
  }
  d.out += count;
  return Step::Go;
}

// Token kinds by the high half H of the first byte: 0 short run, 1 long run,
// 2 long copy, 3 to 15 a short copy of H bytes.
inline Step DecodeToken(Decoder& d) {
  const uint8_t* t = d.in;
  int high = t[0] >> 4;
  int low = t[0] & 15;
  int size = (high == 1 || high == 2) ? 3 : 2;
  if (InputLeft(d) < size) return Step::Malformed;
  d.in += size;
  switch (high) {
    case 0:
      return FillRun(d, low + 3, t[1]);
    case 1:
      return FillRun(d, low + 16 * t[1] + 19, t[2]);
    case 2:
      return MoveCopy(d, low + 16 * t[1] + 3, t[2] + 16);
    default:
      return MoveCopy(d, low + 16 * t[1] + 3, high);
  }
}

}  // namespace

uint16_t DecompressChunk(const uint8_t* input, uint16_t length, uint8_t* output, bool* malformed) {
  Decoder d{input, input + length, output, output, output + ChunkBufferSize};
  uint32_t bits = GroupUsedUp;
  Step step = Step::Go;
  while (step == Step::Go) {
    if (d.in >= d.inEnd) {
      step = Step::End;
      break;
    }
    if (bits == GroupUsedUp) {
      step = ReadControlWord(d, &bits);
      if (step != Step::Go) break;
    }
    int literals = std::countl_zero(bits);
    if (literals > 0) {
      step = CopyLiterals(d, literals);
      bits <<= literals;
      if (step != Step::Go || bits == GroupUsedUp) continue;
      if (d.in >= d.inEnd) {
        step = Step::End;
        break;
      }
    }
    bits <<= 1;
    step = DecodeToken(d);
  }
  if (malformed) *malformed = step == Step::Malformed;
  return static_cast<uint16_t>(d.out - d.outStart);
}
