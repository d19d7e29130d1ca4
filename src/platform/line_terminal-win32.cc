// A console is the terminal behind a stream of lines on Windows.
#include <io.h>
#include <windows.h>

#include "platform/line_terminal.h"

namespace {

HANDLE HandleOf(int fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

}  // namespace

bool IsTerminal(int fd) {
  DWORD mode;
  return GetConsoleMode(HandleOf(fd), &mode) != 0;
}

int TerminalColumns(int fd) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(HandleOf(fd), &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}
