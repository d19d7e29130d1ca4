/*
 * Checks the decoding of raw terminal bytes into one key at a time, together with the number of
 * bytes that key takes. A count of 0 means that the bytes could still grow into a longer key, and
 * the final flag says that no more will come, which forces a decision. Tables of complete keys go
 * through CheckComplete with final unset, so a decoder that waits needlessly fails there. Separate
 * tests cover partial, broken, overlong and NUL input.
 */
#include "platform/key_decode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The bytes are a C string and so cannot hold a NUL, which has a test of its own. With extended
// set, code is a scan code; otherwise it is a character code.
struct KeyCase {
  const char* bytes;
  int used;  // bytes the key takes
  bool extended;
  uint8_t code;
};

DecodedKey Decode(const std::string& bytes, bool final, int* used) {
  // The key starts with a filler code that no case expects, so a decoder that leaves it unwritten
  // fails the comparison.
  DecodedKey key{false, 0xAA};
  *used = DecodeKey(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()),
                    final, &key);
  return key;
}

// Every case is decided without waiting: a complete key, even with more
// bytes after it.
void CheckComplete(const KeyCase& c, const std::string& trailer) {
  std::string bytes = std::string(c.bytes) + trailer;
  SCOPED_TRACE(testing::PrintToString(bytes));
  int used = 0;
  DecodedKey key = Decode(bytes, false, &used);
  EXPECT_EQ(c.used, used);
  EXPECT_EQ(c.extended, key.extended);
  EXPECT_EQ(c.code, key.code);
}

// Return and line feed both give 13, and DEL and backspace both give 8, so callers need to know
// one code for each.
TEST(DecodeKey, PlainBytes) {
  const KeyCase cases[] = {
      {"a", 1, false, 'a'},  {"\r", 1, false, 13}, {"\n", 1, false, 13},
      {"\x7f", 1, false, 8}, {"\b", 1, false, 8},  {"\x03", 1, false, 3},
      {"\t", 1, false, 9},   {"~", 1, false, '~'}, {"\\", 1, false, '\\'},
  };
  for (const KeyCase& c : cases) CheckComplete(c, "x");
}

// A parameter after the semicolon changes the length but not the key: "\x1b[1;5C" takes 6 bytes
// and gives ScanRight, just as the 3 bytes of "\x1b[C" do.
TEST(DecodeKey, CursorAndEditingKeysInXtermAndConsoleForms) {
  const KeyCase cases[] = {
      {"\x1b[A", 3, true, ScanUp},        {"\x1b[B", 3, true, ScanDown},
      {"\x1b[C", 3, true, ScanRight},     {"\x1b[D", 3, true, ScanLeft},
      {"\x1bOA", 3, true, ScanUp},        {"\x1bOD", 3, true, ScanLeft},
      {"\x1b[H", 3, true, ScanHome},      {"\x1bOH", 3, true, ScanHome},
      {"\x1b[1~", 4, true, ScanHome},     {"\x1b[7~", 4, true, ScanHome},
      {"\x1b[F", 3, true, ScanEnd},       {"\x1bOF", 3, true, ScanEnd},
      {"\x1b[4~", 4, true, ScanEnd},      {"\x1b[8~", 4, true, ScanEnd},
      {"\x1b[2~", 4, true, ScanInsert},   {"\x1b[3~", 4, true, ScanDelete},
      {"\x1b[5~", 4, true, ScanPageUp},   {"\x1b[6~", 4, true, ScanPageDown},
      {"\x1b[1;5C", 6, true, ScanRight},  {"\x1b[1;2H", 6, true, ScanHome},
      {"\x1b[3;5~", 6, true, ScanDelete}, {"\x1b[Z", 3, true, 15},
  };
  for (const KeyCase& c : cases) CheckComplete(c, "x");
}

// The numbers before the tilde have a gap at 16: 15 is ScanF1 + 4 but 17 is ScanF1 + 5, so one
// subtraction cannot serve both sides of it.
TEST(DecodeKey, FunctionKeysInEveryForm) {
  const KeyCase cases[] = {
      {"\x1bOP", 3, true, ScanF1},       {"\x1bOS", 3, true, ScanF1 + 3},
      {"\x1b[11~", 5, true, ScanF1},     {"\x1b[15~", 5, true, ScanF1 + 4},
      {"\x1b[17~", 5, true, ScanF1 + 5}, {"\x1b[21~", 5, true, ScanF10},
      {"\x1b[[A", 4, true, ScanF1},      {"\x1b[[E", 4, true, ScanF1 + 4},
      {"\x1b[1;2P", 6, true, ScanF1},    {"\x1b[15;5~", 7, true, ScanF1 + 4},
  };
  for (const KeyCase& c : cases) CheckComplete(c, "x");
}

TEST(DecodeKey, KeypadInApplicationMode) {
  const KeyCase cases[] = {
      {"\x1bOM", 3, false, 13},  {"\x1bOp", 3, false, '0'}, {"\x1bOy", 3, false, '9'},
      {"\x1bOn", 3, false, '.'}, {"\x1bOo", 3, false, '/'},
  };
  for (const KeyCase& c : cases) CheckComplete(c, "");
}

