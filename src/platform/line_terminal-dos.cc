// Whether a handle is the console: int 21h 4400h, the device bit and the
// console's output bit.
#include "platform/bios-dos.h"
#include "platform/line_terminal.h"

bool IsTerminal(int fd) {
  DosRegisters r;
  r.ax = 0x4400;
  r.bx = static_cast<uint16_t>(fd);
  CallDos(r);
  return !r.carry && (r.dx & 0x80) != 0 && (r.dx & 0x03) != 0;
}

int TerminalColumns(int fd) {
  return IsTerminal(fd) ? 80 : 0;
}
