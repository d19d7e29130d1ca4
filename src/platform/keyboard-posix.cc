// Key input from a descriptor: a terminal in raw mode, or a pipe or file read
// the same way.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "platform/console.h"
#include "platform/held_keys.h"
#include "platform/key_decode.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/video.h"

namespace {

// A lone ESC is told from the start of a sequence by the silence after it.
constexpr int EscapeTimeoutMs = 50;
constexpr int PendingMax = 64;

struct Keyboard {
  int fd = -1;
  bool isTerminal = false;
  bool rawMode = false;
  termios saved{};
  termios raw{};
  uint8_t pending[PendingMax];  // bytes read and not decoded yet
  int pendingCount = 0;
  bool endOfInput = false;
  int pendingScan = -1;  // scan code owed after a 0; -1 none
};

Keyboard keyboard;

void EnterRawMode() {
  if (!keyboard.isTerminal || keyboard.rawMode) return;
  if (tcgetattr(keyboard.fd, &keyboard.saved) != 0) return;
  termios& raw = keyboard.raw;
  raw = keyboard.saved;
  // No break signal, no CR/NL translation, no parity stripping, no flow
  // control (so Ctrl-S and Ctrl-Q arrive as keys).
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  // No echo, no line editing. The keys that signal still do (Ctrl-C the
  // break key, Ctrl-Z suspend, Ctrl-\ quit), and without flushing: a frame
  // half sent would otherwise lose its other half.
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_lflag |= ISIG | NOFLSH;
  raw.c_cflag &= ~(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  // Output processing stays as it was: the presenter positions everything
  // itself, and a line end written after the ending still starts a line.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(keyboard.fd, TCSANOW, &raw) == 0) keyboard.rawMode = true;
}

// Waits up to timeoutMs (-1: for ever) for bytes and appends what came.
// Returns false when nothing came within the time. The signals that concern
// the screen (the break key, a resize, a return from a suspend) are held from
// the look at what they left until the wait lets them in, so one that comes
// in between still ends the wait instead of waiting for the next key.
bool ReadMore(int timeoutMs) {
  sigset_t screenSignals, previous;
  sigemptyset(&screenSignals);
  sigaddset(&screenSignals, SIGINT);
  sigaddset(&screenSignals, SIGCONT);
  sigaddset(&screenSignals, SIGWINCH);
  sigprocmask(SIG_BLOCK, &screenSignals, &previous);
  if (BreakPending()) {
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    ActOnBreak();
  }
  PresentScreen();
  pollfd p{keyboard.fd, POLLIN, 0};
  const timespec timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
  const int ready = ppoll(&p, 1, timeoutMs < 0 ? nullptr : &timeout, &previous);
  const int error = errno;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (ready == 0) return false;
  // A signal: looked at on the next pass.
  if (ready < 0) return error == EINTR;
  ssize_t n = read(keyboard.fd, keyboard.pending + keyboard.pendingCount,
                   PendingMax - keyboard.pendingCount);
  if (n > 0) {
    keyboard.pendingCount += static_cast<int>(n);
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    // End of input, or the terminal went away (EIO after a hang-up).
    keyboard.endOfInput = true;
  }
  return true;
}

void DropPending(int count) {
  keyboard.pendingCount -= count;
  std::memmove(keyboard.pending, keyboard.pending + count, keyboard.pendingCount);
}

DecodedKey NextKey() {
  DecodedKey key{false, KeyEscape};
  for (;;) {
    bool final = keyboard.endOfInput;
    int used = DecodeKey(keyboard.pending, keyboard.pendingCount, final, &key);
    if (used > 0) {
      DropPending(used);
      return key;
    }
    if (keyboard.pendingCount == 0 && keyboard.endOfInput) return DecodedKey{false, KeyEscape};
    if (keyboard.pendingCount == 0) {
      ReadMore(-1);
    } else if (!ReadMore(EscapeTimeoutMs)) {
      used = DecodeKey(keyboard.pending, keyboard.pendingCount, true, &key);
      DropPending(used);
      return key;
    }
  }
}

// The next key the run may act on: while the terminal is too small, keys
// wait (held_keys.h).
DecodedKey NextShownKey() {
  for (;;) {
    PresentScreen();
    const bool tooSmall = TerminalTooSmallNow();
    DecodedKey key;
    if (TakeHeldKey(tooSmall, &key)) return key;
    if (keyboard.pendingCount == 0 && !keyboard.endOfInput) {
      ReadMore(-1);  // bytes, or a signal such as a resize: look again
      continue;
    }
    key = NextKey();
    if (PassOrHoldKey(tooSmall, key)) return key;
  }
}

}  // namespace

void StartKeyboard(int inputFd) {
  keyboard.fd = inputFd;
  keyboard.isTerminal = isatty(inputFd) == 1;
  keyboard.rawMode = false;
  keyboard.pendingCount = 0;
  keyboard.endOfInput = false;
  keyboard.pendingScan = -1;
  DropHeldKeys();
  EnterRawMode();
}

void StopKeyboard() {
  if (keyboard.rawMode) tcsetattr(keyboard.fd, TCSANOW, &keyboard.saved);
  keyboard.rawMode = false;
}

void RestoreKeyboardAfterSignal() {
  if (keyboard.rawMode) tcsetattr(keyboard.fd, TCSANOW, &keyboard.saved);
}

void ResumeKeyboardAfterSignal() {
  if (keyboard.rawMode) tcsetattr(keyboard.fd, TCSANOW, &keyboard.raw);
}

uint8_t ReadKeyRaw() {
  if (keyboard.pendingScan >= 0) {
    uint8_t scan = static_cast<uint8_t>(keyboard.pendingScan);
    keyboard.pendingScan = -1;
    return scan;
  }
  if (keyboard.fd < 0) return KeyEscape;
  DecodedKey key = NextShownKey();
  if (!key.extended) return key.code;
  keyboard.pendingScan = key.code;
  return KeyExtended;
}

void FlushKeyboard() {
  keyboard.pendingCount = 0;
  keyboard.pendingScan = -1;
  DropHeldKeys();
  // Only a terminal has a type-ahead buffer to empty; a pipe's later bytes
  // are input still to come, not keys already typed.
  if (keyboard.isTerminal) tcflush(keyboard.fd, TCIFLUSH);
}