// The trailing "a" must stay outside the count. If a sequence were dropped only in part, its
// remaining bytes would arrive as typed characters.
TEST(DecodeKey, UnknownSequencesAreConsumedWholeAsAKeyThatMeansNothing) {
  const KeyCase cases[] = {
      {"\x1b[99~", 5, true, ScanUnknown},   {"\x1b[24~", 5, true, ScanUnknown},
      {"\x1b[?1;2c", 7, true, ScanUnknown}, {"\x1b[E", 3, true, ScanUnknown},
      {"\x1bOX", 3, true, ScanUnknown},     {"\x1b[[Z", 4, true, ScanUnknown},
  };
  for (const KeyCase& c : cases) CheckComplete(c, "a");
}

TEST(DecodeKey, NulIsAnExtendedKeySoNoScanCodeIsAwaitedInVain) {
  int used = 0;
  // The explicit length 2 keeps the NUL; built from the bare literal, the string would be empty.
  // One byte is used, so the "a" remains a key of its own.
  DecodedKey key = Decode(std::string("\0a", 2), false, &used);
  EXPECT_EQ(1, used);
  EXPECT_TRUE(key.extended);
  EXPECT_EQ(3, key.code);
}

TEST(DecodeKey, IncompleteSequencesWaitForMoreBytes) {
  for (const char* partial : {"\x1b", "\x1b[", "\x1b[1", "\x1b[1;", "\x1b[1;5", "\x1bO", "\x1b[[",
                              "\x1b[15", "\xc3", "\xe2\x96"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(partial)));
    // Starting at -1 shows that the 0 is really written by the call.
    int used = -1;
    Decode(partial, false, &used);
    EXPECT_EQ(0, used);
  }
}

// A lone Escape byte becomes the Escape key only here, since until then it may open a sequence.
// Longer beginnings are used up as one unknown key, and a cut-off UTF-8 lead byte comes out as
// itself.
TEST(DecodeKey, IncompleteSequencesAreDecidedWhenNoMoreBytesCome) {
  const KeyCase cases[] = {
      {"\x1b", 1, false, 27},
      {"\x1b[", 2, true, ScanUnknown},
      {"\x1b[1;5", 5, true, ScanUnknown},
      {"\x1bO", 2, true, ScanUnknown},
      {"\x1b[[", 3, true, ScanUnknown},
      {"\xc3", 1, false, 0xC3},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    int used = 0;
    DecodedKey key = Decode(c.bytes, true, &used);
    EXPECT_EQ(c.used, used);
    EXPECT_EQ(c.extended, key.extended);
    EXPECT_EQ(c.code, key.code);
  }
}

TEST(DecodeKey, EscapeFollowedByAnOrdinaryKeyIsTwoKeys) {
  int used = 0;
  DecodedKey key = Decode("\x1bx", false, &used);
  EXPECT_EQ(1, used);
  EXPECT_EQ(27, key.code);
  // Only the first Escape is taken, which leaves "\x1b[A" intact to be decoded next as the Up key.
  key = Decode("\x1b\x1b[A", false, &used);
  EXPECT_EQ(1, used);
  EXPECT_EQ(27, key.code);
}

// The carriage return cannot be part of the sequence, so 3 bytes are used and Return is still
// there for the next call.
TEST(DecodeKey, ABrokenSequenceEndsBeforeTheByteThatCannotBelongToIt) {
  int used = 0;
  DecodedKey key = Decode("\x1b[1\ra", false, &used);
  EXPECT_EQ(3, used);
  EXPECT_TRUE(key.extended);
  EXPECT_EQ(ScanUnknown, key.code);
}

TEST(DecodeKey, OverlongSequenceIsGivenUpRatherThanWaitedFor) {
  // These 32 bytes are all valid so far but lack a closing one. Even without final the count must
  // be above 0, or a reader would wait for as long as digits came.
  std::string bytes = "\x1b[" + std::string(30, '1');
  int used = 0;
  DecodedKey key = Decode(bytes, false, &used);
  EXPECT_LT(0, used);
  EXPECT_EQ(ScanUnknown, key.code);
}

// Characters come out as code page 437 codes: the two bytes C3 A9 are U+00E9, which is 0x82 there.
// A stray 0x82 byte gives the same code but uses 1 byte. In "\xc3(" the parenthesis cannot
// continue the character, so it is left for the next call.
TEST(DecodeKey, Utf8CharacterIsOneKey) {
  const KeyCase cases[] = {
      {"\xc3\xa9", 2, false, 0x82},      // é
      {"\xc3\x87", 2, false, 0x80},      // Ç
      {"\xe2\x96\x91", 3, false, 176},   // light shade
      {"\xc2\xa0", 2, false, 255},       // no-break space
      {"\xe2\x82\xac", 3, false, 0xFE},  // euro sign: not in code page 437
      {"\xf0\x9f\x98\x80", 4, false, 0xFE},
      // The smiley's code is 1; a typed glyph must not become Ctrl-A.
      {"\xe2\x98\xba", 3, false, 0xFE},
      // Not UTF-8: the byte alone, 128 or more.
      {"\x82", 1, false, 0x82},
      {"\xc3(", 1, false, 0xC3},
  };
  for (const KeyCase& c : cases) CheckComplete(c, "");
}

}  // namespace
