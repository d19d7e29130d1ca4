// Keys from the Windows console, read as input records: each carries the PC
// scan code of its key, so extended keys need no decoding. Input from a pipe
// or a file is decoded byte by byte as on Linux.
#include <io.h>
#include <windows.h>

#include <cstring>

#include "platform/console.h"
#include "platform/held_keys.h"
#include "platform/key_decode.h"
#include "platform/keyboard.h"
#include "platform/process-win32.h"
#include "platform/process.h"
#include "platform/video.h"

namespace {

// A lone ESC from a pipe is told from the start of a sequence by the silence
// after it.
constexpr DWORD EscapeTimeoutMs = 50;
// How long a wait for a key goes without looking at the window: a resized
// window is redrawn, and held keys given, within this time.
constexpr DWORD WindowPollMs = 100;
constexpr int PendingMax = 64;
// Keys of console records read and not given yet.
constexpr int TypedMax = 64;

struct Keyboard {
  HANDLE input = INVALID_HANDLE_VALUE;
  bool isConsole = false;
  DWORD savedMode = 0;
  DWORD runMode = 0;
  bool modeSet = false;
  DecodedKey typed[TypedMax];
  int typedCount = 0;
  int pendingScan = -1;         // scan code owed after a 0; -1 none
  uint8_t pending[PendingMax];  // bytes of a pipe or file, not decoded yet
  int pendingCount = 0;
  bool endOfInput = false;
};

Keyboard keyboard;

// The code of a key-down record, as the PC keyboard gives it: false for keys
// that give nothing by themselves (Shift, Ctrl, Alt, the locks).
bool KeyOfRecord(const KEY_EVENT_RECORD& record, DecodedKey* key) {
  switch (record.wVirtualKeyCode) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS:
      return false;
    // Not every console gives these a character (wine's gives Escape none).
    case VK_ESCAPE:
      *key = DecodedKey{false, KeyEscape};
      return true;
    case VK_RETURN:
      *key = DecodedKey{false, KeyEnter};
      return true;
    case VK_BACK:
      *key = DecodedKey{false, KeyBackspace};
      return true;
    case VK_TAB:
      *key = (record.dwControlKeyState & SHIFT_PRESSED) != 0 ? DecodedKey{true, ScanBackTab}
                                                             : DecodedKey{false, KeyTab};
      return true;
    default:
      break;
  }
  const WCHAR c = record.uChar.UnicodeChar;
  if (c == 0) {
    const uint8_t scan = static_cast<uint8_t>(record.wVirtualScanCode);
    *key = DecodedKey{true, scan != 0 ? scan : ScanUnknown};
    return true;
  }
  // A character beyond the Basic Multilingual Plane comes as two halves; the
  // first gives one unknown character, the second nothing.
  if (c >= 0xDC00 && c <= 0xDFFF) return false;
  if (c < 0x80) {
    *key = DecodedKey{false, static_cast<uint8_t>(c)};
    return true;
  }
  *key = DecodedKey{false, KeyCodeOfCharacter(c)};
  return true;
}

void Type(const DecodedKey& key) {
  if (keyboard.typedCount < TypedMax) keyboard.typed[keyboard.typedCount++] = key;
}

// Waits up to WindowPollMs for input records, or the break key, and keeps
// the keys they give.
void ReadConsoleKeys() {
  const HANDLE handles[] = {keyboard.input, static_cast<HANDLE>(BreakEvent())};
  const DWORD ready = WaitForMultipleObjects(2, handles, FALSE, WindowPollMs);
  if (ready == WAIT_TIMEOUT || ready == WAIT_OBJECT_0 + 1) return;
  INPUT_RECORD records[TypedMax];
  DWORD count = 0;
  if (ready != WAIT_OBJECT_0 ||
      !ReadConsoleInputW(keyboard.input, records, TypedMax - keyboard.typedCount, &count)) {
    keyboard.endOfInput = true;
    return;
  }
  for (DWORD i = 0; i < count; ++i) {
    if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) NoteTerminalResized();
    if (records[i].EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& record = records[i].Event.KeyEvent;
    DecodedKey key;
    if (!record.bKeyDown || !KeyOfRecord(record, &key)) continue;
    for (int n = record.wRepeatCount == 0 ? 1 : record.wRepeatCount; n > 0; --n) Type(key);
  }
}

// Waits up to timeoutMs for bytes from a pipe or file and appends what came;
// false when none came in time.
bool ReadMoreBytes(DWORD timeoutMs) {
  DWORD available = 0;
  for (DWORD slept = 0;; ++slept) {
    // A pipe says how much is there; a file is never slow to read.
    if (!PeekNamedPipe(keyboard.input, nullptr, 0, nullptr, &available, nullptr)) {
      if (GetLastError() == ERROR_BROKEN_PIPE) keyboard.endOfInput = true;
      available = PendingMax;
      break;
    }
    if (available > 0) break;
    if (slept >= timeoutMs || BreakPending()) return false;
    Sleep(1);
  }
  if (keyboard.endOfInput) return true;
  DWORD room = static_cast<DWORD>(PendingMax - keyboard.pendingCount);
  DWORD n = 0;
  if (!ReadFile(keyboard.input, keyboard.pending + keyboard.pendingCount,
                available < room ? available : room, &n, nullptr) ||
      n == 0) {
    keyboard.endOfInput = true;
  }
  keyboard.pendingCount += static_cast<int>(n);
  return true;
}

