/*
 * Checks the editing of a line of text in a fixed field on the screen. EditLine is tested whole,
 * with keys from a pipe, by its result, the field's cells and the cursor; ApplyEditKey is tested
 * one key at a time on a state that the test builds, which leaves the screen alone. Each key
 * sequence has a pipe of its own, so Type comes before EditLine, and StopTyping before the next
 * Type. The field is redrawn between sequences, because what the editor wrote stays on the screen.
 */
#include "screen/line_editor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/screen_model.h"
#include "text/text_helpers.h"

namespace {

// The field covers columns 17 to 76 of row 23, counted from 1.
constexpr uint16_t FieldColumn = 17, FieldRow = 23;
constexpr int FieldWidth = 60;
constexpr uint8_t Fill = 176;
// The field is drawn in a colour of its own so that a write of attributes
// would show; its cells start as '=', which the editor never accepts, so that
// every fill character in the field was written by the editor.
constexpr uint8_t FieldAttribute = 11;
constexpr char Untouched = '=';

// Feeds key bytes to the keyboard through a pipe. The write end is closed at
// once, so the end of input gives Escape (and settles a trailing lone ESC).
class EditLineTest : public testing::Test {
 protected:
  void SetUp() override {
    InitScreenModel();
    DrawField();
  }
  void TearDown() override { StopTyping(); }
  static void DrawField() {
    WriteAt(FieldColumn, FieldRow, FieldAttribute, 0, RepeatChar(Untouched, FieldWidth));
  }
  // Can be called twice in a row, as happens when a test's own call is followed by TearDown: the
  // descriptor is closed only while it is set.
  void StopTyping() {
    StopKeyboard();
    if (readFd_ >= 0) close(readFd_);
    readFd_ = -1;
  }
  // The keys are written before anything reads them, so they must fit in the pipe's buffer. A
  // failed ASSERT leaves only this helper, not the test that called it.
  void Type(const std::string& keys) {
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    ASSERT_EQ(static_cast<ssize_t>(keys.size()), write(fds[1], keys.data(), keys.size()));
    close(fds[1]);
    readFd_ = fds[0];
    StartKeyboard(readFd_);
  }
  // The field's characters, the editor's fill character shown as '_'.
  static std::string Field(int cells) {
    std::string shown;
    for (int i = 0; i < cells; ++i) {
      // A cell is two bytes, the character and then its attribute, hence the factor 2 here and the
      // extra 1 where colours are read.
      uint8_t c = ScreenMemory[(FieldRow - 1) * ScreenRowBytes + (FieldColumn - 1 + i) * 2];
      shown += c == Fill ? '_' : static_cast<char>(c);
    }
    return shown;
  }
  // The editor may change characters only, so the whole field must still have the attribute it was
  // drawn in.
  static void ExpectFieldColoursKept() {
    for (int i = 0; i < FieldWidth; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(FieldAttribute,
                ScreenMemory[(FieldRow - 1) * ScreenRowBytes + (FieldColumn - 1 + i) * 2 + 1]);
    }
  }

