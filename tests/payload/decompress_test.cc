/*
 * Exercises DecompressChunk with hand-written, table-driven and seeded random streams, and spells
 * out the token format through its examples. StreamBuilder and its Add functions assemble a stream
 * item by item, and Decode then runs the decoder twice on it, comparing the two results before
 * handing back output and flag. The tests cover well-formed tokens at the ends of their ranges, a
 * buffer filled to the last byte, and malformed items. For those, decoding has to stop, set the
 * flag and keep the output made before the bad item.
 */
#include "payload/decompress.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Builds a stream item by item, opening a new control word every sixteen
// items and setting the item's bit (bit 15 first) for a token.
struct StreamBuilder {
  Bytes bytes;
  // An index rather than a pointer, because appending to bytes may move its storage while the
  // group is still open.
  size_t controlAt = 0;
  // Starts as a full group, so the first item opens a control word and a builder without items
  // stays an empty stream.
  int itemsInGroup = 16;
};

// The control word is opened only when an item follows, so a built stream never ends in a bare
// control word, which the decoder must report as malformed.
void AddItem(StreamBuilder& builder, bool token, const Bytes& itemBytes) {
  if (builder.itemsInGroup == 16) {
    builder.controlAt = builder.bytes.size();
    builder.bytes.push_back(0);
    builder.bytes.push_back(0);
    builder.itemsInGroup = 0;
  }
  if (token) {
    int bit = 15 - builder.itemsInGroup;
    // The word is stored low byte first, so bits 8 to 15 lie in its second byte. The fourth item
    // of a group has bit 15 - 3 = 12, which is 0x10 in the second byte.
    builder.bytes[builder.controlAt + bit / 8] |= static_cast<uint8_t>(1 << (bit % 8));
  }
  ++builder.itemsInGroup;
  builder.bytes.insert(builder.bytes.end(), itemBytes.begin(), itemBytes.end());
}

// A literal is an item of its own with a clear bit, so sixteen of them use up a control word.
void AddLiterals(StreamBuilder& builder, const Bytes& literals) {
  for (uint8_t literal : literals) AddItem(builder, false, {literal});
}

void AddToken(StreamBuilder& builder, const Bytes& tokenBytes) {
  AddItem(builder, true, tokenBytes);
}

