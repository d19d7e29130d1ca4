#include "payload/decompress.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace {

// Bit i of a group's token mask is item i's control bit, so the next token
// is the lowest set bit: the trailing zero count has no false dependence on
// its output register, which the leading zero count (bsr) has. The marker
// above the items ends the literals of a group with no token left.
constexpr uint32_t GroupMarker = 1u << ItemsPerControlWord;

// Fast paths move whole 16-byte blocks and let the surplus land past the
// item, inside the buffer, where later items overwrite it.
constexpr int WideMove = 16;
// While this much room is left, a short run, a copy's blocks and a literal
// block all fit.
constexpr int FastRoom = LongCopyMax + WideMove;
// The most a step of the fast loop reads: a control word, sixteen literals
// and a three-byte token.
constexpr int FastStepInput = 2 + ItemsPerControlWord + 3;

enum class Step { Go, End, Malformed };

struct Decoder {
  const uint8_t* in;     // next stream byte
  const uint8_t* inEnd;  // one past the stream's last byte
  uint8_t* out;          // next output byte
  uint8_t* outStart;
  uint8_t* outEnd;  // outStart + ChunkBufferSize
  uint32_t tokens;  // the group's token bits not yet used, then the marker
  int next;         // the group's next item; ItemsPerControlWord once it is used up
};

constexpr std::array<uint8_t, 256> MakeBitReversal() {
  std::array<uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    for (int bit = 0; bit < 8; ++bit) table[i] |= ((i >> bit) & 1) << (7 - bit);
  }
  return table;
}
constexpr std::array<uint8_t, 256> BitReversal = MakeBitReversal();

// The control word is little-endian and its bit 15 belongs to item 0.
inline uint32_t TokenMask(const uint8_t* word) {
  return BitReversal[word[1]] | uint32_t{BitReversal[word[0]]} << 8 | GroupMarker;
}

inline int LowestBit(uint32_t mask) {
  return __builtin_ctz(mask);  // the marker keeps the mask nonzero
}

// Loads all 16 bytes before storing any, so it also serves copies whose
// source runs into the destination: the bytes past the count are surplus.
inline void Move16(uint8_t* to, const uint8_t* from) {
  std::memmove(to, from, WideMove);
}

// A copy may neither reach before the output's start nor overlap its
// destination (offset >= count), so a block move equals a byte-by-byte copy.
inline bool CopyFits(const uint8_t* out, const Decoder& d, int offset, int count) {
  return offset <= out - d.outStart && offset >= count && count <= d.outEnd - out;
}

// With FastRoom left, the blocks of any copy fit in the buffer.
inline void MoveCopyBlocks(uint8_t* out, const uint8_t* from, int count) {
  Move16(out, from);
  for (int done = WideMove; done < count; done += WideMove) Move16(out + done, from + done);
}

[[gnu::noinline]] uint8_t* FillLongRun(uint8_t* out, int count, uint8_t value) {
  std::memset(out, value, static_cast<size_t>(count));
  return out + count;
}

// While a whole step's input is there and FastRoom is left, neither the end
// test nor the literal and short-item bounds can fail, which leaves the
// copies' offsets and the long runs' counts to check.
Step DecodeFast(Decoder& d) {
  const uint8_t* in = d.in;
  uint8_t* out = d.out;
  uint32_t tokens = d.tokens;
  int next = d.next;
  Step step = Step::Go;
  while (d.inEnd - in >= FastStepInput && d.outEnd - out >= FastRoom) {
    if (next == ItemsPerControlWord) {
      tokens = TokenMask(in);
      in += 2;
      next = 0;
    }
    int token = LowestBit(tokens);
    int literals = token - next;
    std::memcpy(out, in, WideMove);
    in += literals;
    out += literals;
    if (token == ItemsPerControlWord) {
      next = ItemsPerControlWord;
      continue;
    }
    tokens &= tokens - 1;
    next = token + 1;
    const uint8_t* t = in;
    int high = t[0] >> 4;
    int offset = (t[0] & 15) + 16 * t[1] + 3;
    if (high >= 3) {
      // A short copy's count is at most 15: one block moves it.
      if (offset > out - d.outStart || offset < high) {
        step = Step::Malformed;
        break;
      }
      Move16(out, out - offset);
      out += high;
      in += 2;
    } else if (high == 2) {
      int count = t[2] + 16;
      if (offset > out - d.outStart || offset < count) {
        step = Step::Malformed;
        break;
      }
      MoveCopyBlocks(out, out - offset, count);
      out += count;
      in += 3;
    } else if (high == 0) {
      std::memset(out, t[1], ShortRunMax);
      out += (t[0] & 15) + 3;
      in += 2;
    } else {
      int count = offset + 16;  // N + 16 X + 19
      if (count > d.outEnd - out) {
        step = Step::Malformed;
        break;
      }
      out = FillLongRun(out, count, t[2]);
      in += 3;
    }
  }
  d.in = in;
  d.out = out;
  d.tokens = tokens;
  d.next = next;
  return step;
}

