// Writes to a DOS handle (int 21h 40h), in pieces the call takes.
#include <cstdint>

#include "platform/bios-dos.h"
#include "platform/write_all.h"

uint16_t LastWriteError = 0;

size_t WriteAll(int fd, const void* bytes, size_t count) {
  constexpr size_t PieceMax = 0x8000;
  const auto* p = static_cast<const uint8_t*>(bytes);
  size_t done = 0;
  LastWriteError = 0;
  while (done < count) {
    const size_t piece = count - done < PieceMax ? count - done : PieceMax;
    DosRegisters r;
    r.ax = 0x4000;
    r.bx = static_cast<uint16_t>(fd);
    r.cx = static_cast<uint16_t>(piece);
    r.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p + done));
    CallDos(r);
    if (r.carry) {
      LastWriteError = r.ax;
      break;
    }
    done += r.ax;
    // Fewer bytes than asked: the disk is full.
    if (r.ax < piece) break;
  }
  return done;
}
