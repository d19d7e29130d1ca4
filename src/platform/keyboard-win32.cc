// Keys from the Windows console, read as input records: each carries the PC
// scan code of its key, so extended keys need no decoding. Input from a pipe
// or a file is decoded byte by byte as on Linux.
#include <io.h>
#include <windows.h>

#include <cstring>

#include "platform/cp437.h"
#include "platform/key_decode.h"
#include "platform/keyboard.h"
#include "platform/video-win32.h"
#include "platform/video.h"

namespace {

// A lone ESC from a pipe is told from the start of a sequence by the silence
// after it.
constexpr DWORD EscapeTimeoutMs = 50;
// How long a wait for a key goes without looking at the window: a resized
// window is redrawn, and held keys released, within this time.
constexpr DWORD WindowPollMs = 100;
constexpr int PendingMax = 64;
// Keys typed while the window is too small wait here; more are dropped.
constexpr int HeldMax = 64;
constexpr int RecordsPerRead = 16;
constexpr uint8_t EscapeKey = 27;
constexpr uint8_t ScanShiftTab = 15;
// What a character the screen's code page lacks gives.
constexpr uint8_t UnknownCharacter = 254;

struct Keyboard {
  HANDLE input = INVALID_HANDLE_VALUE;
  bool isConsole = false;
  DWORD savedMode = 0;
  bool modeSet = false;
  DecodedKey held[HeldMax];  // decoded, not given yet
  int heldCount = 0;
  int pendingScan = -1;         // scan code owed after a 0; -1 none
  uint8_t pending[PendingMax];  // bytes of a pipe or file, not decoded yet
  int pendingCount = 0;
  bool endOfInput = false;
};

Keyboard keyboard;

bool IsEscape(const DecodedKey& key) {
  return !key.extended && key.code == EscapeKey;
}

void Hold(const DecodedKey& key) {
  if (keyboard.heldCount < HeldMax) {
    keyboard.held[keyboard.heldCount++] = key;
  } else if (IsEscape(key)) {
    // A full queue must not swallow the key that quits.
    keyboard.held[HeldMax - 1] = key;
  }
}

void RemoveHeld(int index) {
  --keyboard.heldCount;
  std::memmove(keyboard.held + index, keyboard.held + index + 1,
               (keyboard.heldCount - index) * sizeof(DecodedKey));
}

// The next key to give. While the window is too small only an Escape goes,
// ahead of the keys held back.
bool TakeKey(DecodedKey* key) {
  for (int i = 0; i < keyboard.heldCount; ++i) {
    if (WindowTooSmall() && !IsEscape(keyboard.held[i])) continue;
    *key = keyboard.held[i];
    RemoveHeld(i);
    return true;
  }
  return false;
}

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
      *key = DecodedKey{false, EscapeKey};
      return true;
    case VK_RETURN:
      *key = DecodedKey{false, 13};
      return true;
    case VK_BACK:
      *key = DecodedKey{false, 8};
      return true;
    case VK_TAB:
      *key = (record.dwControlKeyState & SHIFT_PRESSED) != 0 ? DecodedKey{true, ScanShiftTab}
                                                             : DecodedKey{false, 9};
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
  // A typed glyph of the codes 1 to 31 or 127 must not act as the control
  // key that shares its code.
  const int code = Cp437FromUnicode(c);
  *key = DecodedKey{false, code >= 0x80 ? static_cast<uint8_t>(code) : UnknownCharacter};
  return true;
}

// Waits up to WindowPollMs for input records and holds the keys they give.
void ReadConsoleKeys() {
  const DWORD ready = WaitForSingleObject(keyboard.input, WindowPollMs);
  if (ready == WAIT_TIMEOUT) return;
  INPUT_RECORD records[RecordsPerRead];
  DWORD count = 0;
  if (ready != WAIT_OBJECT_0 ||
      !ReadConsoleInputW(keyboard.input, records, RecordsPerRead, &count)) {
    keyboard.endOfInput = true;
    return;
  }
  for (DWORD i = 0; i < count; ++i) {
    if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) NoteTerminalResized();
    if (records[i].EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& record = records[i].Event.KeyEvent;
    DecodedKey key;
    if (!record.bKeyDown || !KeyOfRecord(record, &key)) continue;
    for (int n = record.wRepeatCount == 0 ? 1 : record.wRepeatCount; n > 0; --n) Hold(key);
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
    if (slept >= timeoutMs) return false;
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

// Decodes the next key from the bytes of a pipe or file and holds it,
// reading more when the bytes so far are only the start of one.
void ReadByteKeys() {
  DecodedKey key{false, EscapeKey};
  int used = DecodeKey(keyboard.pending, keyboard.pendingCount, keyboard.endOfInput, &key);
  if (used == 0 && keyboard.pendingCount > 0 && !ReadMoreBytes(EscapeTimeoutMs)) {
    used = DecodeKey(keyboard.pending, keyboard.pendingCount, true, &key);
  } else if (used == 0 && keyboard.pendingCount == 0) {
    ReadMoreBytes(WindowPollMs);
  }
  if (used > 0) {
    DropPending(used);
    Hold(key);
  }
}

}  // namespace

void StartKeyboard(int inputFd) {
  keyboard = Keyboard{};
  keyboard.input = reinterpret_cast<HANDLE>(_get_osfhandle(inputFd));
  if (keyboard.input == INVALID_HANDLE_VALUE) return;
  keyboard.isConsole = GetConsoleMode(keyboard.input, &keyboard.savedMode) != 0;
  if (!keyboard.isConsole) return;
  // No line input and no echo; Ctrl-C stays processed, so it reaches the
  // break handler instead of the keys. Resizes come as records. Quick edit
  // goes off, since a selection made with the mouse would stop the screen.
  keyboard.modeSet = SetConsoleMode(keyboard.input, ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT |
                                                        ENABLE_EXTENDED_FLAGS) != 0;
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

uint8_t ReadKeyRaw() {
  if (keyboard.pendingScan >= 0) {
    const uint8_t scan = static_cast<uint8_t>(keyboard.pendingScan);
    keyboard.pendingScan = -1;
    return scan;
  }
  if (keyboard.input == INVALID_HANDLE_VALUE) return EscapeKey;
  DecodedKey key{false, EscapeKey};
  for (;;) {
    PresentScreen();
    if (TakeKey(&key)) break;
    // At the end of input every call gives Escape; no one is left to enlarge
    // a window that is too small, so held keys then go too.
    if (keyboard.endOfInput && keyboard.pendingCount == 0) {
      if (keyboard.heldCount == 0 || WindowTooSmall()) return EscapeKey;
    }
    if (keyboard.isConsole) {
      ReadConsoleKeys();
    } else {
      ReadByteKeys();
    }
  }
  if (!key.extended) return key.code;
  keyboard.pendingScan = key.code;
  return 0;
}

void FlushKeyboard() {
  keyboard.heldCount = 0;
  keyboard.pendingCount = 0;
  keyboard.pendingScan = -1;
  // Only a console has a type-ahead buffer to empty; a pipe's later bytes
  // are input still to come, not keys already typed.
  if (keyboard.isConsole) FlushConsoleInputBuffer(keyboard.input);
}