void DropPending(int count) {
  keyboard.pendingCount -= count;
  std::memmove(keyboard.pending, keyboard.pending + count, keyboard.pendingCount);
}

// The next key of a pipe's or a file's bytes, reading more when the bytes so
// far are none or only the start of one; false when no key is complete yet.
bool NextByteKey(DecodedKey* key) {
  if (keyboard.endOfInput && keyboard.pendingCount == 0) {
    *key = DecodedKey{false, KeyEscape};
    return true;
  }
  int used = DecodeKey(keyboard.pending, keyboard.pendingCount, keyboard.endOfInput, key);
  if (used == 0 && keyboard.pendingCount == 0) {
    ReadMoreBytes(WindowPollMs);
  } else if (used == 0 && !ReadMoreBytes(EscapeTimeoutMs)) {
    used = DecodeKey(keyboard.pending, keyboard.pendingCount, true, key);
  }
  if (used == 0) return false;
  DropPending(used);
  return true;
}

// The next key typed, waiting up to WindowPollMs for one; false when none
// came, so that the caller looks at the window and the break key again. At
// the end of input every key is Escape.
bool NextKey(DecodedKey* key) {
  if (!keyboard.isConsole) return NextByteKey(key);
  if (keyboard.typedCount == 0 && !keyboard.endOfInput) ReadConsoleKeys();
  if (keyboard.typedCount == 0) {
    *key = DecodedKey{false, KeyEscape};
    return keyboard.endOfInput;
  }
  *key = keyboard.typed[0];
  --keyboard.typedCount;
  std::memmove(keyboard.typed, keyboard.typed + 1, keyboard.typedCount * sizeof(DecodedKey));
  return true;
}

// The next key the run may act on: while the window is too small, keys wait
// (held_keys.h).
DecodedKey NextShownKey() {
  for (;;) {
    if (BreakPending()) ActOnBreak();
    PresentScreen();
    const bool tooSmall = TerminalTooSmallNow();
    DecodedKey key;
    if (TakeHeldKey(tooSmall, &key)) return key;
    if (NextKey(&key) && PassOrHoldKey(tooSmall, key)) return key;
  }
}

}  // namespace

void StartKeyboard(int inputFd) {
  keyboard = Keyboard{};
  DropHeldKeys();
  if (inputFd < 0) return;
  keyboard.input = reinterpret_cast<HANDLE>(_get_osfhandle(inputFd));
  if (keyboard.input == INVALID_HANDLE_VALUE) return;
  keyboard.isConsole = GetConsoleMode(keyboard.input, &keyboard.savedMode) != 0;
  if (!keyboard.isConsole) return;
  // No line input and no echo; Ctrl-C stays processed, so it reaches the
  // break handler instead of the keys. Resizes come as records. Quick edit
  // goes off, since a selection made with the mouse would stop the screen.
  keyboard.runMode = ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;
  keyboard.modeSet = SetConsoleMode(keyboard.input, keyboard.runMode) != 0;
}

void StopKeyboard() {
  RestoreKeyboardAfterSignal();
  keyboard.modeSet = false;
}

void RestoreKeyboardAfterSignal() {
  if (!keyboard.modeSet) return;
  DWORD mode = keyboard.savedMode;
  if ((mode & ENABLE_QUICK_EDIT_MODE) != 0) mode |= ENABLE_EXTENDED_FLAGS;
  SetConsoleMode(keyboard.input, mode);
}

void ResumeKeyboardAfterSignal() {
  if (keyboard.modeSet) SetConsoleMode(keyboard.input, keyboard.runMode);
}

uint8_t ReadKeyRaw() {
  if (keyboard.pendingScan >= 0) {
    const uint8_t scan = static_cast<uint8_t>(keyboard.pendingScan);
    keyboard.pendingScan = -1;
    return scan;
  }
  if (keyboard.input == INVALID_HANDLE_VALUE) return KeyEscape;
  const DecodedKey key = NextShownKey();
  if (!key.extended) return key.code;
  keyboard.pendingScan = key.code;
  return KeyExtended;
}

void FlushKeyboard() {
  keyboard.typedCount = 0;
  keyboard.pendingCount = 0;
  keyboard.pendingScan = -1;
  DropHeldKeys();
  // Only a console has a type-ahead buffer to empty; a pipe's later bytes
  // are input still to come, not keys already typed.
  if (keyboard.isConsole) FlushConsoleInputBuffer(keyboard.input);
}
