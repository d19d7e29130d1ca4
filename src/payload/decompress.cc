#include "payload/decompress.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace {

// A group's token mask has item i's control bit in bit i, so the next token
// is the lowest set bit: the trailing zero count has no false dependence on
// its output register, which the leading zero count (bsr) has. The marker
// above the items ends the literals of a group with no token left. Items are
// used from bit 0 up: the careful loop shifts used bits out, so that the
// marker alone in bit 0 means the group is used up.
constexpr uint32_t GroupMarker = 1u << ItemsPerControlWord;
constexpr uint32_t GroupUsedUp = 1;

// Fast paths move whole 16-byte blocks and let the surplus land past the
// item, inside the buffer, where later items overwrite it.
constexpr int WideMove = 16;
// Most long copies are at most four blocks long: those four are moved
// before the count is looked at.
constexpr int LongCopyFirstBlocks = 4 * WideMove;
// From one bounds test to the next the fast loop reads at most a control
// word, 15 literals and a token's three bytes, or a control word, 16
// literals and the next control word; it writes a literal block, or up to
// 15 literals and a short item's block or run. Long items test their own
// room.
constexpr int FastStepInput = ControlWordBytes + ItemsPerControlWord + ControlWordBytes;
constexpr int FastStepRoom = WideMove - 1 + ShortRunMax;
static_assert(FastStepInput >= ControlWordBytes + ItemsPerControlWord - 1 + 3);
static_assert(ShortRunMax >= WideMove);

// The lowest first byte of each token kind but the short run: its high
// half is 1 for a long run, 2 for a long copy and 3 to 15 for a short copy.
constexpr unsigned LongRunFirst = 1 << 4;
constexpr unsigned LongCopyFirst = 2 << 4;
constexpr unsigned ShortCopyFirst = ShortCopyMin << 4;

enum class Step { Go, End, Malformed };