 private:
  int readFd_ = -1;
};

std::string Str(const ShortText& text) {
  return std::string(reinterpret_cast<const char*>(text.chars), text.length);
}

ShortText Text(const std::string& s) {
  return TextOfBytes(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int>(s.size()));
}

// These are the byte sequences a terminal sends, held as std::string so that + joins them.
// CtrlSpace is built from a count and a character, because a literal "\0" would give an empty
// string.
const std::string Left = "\x1b[D", Right = "\x1b[C", Home = "\x1b[H", End = "\x1b[F",
                  Delete = "\x1b[3~", Backspace = "\x7f", Enter = "\r", Escape = "\x1b",
                  CtrlSpace(1, '\0');

struct EditCase {
  const char* name;
  std::string initial;
  int16_t maximum;
  std::string keys;
  std::string result;
  std::string field;  // the first cells of the field afterwards
  int cursorColumn;   // 1-based, where the cursor stood for the last key
};

TEST_F(EditLineTest, KeySequences) {
  // The cursor starts behind the initial text. For "ABC" that is column 20; two Lefts take it to
  // 18, and the inserted X moves it to 19. A deletion shortens the text and puts the fill in the
  // cell that became free, so "ABCD" without its A shows "BCD_". With a maximum of 3, "ABCD"
  // refuses X, still refuses Y at three characters, and takes Z once two are left.
  const EditCase cases[] = {
      {"enter at once", "", 60, Enter, "", "====", 17},
      {"typing appends", "C:\\", 60, "AB" + Enter, "C:\\AB", "C:\\AB===", 22},
      {"escape gives back the initial text", "C:\\", 60, "AB" + Escape, "C:\\", "C:\\AB===", 22},
      {"end of input is escape", "C:\\", 60, "GAMES", "C:\\", "C:\\GAMES==", 25},
      {"insert at the cursor", "ABC", 60, Left + Left + "X" + Enter, "AXBC", "AXBC===", 19},
      {"left stops at the start", "AB", 60, Home + Left + Left + "X" + Enter, "XAB", "XAB==", 18},
      {"right stops at the end", "AB", 60, Right + Right + "X" + Enter, "ABX", "ABX==", 20},
      {"home then a letter", "AB", 60, Home + "Z" + Enter, "ZAB", "ZAB==", 18},
      {"end after home", "AB", 60, Home + End + "Z" + Enter, "ABZ", "ABZ==", 20},
      {"delete at the end writes the fill", "ABCD", 60, Delete + Enter, "ABCD", "ABCD_==", 21},
      {"delete under the cursor", "ABCD", 60, Home + Delete + Enter, "BCD", "BCD_===", 17},
      {"delete keeps the cursor", "ABCD", 60, Left + Left + Delete + Delete + Delete + Enter, "AB",
       "AB__===", 19},
      {"backspace in the middle", "ABCD", 60, Left + Left + Backspace + Enter, "ACD",
       "ACD_===", 18},
      {"backspace at the start", "AB", 60, Home + Backspace + Enter, "AB", "AB====", 17},
      {"backspace to empty", "AB", 60, Backspace + Backspace + Backspace + Enter, "", "__====", 17},
      {"the maximum stops typing", "", 3, "ABCDE" + Enter, "ABC", "ABC===", 20},
      {"a long initial text takes no letter until shortened", "ABCD", 3,
       "X" + Backspace + "Y" + Backspace + "Z" + Enter, "ABZ", "ABZ_===", 20},
      {"a zero maximum takes nothing", "", 0, "ABC" + Enter, "", "====", 17},
      {"keys that mean nothing", "AB", 60, " _%&'@^`{}+,;=[]\"*/<>?|\t" + Enter, "AB",
       "AB====", 19},
      {"characters from 128 up", "AB", 60, "\xc3\xa9\xe2\x96\x91\xc3\xbf\xc2\xa0" + Enter, "AB",
       "AB====", 19},
      {"unused extended keys", "AB", 60,
       "\x1b[A\x1b[B\x1b[5~\x1b[2~\x1bOP\x1b[99~" + CtrlSpace + Enter, "AB", "AB====", 19},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the '=' cells back, so that fill characters from the case before cannot be taken for
    // this one's.
    DrawField();
    Type(c.keys);
    ShortText result = EditLine(FieldColumn, FieldRow, c.maximum, Text(c.initial), Fill);
    EXPECT_EQ(c.result, Str(result));
    EXPECT_EQ(c.field, Field(static_cast<int>(c.field.size())));
    // The table counts columns from 1, the hardware cursor from 0.
    EXPECT_EQ(c.cursorColumn - 1, HardwareCursorColumn());
    EXPECT_EQ(FieldRow - 1, HardwareCursorRow());
    ExpectFieldColoursKept();
    StopTyping();
  }
}

TEST_F(EditLineTest, AcceptsExactlyThePathCharacters) {
  const std::string accepted =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789:\\.-~()$!#";
  // 52 letters, 10 digits and 10 signs. The size is checked so that a slip in the list shows up
  // before the codes are tried.
  ASSERT_EQ(72u, accepted.size());
  const LineField field{FieldColumn, FieldRow, 60, Fill, Text("")};
  int taken = 0;
  for (int code = 1; code < 256; ++code) {
    // Backspace, Enter and Escape act on the text or end the editing, so they are neither accepted
    // nor ignored characters.
    if (code == 8 || code == 13 || code == 27) continue;
    SCOPED_TRACE(code);
    // Position 1 lies between A and B. An accepted character must land there and move the position
    // to 2; a refused one must change neither.
    LineEditState state{Text("AB"), 1};
    EXPECT_FALSE(ApplyEditKey(field, state, static_cast<uint8_t>(code), 0));
    bool isPathCharacter = accepted.find(static_cast<char>(code)) != std::string::npos;
    if (isPathCharacter) {
      EXPECT_EQ(std::string("A") + static_cast<char>(code) + "B", Str(state.text));
      EXPECT_EQ(2, state.position);
      ++taken;
    } else {
      EXPECT_EQ("AB", Str(state.text));
      EXPECT_EQ(1, state.position);
    }
  }
  EXPECT_EQ(72, taken);
  // ApplyEditKey was called throughout with this field, yet the cells are as drawn: the key step
  // changes the state and leaves the drawing to others.
  EXPECT_EQ("====", Field(4));
}

// No terminal key arrives as 0 followed by 13 or 27, so the rule that no
// extended key ends the editing is checked on the key step itself.
TEST_F(EditLineTest, NoExtendedKeyEndsTheEditing) {
  const LineField field{FieldColumn, FieldRow, 60, Fill, Text("C:\\")};
  // As plain characters 13, 27 and 8 would be Enter, Escape and Backspace. After a 0 they must not
  // act as such.
  for (int scanCode : {13, 27, 0, 3, 8, 72, 80, 82, 255}) {
    SCOPED_TRACE(scanCode);
    LineEditState state{Text("ABC"), 1};
    EXPECT_FALSE(ApplyEditKey(field, state, 0, static_cast<uint8_t>(scanCode)));
    EXPECT_EQ("ABC", Str(state.text));
    EXPECT_EQ(1, state.position);
  }
  EXPECT_EQ("====", Field(4));
}

TEST_F(EditLineTest, EnterAndEscapeEndTheEditing) {
  const LineField field{FieldColumn, FieldRow, 60, Fill, Text("C:\\")};
  // Enter leaves the edited text in the state, while Escape replaces it with the field's initial
  // text. Both report the end by returning true.
  LineEditState state{Text("ABC"), 1};
  EXPECT_TRUE(ApplyEditKey(field, state, 13, 0));
  EXPECT_EQ("ABC", Str(state.text));
  EXPECT_TRUE(ApplyEditKey(field, state, 27, 0));
  EXPECT_EQ("C:\\", Str(state.text));
  EXPECT_EQ("====", Field(4));
}

TEST_F(EditLineTest, SixtyCharactersFillTheField) {
  std::string typed;
  for (int i = 0; i < FieldWidth; ++i) typed += static_cast<char>('A' + i % 26);
  // The three letters after the sixtieth character must be refused, or they would run past the
  // field.
  Type(typed + "XYZ" + Enter);
  ShortText result = EditLine(FieldColumn, FieldRow, FieldWidth, Text(""), Fill);
  EXPECT_EQ(typed, Str(result));
  EXPECT_EQ(typed, Field(FieldWidth));
  // Counted from 0 this is 76, so the cursor stands in column 77, one cell behind the field's
  // last.
  EXPECT_EQ(FieldColumn + FieldWidth - 1, HardwareCursorColumn());
}

TEST_F(EditLineTest, EscapeGivesTheInitialTextWithoutRedrawing) {
  // Two deletions at the start leave "\DIR", and X makes it "X\DIR". The text was six characters
  // long, so one cell of fill follows. Escape returns "C:\DIR" but the screen keeps the edited
  // form, with the cursor behind the X.
  Type(Home + Delete + Delete + "X" + Escape);
  ShortText result = EditLine(FieldColumn, FieldRow, 60, Text("C:\\DIR"), Fill);
  EXPECT_EQ("C:\\DIR", Str(result));
  EXPECT_EQ("X\\DIR_==", Field(8));
  EXPECT_EQ(FieldColumn, HardwareCursorColumn());
}

}  // namespace
