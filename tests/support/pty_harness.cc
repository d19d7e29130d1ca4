/*
 * Holds the part of the harness that needs no system calls. SplitKeys cuts input into the pieces
 * that SendKeys types one at a time, WaitForText is a WaitUntil with a search of the screen, and
 * the screen queries pass on to the emulator's functions of the same name. DumpScreen adds the
 * program's state for failure messages.
 */
#include "pty_harness.h"

namespace {

// Length of the key that starts bytes.
size_t KeyLength(std::string_view bytes) {
  // bytes must not be empty; SplitKeys makes sure of that. The result is at least 1, so its loop
  // ends.
  unsigned char first = static_cast<unsigned char>(bytes[0]);
  if (first == 0x1b && bytes.size() >= 3 && bytes[1] == 'O') return 3;
  if (first == 0x1b && bytes.size() >= 3 && bytes[1] == '[') {
    size_t end = 2;
    while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) ++end;
    // The final byte is the first from 0x40 to 0x7e after the bracket: ESC [ 3 ~ ends at index 3
    // and has length 4. An unfinished sequence takes all that is left.
    return end < bytes.size() ? end + 1 : bytes.size();
  }
  size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
  // The minimum guards a character cut off at the end of the input.
  return std::min(length, bytes.size());
}

}  // namespace

std::vector<std::string_view> SplitKeys(std::string_view bytes) {
  std::vector<std::string_view> keys;
  while (!bytes.empty()) {
    size_t length = KeyLength(bytes);
    // The pieces are views into the caller's bytes, which must outlive them.
    keys.push_back(bytes.substr(0, length));
    bytes.remove_prefix(length);
  }
  return keys;
}

bool WaitForText(PtyProcess& p, std::string_view text, int timeoutMs) {
  return WaitUntil(
      p, [text](const TerminalScreen& screen) { return ScreenContains(screen, text); }, timeoutMs);
}

int64_t BytesReceived(const PtyProcess& p) {
  return static_cast<int64_t>(p.transcript.size());
}
int64_t ChunksReceived(const PtyProcess& p) {
  return static_cast<int64_t>(p.chunks.size());
}

CellView CellAt(const PtyProcess& p, int column, int row) {
  return CellAt(p.screen, column, row);
}
std::string RowText(const PtyProcess& p, int row) {
  return RowText(p.screen, row);
}
std::string RowCp437(const PtyProcess& p, int row) {
  return RowCp437(p.screen, row);
}
std::string TextAt(const PtyProcess& p, int column, int row, int length) {
  return TextAt(p.screen, column, row, length);
}
bool ScreenContains(const PtyProcess& p, std::string_view text) {
  return ScreenContains(p.screen, text);
}

std::string DumpScreen(const PtyProcess& p) {
  std::string state;
  // Only a start without a child lands here. After a failed exec pid is set, so the dump shows
  // exit code 127 once it is reaped.
  if (p.pid < 0 && !p.exited) {
    state = "not started: " + p.startError;
  } else if (!p.exited) {
    state = "still running";
  } else if (p.exitSignal != 0) {
    state = "ended by signal " + std::to_string(p.exitSignal);
  } else {
    state = "exit code " + std::to_string(p.exitCode);
  }
  return "\n" + DumpScreen(p.screen) + state + "; " + std::to_string(BytesReceived(p)) +
         " bytes in " + std::to_string(ChunksReceived(p)) + " reads\n";
}