struct Decoder {
  const uint8_t* in;     // next stream byte
  const uint8_t* inEnd;  // one past the stream's last byte
  uint8_t* out;          // next output byte
  uint8_t* outStart;
  uint8_t* outEnd;  // outStart + ChunkBufferSize
  uint32_t tokens;  // the group's control bits not yet used, from bit 0, then the marker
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

inline unsigned LowestBit(uint32_t mask) {
  return static_cast<unsigned>(__builtin_ctz(mask));  // the marker keeps the mask nonzero
}

// Loads all 16 bytes before storing any, so it also serves copies whose
// source runs into the destination: the bytes past the count are surplus.
inline void Move16(uint8_t* to, const uint8_t* from) {
  std::memmove(to, from, WideMove);
}

// Writes up to max(LongCopyFirstBlocks, count + WideMove - 1) bytes.
inline void MoveLongCopy(uint8_t* out, const uint8_t* from, size_t count) {
  Move16(out, from);
  Move16(out + WideMove, from + WideMove);
  Move16(out + 2 * WideMove, from + 2 * WideMove);
  Move16(out + 3 * WideMove, from + 3 * WideMove);
  if (count > LongCopyFirstBlocks) {
    for (size_t done = LongCopyFirstBlocks; done < count; done += WideMove)
      Move16(out + done, from + done);
  }
}

[[gnu::noinline]] uint8_t* FillLongRun(uint8_t* out, size_t count, uint8_t value) {
  std::memset(out, value, count);
  return out + count;
}

// Group by group while a whole step's input and room are there, so neither
// the end test nor the literal and short-item bounds can fail, which leaves
// the copies' offsets and the long items' room to test. Leaves an item it
// cannot finish to the careful loop, with the state that loop keeps.
Step DecodeFast(Decoder& d) {
  if (d.inEnd - d.in < FastStepInput) return Step::Go;
  const uint8_t* in = d.in;
  uint8_t* out = d.out;
  uint8_t* const outStart = d.outStart;
  const uint8_t* const fastInEnd = d.inEnd - FastStepInput;
  uint8_t* const fastOutEnd = d.outEnd - FastStepRoom;
  // After a group's last item come the next control word's bytes: looked
  // up before the group's end is tested, they are at hand when that test
  // was mispredicted.
  uint32_t following = TokenMask(in);
  uint32_t mask = 0;
  unsigned next = 0;  // the item after the token in hand
  while (in <= fastInEnd && out <= fastOutEnd) {
    mask = following;
    in += ControlWordBytes;
    std::memcpy(out, in, WideMove);
    unsigned token = LowestBit(mask);
    in += token;
    out += token;
    if (token == ItemsPerControlWord) {
      following = TokenMask(in);
      continue;
    }
    for (;;) {
      mask &= mask - 1;
      next = token + 1;
      const uint8_t* t = in;
      size_t first = t[0];
      if (first >= ShortCopyFirst) [[likely]] {
        size_t count = first >> 4;
        size_t offset = (first & 15) + 16 * size_t{t[1]} + CopyOffsetMin;
        // As addresses, so that the source is worked out once for the test
        // and the move, and never as a pointer before the buffer.
        uintptr_t from = reinterpret_cast<uintptr_t>(out) - offset;
        if (from < reinterpret_cast<uintptr_t>(outStart)) [[unlikely]]
          goto malformed;
        if (offset < count) [[unlikely]]
          goto malformed;
        Move16(out, reinterpret_cast<const uint8_t*>(from));
        out += count;
        in += 2;
      } else if (first >= LongCopyFirst) {
        size_t count = t[2] + size_t{LongCopyMin};
        size_t offset = (first & 15) + 16 * size_t{t[1]} + CopyOffsetMin;
        if (offset > size_t(out - outStart) || offset < count) goto malformed;
        if (size_t(d.outEnd - out) < count + LongCopyFirstBlocks) goto unfinished;
        MoveLongCopy(out, out - offset, count);
        out += count;
        in += 3;
      } else if (first < LongRunFirst) {
        std::memset(out, t[1], ShortRunMax);
        out += first + ShortRunMin;
        in += 2;
      } else {
        size_t count = (first & 15) + 16 * size_t{t[1]} + LongRunMin;
        if (ptrdiff_t(count) > d.outEnd - out) goto malformed;
        out = FillLongRun(out, count, t[2]);
        in += 3;
      }
      if (out > fastOutEnd || in > fastInEnd) [[unlikely]]
        goto stopped;
      token = LowestBit(mask);
      size_t literals = token - next;
      std::memcpy(out, in, WideMove);
      in += literals;
      out += literals;
      following = TokenMask(in);
      if (token == ItemsPerControlWord) break;
    }
  }
  d.in = in;
  d.out = out;
  d.tokens = GroupUsedUp;
  return Step::Go;
stopped:  // at item `next`, not begun
  d.in = in;
  d.out = out;
  d.tokens = mask >> next;
  return Step::Go;
unfinished:  // at the token before `next`, not begun
  d.in = in;
  d.out = out;
  d.tokens = (mask >> next) << 1 | 1;
  return Step::Go;
malformed:
  d.out = out;
  return Step::Malformed;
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
  d.in += 2;
  // The end test comes before the control word, so a word with no item
  // after it would take its first item from beyond the stream.
  return d.in == d.inEnd ? Step::Malformed : Step::Go;
}

// Copies up to `count` literal items; the stream may end after any of them.
inline Step CopyLiterals(Decoder& d, ptrdiff_t count) {
  ptrdiff_t available = InputLeft(d) < count ? InputLeft(d) : count;
  ptrdiff_t fitting = available < RoomLeft(d) ? available : RoomLeft(d);
  std::memcpy(d.out, d.in, static_cast<size_t>(fitting));
  d.in += fitting;
  d.out += fitting;
  d.tokens >>= fitting;
  return fitting < available ? Step::Malformed : Step::Go;
}

inline Step FillRun(Decoder& d, int count, uint8_t value) {
  if (count > RoomLeft(d)) return Step::Malformed;
  std::memset(d.out, value, static_cast<size_t>(count));
  d.out += count;
  return Step::Go;
}

// A copy may neither reach before the output's start nor overlap its
// destination (offset >= count), so a block move equals a byte-by-byte copy.
inline Step MoveCopy(Decoder& d, int offset, int count) {
  if (offset > d.out - d.outStart || offset < count || count > RoomLeft(d)) return Step::Malformed;
  std::memmove(d.out, d.out - offset, static_cast<size_t>(count));
  d.out += count;
  return Step::Go;
}

// Token kinds by the high half H of the first byte: 0 short run, 1 long run,
// 2 long copy, 3 to 15 a short copy of H bytes.
Step DecodeToken(Decoder& d) {
  d.tokens >>= 1;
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
    if (d.tokens == GroupUsedUp) {
      Step step = ReadControlWord(d);
      if (step != Step::Go) return step;
    }
    ptrdiff_t literals = LowestBit(d.tokens);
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