Bytes BytesOf(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// The fixed seed gives the same bytes on each run, so a failure can be repeated.
Bytes RandomBytes(size_t count, uint32_t seed) {
  std::mt19937 generator(seed);
  Bytes bytes(count);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(generator());
  return bytes;
}

struct Decoded {
  Bytes output;
  bool malformed;
};

constexpr size_t CanarySize = 64;
constexpr uint8_t Canary = 0xA5;

// Decodes from an exactly-sized heap copy of the stream into an exactly-sized
// heap output, so AddressSanitizer catches any access outside either, and
// again into an output followed by canary bytes, which must stay untouched.
Decoded Decode(const Bytes& stream) {
  // The length is passed as 16 bits, and a longer stream would be silently cut by the cast below.
  // This is an EXPECT because gtest's fatal assertions need a function returning void.
  EXPECT_LE(stream.size(), 0xFFFFu);
  auto input = std::make_unique<uint8_t[]>(stream.size());
  // An empty vector may give a null data pointer, which memcpy must not receive even for a count
  // of zero.
  if (!stream.empty()) std::memcpy(input.get(), stream.data(), stream.size());
  auto length = static_cast<uint16_t>(stream.size());

  auto output = std::make_unique<uint8_t[]>(ChunkBufferSize);
  bool malformed = true;  // cleared by a well-formed stream
  uint16_t produced = DecompressChunk(input.get(), length, output.get(), &malformed);

  Bytes guarded(ChunkBufferSize + CanarySize, Canary);
  // The flag starts false here and true in the first call. The two can only agree if the decoder
  // writes it in both outcomes, clearing it for a good stream and setting it for a bad one.
  bool guardedMalformed = false;
  uint16_t guardedProduced =
      DecompressChunk(input.get(), length, guarded.data(), &guardedMalformed);
  for (size_t i = ChunkBufferSize; i < guarded.size(); ++i) {
    EXPECT_EQ(Canary, guarded[i]) << "byte written past the output buffer at " << i;
  }
  EXPECT_EQ(produced, guardedProduced);
  EXPECT_EQ(malformed, guardedMalformed);
  // Only the produced bytes are compared. Beyond them the two buffers start out different, zeros
  // in one and canary bytes in the other.
  EXPECT_EQ(0, std::memcmp(output.get(), guarded.data(), produced));
  EXPECT_LE(produced, ChunkBufferSize);
  return {Bytes(output.get(), output.get() + produced), malformed};
}

TEST(DecompressChunk, DecodesTheWorkedExample) {
  // The control word reads 0x1800, so bits 12 and 11 mark the fourth and fifth items as tokens
  // after the literals a, b and c. 0x30 0x00 copies 3 bytes from offset 0 + 3, giving abc again,
  // and 0x02 0x7A is a run of 2 + 3 = 5 z.
  Decoded decoded = Decode({0x00, 0x18, 0x61, 0x62, 0x63, 0x30, 0x00, 0x02, 0x7A});
  EXPECT_EQ(BytesOf("abcabczzzzz"), decoded.output);
  EXPECT_FALSE(decoded.malformed);
}

TEST(DecompressChunk, DecodesTheFurtherTokens) {
  // A long run keeps the low four bits of its count in the first byte and the rest in the second:
  // 1 + 5 * 16 + 19 = 100 blanks.
  Decoded blanks = Decode({0x00, 0x80, 0x11, 0x05, 0x20});
  EXPECT_EQ(Bytes(100, ' '), blanks.output);
  EXPECT_FALSE(blanks.malformed);

  Bytes history = RandomBytes(300, 1);
  StreamBuilder builder;
  AddLiterals(builder, history);
  // A long copy: the offset is 9 + 0x12 * 16 + 3 = 300, which reaches back to the first literal,
  // and the count is 0x18 + 16 = 40.
  AddToken(builder, {0x29, 0x12, 0x18});
  Bytes expected = history;
  expected.insert(expected.end(), history.begin(), history.begin() + 40);
  Decoded copied = Decode(builder.bytes);
  EXPECT_EQ(expected, copied.output);
  EXPECT_FALSE(copied.malformed);
}

// No input at all is a well-formed stream, unlike a control word with no item after it. With a
// zero length the input pointer may be null.
TEST(DecompressChunk, ZeroLengthGivesNothing) {
  Decoded decoded = Decode({});
  EXPECT_EQ(Bytes{}, decoded.output);
  EXPECT_FALSE(decoded.malformed);
  uint8_t output[1];
  EXPECT_EQ(0, DecompressChunk(nullptr, 0, output));
}

TEST(DecompressChunk, SeventeenthItemFollowsANewControlWord) {
  Bytes sixteen = BytesOf("ABCDEFGHIJKLMNOP");
  Bytes stream16 = {0x00, 0x00};
  stream16.insert(stream16.end(), sixteen.begin(), sixteen.end());
  ASSERT_EQ(18u, stream16.size());
  // The stream ends exactly with its sixteenth item, and no further control word is needed to
  // close it.
  EXPECT_EQ(sixteen, Decode(stream16).output);

  Bytes stream17 = stream16;
  stream17.insert(stream17.end(), {0x00, 0x00, 'Q'});
  ASSERT_EQ(21u, stream17.size());
  EXPECT_EQ(BytesOf("ABCDEFGHIJKLMNOPQ"), Decode(stream17).output);

  // The new word's bit 15 governs the seventeenth item: here a short run.
  Bytes streamRun = stream16;
  // 0x00 'q' is a run of 0 + 3 = 3 bytes. Bit 14 is clear, so 'r' is a literal again.
  streamRun.insert(streamRun.end(), {0x00, 0x80, 0x00, 'q', 'r'});
  Decoded decoded = Decode(streamRun);
  EXPECT_EQ(BytesOf("ABCDEFGHIJKLMNOPqqqr"), decoded.output);
  EXPECT_FALSE(decoded.malformed);
}

struct TokenCase {
  std::string name;
  Bytes history;  // literals before the token
  Bytes token;
  Bytes produced;  // what the token adds
};

// The smallest and largest count and offset of every token kind.
std::vector<TokenCase> TokenRangeCases() {
  Bytes sixteen = BytesOf("ABCDEFGHIJKLMNOP");
  Bytes near = RandomBytes(300, 3);
  // 4098 is the largest offset a copy can express, 15 + 255 * 16 + 3, so this history is just long
  // enough for it.
  Bytes far = RandomBytes(4098, 2);
  // Gives the count bytes that begin offset bytes before the end of history, which is what a copy
  // should add. The offset must be at least the count and at most the history's size, or the range
  // would leave the vector.
  auto tail = [](const Bytes& history, size_t offset, size_t count) {
    auto from = history.end() - static_cast<ptrdiff_t>(offset);
    return Bytes(from, from + static_cast<ptrdiff_t>(count));
  };
  std::vector<TokenCase> cases = {
      {"short run of 3", {}, {0x00, 'x'}, Bytes(3, 'x')},
      {"short run of 18", {}, {0x0F, 'x'}, Bytes(18, 'x')},
      {"long run of 19", {}, {0x10, 0x00, 'y'}, Bytes(19, 'y')},
      {"long run of 4114", {}, {0x1F, 0xFF, 'y'}, Bytes(4114, 'y')},
      {"long copy of 16, offset 16", sixteen, {0x2D, 0x00, 0x00}, sixteen},
      {"long copy of 271, offset 300", near, {0x29, 0x12, 0xFF}, tail(near, 300, 271)},
      {"long copy of 200, offset 4098", far, {0x2F, 0xFF, 0xB8}, tail(far, 4098, 200)},
      {"short copy of 3, offset 4098", far, {0x3F, 0xFF}, tail(far, 4098, 3)},
      {"short copy of 15, offset 4097", far, {0xFE, 0xFF}, tail(far, 4097, 15)},
  };
  // Short copies of every count, from the offset equal to the count (the
  // nearest that does not overlap) and from offset 16.
  for (int count = 3; count <= 15; ++count) {
    // The high four bits of a short copy are the count itself. Values 0, 1 and 2 mark the short
    // run, long run and long copy, which is why short copies start at 3.
    auto high = static_cast<uint8_t>(count << 4);
    auto size = static_cast<size_t>(count);
    std::string name = "short copy of " + std::to_string(count);
    cases.push_back({name + ", offset " + std::to_string(count),
                     sixteen,
                     {static_cast<uint8_t>(high | (count - 3)), 0x00},
                     tail(sixteen, size, size)});
    cases.push_back({name + ", offset 16",
                     sixteen,
                     {static_cast<uint8_t>(high | 13), 0x00},
                     tail(sixteen, 16, size)});
  }
  return cases;
}

TEST(DecompressChunk, DecodesEveryTokenKindAtTheEndsOfItsRanges) {
  for (const TokenCase& c : TokenRangeCases()) {
    SCOPED_TRACE(c.name);
    StreamBuilder builder;
    AddLiterals(builder, c.history);
    AddToken(builder, c.token);
    AddLiterals(builder, {'!'});  // the surplus of a wide move must not show
    Bytes expected = c.history;
    expected.insert(expected.end(), c.produced.begin(), c.produced.end());
    expected.push_back('!');
    Decoded decoded = Decode(builder.bytes);
    EXPECT_EQ(expected, decoded.output);
    EXPECT_FALSE(decoded.malformed);
  }
}

TEST(DecompressChunk, FillsTheBufferExactly) {
  // Three runs of 4114 and one of 4042 reach 16384; a further literal would
  // pass the end.
  Bytes full = {0x00, 0xF0, 0x1F, 0xFF, 'a', 0x1F, 0xFF, 'b', 0x1F, 0xFF, 'c', 0x17, 0xFB, 'd'};
  Decoded decoded = Decode(full);
  ASSERT_EQ(ChunkBufferSize, decoded.output.size());
  EXPECT_FALSE(decoded.malformed);
  EXPECT_EQ('a', decoded.output[0]);
  EXPECT_EQ('c', decoded.output[3 * 4114 - 1]);
  EXPECT_EQ('d', decoded.output[3 * 4114]);
  EXPECT_EQ('d', decoded.output[ChunkBufferSize - 1]);
}

struct MalformedCase {
  std::string name;
  Bytes stream;
  size_t produced;  // bytes that precede the bad item
};

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Runs to 16380 bytes, leaving four bytes of room, then the given items.
Bytes NearlyFullThen(const Bytes& literals, const Bytes& token) {
  // The three runs give 3 * 4114 = 12342 bytes and the fourth 3 + 0xFB * 16 + 19 = 4038, together
  // 16380. Literals come before the token, and an empty token adds no item.
  StreamBuilder builder;
  for (uint8_t value : BytesOf("abc")) AddToken(builder, {0x1F, 0xFF, value});
  AddToken(builder, {0x13, 0xFB, 'd'});
  AddLiterals(builder, literals);
  if (!token.empty()) AddToken(builder, token);
  return builder.bytes;
}

std::vector<MalformedCase> MalformedCases() {
  Bytes sixteenLiterals = Concat({0x00, 0x00}, BytesOf("ABCDEFGHIJKLMNOP"));
  // In the short streams the second byte places the token: 0x80 makes it the first item, 0x40 the
  // second, 0x20 the third and 0x10 the fourth. A copy may start no earlier than the output and
  // may not be longer than its offset: 0x40 0x00 asks for 4 bytes from offset 3. Runs and copies
  // that do not fit add nothing, while literals are taken one by one until the buffer is full.
  return {
      {"control word cut off", {0x00}, 0},
      {"control word cut off after a group", Concat(sixteenLiterals, {0x00}), 16},
      {"control word with no item", {0x00, 0x00}, 0},
      {"control word with no item after a group", Concat(sixteenLiterals, {0x00, 0x00}), 16},
      {"short run cut off", {0x00, 0x80, 0x05}, 0},
      {"long run cut off after X", {0x00, 0x80, 0x10, 0x05}, 0},
      {"long copy cut off after X", {0x00, 0x20, 'a', 'b', 0x20, 0x00}, 2},
      {"short copy cut off", {0x00, 0x10, 'a', 'b', 'c', 0x30}, 3},
      {"copy from before the start", {0x00, 0x40, 'a', 0x30, 0x00}, 1},
      {"far copy from before the start", Concat(sixteenLiterals, {0x00, 0x80, 0x3F, 0xFF}), 16},
      {"copy overlapping its destination", {0x00, 0x10, 'a', 'b', 'c', 0x40, 0x00}, 3},
      {"long copy overlapping its destination",
       Concat(sixteenLiterals, {0x00, 0x80, 0x2D, 0x00, 0x01}), 16},
      {"run past the buffer",
       {0x00, 0xF0, 0x1F, 0xFF, 'a', 0x1F, 0xFF, 'b', 0x1F, 0xFF, 'c', 0x1F, 0xFF, 'd'},
       3 * 4114},
      {"literals past the buffer", NearlyFullThen(BytesOf("vwxyz"), {}), ChunkBufferSize},
      {"short run past the buffer", NearlyFullThen({}, {0x02, 'e'}), ChunkBufferSize - 4},
      {"short copy past the buffer", NearlyFullThen({}, {0x50, 0x10}), ChunkBufferSize - 4},
      {"long copy past the buffer", NearlyFullThen({}, {0x20, 0x10, 0x00}), ChunkBufferSize - 4},
  };
}

TEST(DecompressChunk, StopsAtTheFirstMalformedItem) {
  for (const MalformedCase& c : MalformedCases()) {
    SCOPED_TRACE(c.name);
    Decoded decoded = Decode(c.stream);
    EXPECT_TRUE(decoded.malformed);
    EXPECT_EQ(c.produced, decoded.output.size());
  }
}

// The faults again with input and room to spare on both sides of the bad
// item, where the decoder takes its wide paths instead of its careful one.
TEST(DecompressChunk, StopsAtAMalformedItemAmidALongStream) {
  struct AmidCase {
    std::string name;
    Bytes runs;  // tokens before the literals
    size_t produced;
    Bytes token;
  };
  // Three runs of 4114 and one of 3042 leave 1000 bytes of room.
  Bytes nearlyFull = {0x1F, 0xFF, 'a', 0x1F, 0xFF, 'b', 0x1F, 0xFF, 'c', 0x1F, 0xBC, 'd'};
  std::vector<AmidCase> cases = {
      {"short copy from before the start", {}, 40, {0x3F, 0xFF}},
      {"short copy overlapping its destination", {}, 40, {0x51, 0x00}},
      {"long copy from before the start", {}, 40, {0x2F, 0xFF, 0x00}},
      {"long copy overlapping its destination", {}, 40, {0x2D, 0x00, 0x01}},
      {"long run past the buffer", nearlyFull, ChunkBufferSize - 1000 + 40, {0x1F, 0xFF, 'e'}},
  };
  for (const AmidCase& c : cases) {
    SCOPED_TRACE(c.name);
    StreamBuilder builder;
    // The tokens in runs are long runs of three bytes, so the list is split in steps of three.
    for (size_t at = 0; at < c.runs.size(); at += 3)
      AddToken(builder, Bytes(c.runs.begin() + static_cast<ptrdiff_t>(at),
                              c.runs.begin() + static_cast<ptrdiff_t>(at + 3)));
    AddLiterals(builder, RandomBytes(40, 5));
    AddToken(builder, c.token);
    AddLiterals(builder, RandomBytes(60, 6));
    Decoded decoded = Decode(builder.bytes);
    EXPECT_TRUE(decoded.malformed);
    EXPECT_EQ(c.produced, decoded.output.size());
  }
}

// The tables above compare only sizes; here the kept bytes themselves are checked. In the second
// stream v, w, x and y fill the last four bytes and z is the item that fails.
TEST(DecompressChunk, KeepsWhatCameBeforeAMalformedItem) {
  Decoded cut = Decode({0x00, 0x10, 'a', 'b', 'c', 0x40, 0x00});
  EXPECT_EQ(BytesOf("abc"), cut.output);

  Decoded last = Decode(NearlyFullThen(BytesOf("vwxyz"), {}));
  ASSERT_EQ(ChunkBufferSize, last.output.size());
  EXPECT_EQ(BytesOf("vwxy"), Bytes(last.output.end() - 4, last.output.end()));
}

// A control word with no item is malformed, yet the caller may leave the flag out and still gets
// the count of bytes produced.
TEST(DecompressChunk, ReportsNothingWithoutAFlag) {
  uint8_t input[] = {0x00, 0x00};
  auto output = std::make_unique<uint8_t[]>(ChunkBufferSize);
  EXPECT_EQ(0, DecompressChunk(input, sizeof input, output.get()));
}

// Random valid streams, cut at a random item, against output built item by
// item: every path, wide and exact, at every distance from both ends.
TEST(DecompressChunk, MatchesRandomStreamsItemByItem) {
  std::mt19937 generator(7);
  auto below = [&](uint32_t n) { return static_cast<int>(generator() % n); };
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    StreamBuilder builder;
    Bytes expected;
    int items = 1 + below(3000);
    for (int item = 0; item < items; ++item) {
      int room = ChunkBufferSize - static_cast<int>(expected.size());
      int kind = below(10);
      int produced = static_cast<int>(expected.size());
      // Literals are forced until three bytes exist, because the smallest copy offset is 3.
      if (kind < 5 || produced < 3) {
        if (room < 1) break;
        auto literal = static_cast<uint8_t>(generator());
        AddLiterals(builder, {literal});
        expected.push_back(literal);
      } else if (kind < 7) {
        // Near the end of the buffer only short runs of 3 to 18 are drawn, since longer ones would
        // mostly be skipped for lack of room. Elsewhere the count goes from 3 to 4114, across both
        // run kinds.
        int count = 3 + below(room < 200 ? 16 : 4112);
        if (count > room) continue;
        auto value = static_cast<uint8_t>(generator());
        if (count <= 18)
          AddToken(builder, {static_cast<uint8_t>(count - 3), value});
        else
          AddToken(builder, {static_cast<uint8_t>(0x10 | ((count - 19) & 15)),
                             static_cast<uint8_t>((count - 19) >> 4), value});
        expected.insert(expected.end(), static_cast<size_t>(count), value);
      } else {
        // The offset lies between 3 and the smaller of the bytes produced and 4098, and the count
        // between 3 and the smaller of the offset and 271. The copy therefore never starts before
        // the output or overlaps its destination, and the stream stays valid.
        int offset = 3 + below(static_cast<uint32_t>(std::min(produced, 4098) - 2));
        int count = 3 + below(static_cast<uint32_t>(std::min(offset, 271) - 2));
        if (count > room) continue;
        int distance = offset - 3;
        auto low = static_cast<uint8_t>(distance & 15);
        auto x = static_cast<uint8_t>(distance >> 4);
        if (count <= 15)
          AddToken(builder, {static_cast<uint8_t>(count << 4 | low), x});
        else
          AddToken(builder,
                   {static_cast<uint8_t>(0x20 | low), x, static_cast<uint8_t>(count - 16)});
        for (int i = 0; i < count; ++i) {
          // The vector grows by one each time, so the same offset from its end moves along the
          // source a byte at a time.
          uint8_t copied = expected[expected.size() - static_cast<size_t>(offset)];
          expected.push_back(copied);
        }
      }
    }
    if (builder.bytes.size() > 0xFFFF) continue;
    Decoded decoded = Decode(builder.bytes);
    ASSERT_EQ(expected, decoded.output);
    ASSERT_FALSE(decoded.malformed);
  }
}

}  // namespace
