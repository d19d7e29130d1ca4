// What the DOS files need of each other: calls into DOS and the BIOS, and
// memory outside the data segment. Only *-dos.cc files include this.
//
// The compiler assumes ES = DS = SS: every helper that changes ES gives it
// back, and far memory is reached through FS.
#pragma once

#include <cstdint>

// The registers of an interrupt call; carry holds the carry flag after it.
struct DosRegisters {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
  bool carry = false;
  bool zero = false;  // int 16h: no key waiting
};

// int 21h, with DS and ES on the data segment.
void CallDos(DosRegisters& r);
// int 10h (video) and int 16h (keyboard).
void CallVideoBios(DosRegisters& r);
void CallKeyboardBios(DosRegisters& r);

// DOS's error number for a failed call; 0x53 is "fail" after a critical
// error, whose own number CriticalErrorNumber keeps.
constexpr uint16_t DosFailedOnCriticalError = 0x53;
uint16_t CriticalErrorNumber();

inline uint8_t HighByte(uint16_t value) {
  return static_cast<uint8_t>(value >> 8);
}

inline uint8_t PeekFar(uint16_t segment, uint16_t offset) {
  uint8_t value;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
               : "=q"(value)
               : "r"(static_cast<uint32_t>(segment)), "r"(static_cast<uint32_t>(offset))
               : "memory");
  return value;
}

inline uint16_t PeekFar16(uint16_t segment, uint16_t offset) {
  uint16_t value;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0"
               : "=r"(value)
               : "r"(static_cast<uint32_t>(segment)), "r"(static_cast<uint32_t>(offset))
               : "memory");
  return value;
}

// count bytes of the data segment to segment:offset.
void CopyToFar(uint16_t segment, uint16_t offset, const void* bytes, uint16_t count);

// The program's own path, as DOS gives it (files-dos.cc).
char* DosProgramName();

// The segment of the program's PSP, set by the start-up code.
extern uint16_t ProgramSegment;

// The DOS error of the last failed write of WriteAll; 0 after a whole one or
// a short one (a full disk).
extern uint16_t LastWriteError;

// The timer set for the clock of clock-dos.cc, and given back.
void StartDosClock();
void StopDosClock();

// A call taking a path in DS:DX: the long-file-name call, else, where the
// system has none, the classic one; 0 or DOS's error. cx, when given, takes
// CX after it (the attributes of 7143h/4300h). host_directory-dos.cc.
int CallDosOnPath(uint16_t longAx, uint16_t shortAx, const char* path, uint16_t* cx);

// Past DOS's own error numbers: arguments longer than a command tail takes.
constexpr int DosTailTooLong = 0x100;

// The current drive and directory as they were before --target entered
// its directory (host_directory-dos.cc).
void RestoreHostDirectory();

// Ends the process with int 21h 4Ch, after giving back what the run took.
[[noreturn]] void EndDosProcess(uint8_t code);
// Gives back the interrupt vectors and the timer's mode the run set.
void RestoreDosHandlers();