inline ptrdiff_t InputLeft(const Decoder& d) {
  return d.inEnd - d.in;
}
inline ptrdiff_t RoomLeft(const Decoder& d) {
  return d.outEnd - d.out;
}

inline Step ReadControlWord(Decoder& d) {
  if (InputLeft(d) < 2) return Step::Malformed;
  d.tokens = TokenMask(d.in);
  d.next = 0;
  d.in += 2;
  // The end test comes before the control word, so a word with no item
  // after it would take its first item from beyond the stream.
  return d.in == d.inEnd ? Step::Malformed : Step::Go;
}

// Copies up to `count` literal items; the stream may end after any of them.
inline Step CopyLiterals(Decoder& d, int count) {
  ptrdiff_t available = InputLeft(d) < count ? InputLeft(d) : count;
  ptrdiff_t fitting = available < RoomLeft(d) ? available : RoomLeft(d);
  std::memcpy(d.out, d.in, static_cast<size_t>(fitting));
  d.in += fitting;
  d.out += fitting;
  d.next += static_cast<int>(fitting);
  return fitting < available ? Step::Malformed : Step::Go;
}

inline Step FillRun(Decoder& d, int count, uint8_t value) {
  if (count > RoomLeft(d)) return Step::Malformed;
  std::memset(d.out, value, static_cast<size_t>(count));
  d.out += count;
  return Step::Go;
}

inline Step MoveCopy(Decoder& d, int offset, int count) {
  if (!CopyFits(d.out, d, offset, count)) return Step::Malformed;
  std::memmove(d.out, d.out - offset, static_cast<size_t>(count));
  d.out += count;
  return Step::Go;
}

// Token kinds by the high half H of the first byte: 0 short run, 1 long run,
// 2 long copy, 3 to 15 a short copy of H bytes.
Step DecodeToken(Decoder& d) {
  d.tokens &= d.tokens - 1;
  d.next += 1;
  const uint8_t* t = d.in;
  int high = t[0] >> 4;
  int low = t[0] & 15;
  int size = high == 1 || high == 2 ? 3 : 2;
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

// Item by item with every bound tested, for the end of the stream and the
// end of the buffer.
Step DecodeCareful(Decoder& d) {
  for (;;) {
    // The end test, made before every item and never inside one.
    if (d.in >= d.inEnd) return Step::End;
    if (d.next == ItemsPerControlWord) {
      Step step = ReadControlWord(d);
      if (step != Step::Go) return step;
    }
    int literals = LowestBit(d.tokens) - d.next;
    Step step = literals > 0 ? CopyLiterals(d, literals) : DecodeToken(d);
    if (step != Step::Go) return step;
  }
}

}  // namespace

uint16_t DecompressChunk(const uint8_t* input, uint16_t length, uint8_t* output, bool* malformed) {
  Decoder d{input, input + length,     output, output, output + ChunkBufferSize,
            0,     ItemsPerControlWord};
  Step step = DecodeFast(d);
  if (step == Step::Go) step = DecodeCareful(d);
  if (malformed) *malformed = step == Step::Malformed;
  return static_cast<uint16_t>(d.out - d.outStart);
}
