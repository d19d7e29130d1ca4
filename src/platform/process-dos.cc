// The process on DOS: the break key through int 1Bh and int 23h, device
// errors through int 24h, a division by zero through int 0, the buffers in
// the data segment, and the end through int 21h 4Ch.
#include <cstdint>

#include "platform/bios-dos.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/process_ending.h"
#include "platform/video.h"

extern "C" {
volatile uint8_t DosBreakFlag;
volatile uint16_t DosCriticalError;
[[noreturn]] void DosDividedByZero();
void DosBreakHandler();
void DosCriticalHandler();
void DosDivideHandler();
}

// The handlers run with whatever DS the interrupted code had; they take the
// data segment from the code segment, where the start-up code left it.
asm(R"(
    .text
    .code16gcc
DosBreakHandler:
    pushw %ds
    pushw %ax
    movw %cs:DosDataSegment, %ax
    movw %ax, %ds
    movb $1, DosBreakFlag
    popw %ax
    popw %ds
    iretw
DosCriticalHandler:
    pushw %ds
    pushw %ax
    movw %cs:DosDataSegment, %ax
    movw %ax, %ds
    movw %di, DosCriticalError
    popw %ax
    popw %ds
    movb $3, %al
    iretw
DosDivideHandler:
    movw %cs:DosDataSegment, %ax
    movw %ax, %ds
    movw %ax, %es
    movzwl %sp, %esp
    calll DosDividedByZero
)");

namespace {

// Vectors of the interrupts the run takes over, and what they held.
constexpr uint8_t DivideVector = 0x00, BiosBreakVector = 0x1B, DosBreakVector = 0x23,
                  CriticalErrorVector = 0x24;
struct Vector {
  uint8_t number;
  void (*handler)();
  uint16_t oldOffset, oldSegment;
};
Vector vectors[] = {{DivideVector, DosDivideHandler, 0, 0},
                    {BiosBreakVector, DosBreakHandler, 0, 0},
                    {DosBreakVector, DosBreakHandler, 0, 0},
                    {CriticalErrorVector, DosCriticalHandler, 0, 0}};
bool vectorsTaken = false;

uint16_t CodeSegment() {
  uint16_t cs;
  asm("movw %%cs, %0" : "=r"(cs));
  return cs;
}

// int 21h 35h and 25h; DS:DX for 25h must name the handler in the code
// segment, so DS is switched around that one call.
void SetVector(uint8_t number, uint16_t segment, uint16_t offset) {
  uint32_t a = 0x2500u | number, d = offset;
  asm volatile("pushw %%ds\n\tmovw %w2, %%ds\n\tint $0x21\n\tpopw %%ds"
               : "+a"(a), "+d"(d)
               : "r"(static_cast<uint32_t>(segment))
               : "memory", "cc");
}

void TakeVectors() {
  if (vectorsTaken) return;
  for (Vector& v : vectors) {
    uint32_t a = 0x3500u | v.number, b = 0, es = 0;
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %w2\n\tpopw %%es"
                 : "+a"(a), "+b"(b), "=r"(es)
                 :
                 : "memory", "cc");
    v.oldOffset = static_cast<uint16_t>(b);
    v.oldSegment = static_cast<uint16_t>(es);
    SetVector(v.number, CodeSegment(),
              static_cast<uint16_t>(reinterpret_cast<uintptr_t>(v.handler)));
  }
  vectorsTaken = true;
}

// The two chunk buffers live in the data segment: a bump area that is
// empty again once every buffer taken is given back.
constexpr uint32_t BufferArenaSize = 2 * 16384;
uint8_t arena[BufferArenaSize];
uint32_t arenaUsed = 0, buffersOut = 0;

}  // namespace

// The screens use it before the extraction, while at most the first buffer
// is out (the space check's walk).
uint8_t* const SpareScreen = arena + BufferArenaSize - ScreenBytes;

uint16_t CriticalErrorNumber() {
  return DosCriticalError & 0xFF;
}

extern "C" void DosDividedByZero() {
  StopWithRuntimeError(200);
}

void RestoreDosHandlers() {
  if (!vectorsTaken) return;
  for (const Vector& v : vectors) SetVector(v.number, v.oldSegment, v.oldOffset);
  vectorsTaken = false;
  StopDosClock();
}

void EndDosProcess(uint8_t code) {
  RestoreTerminal();
  RestoreHostDirectory();
  RestoreDosHandlers();
  DosRegisters r;
  r.ax = static_cast<uint16_t>(0x4C00u | code);
  CallDos(r);
  __builtin_unreachable();
}

void PlatformStart() {
  TakeVectors();
  StartDosClock();
  StartKeyboard(0);
  StartPresenter(1);
}

void PlatformStartWithoutScreens() {
  TakeVectors();
  StartDosClock();
}

void* AllocateBuffer(uint32_t size) {
  size = (size + 3) & ~3u;
  if (size > BufferArenaSize - arenaUsed) StopWithRuntimeError(203);
  void* buffer = arena + arenaUsed;
  arenaUsed += size;
  ++buffersOut;
  return buffer;
}

void ReleaseBuffer(void*, uint32_t) {
  if (buffersOut > 0 && --buffersOut == 0) arenaUsed = 0;
}

bool BreakPending() {
  return DosBreakFlag != 0;
}

void AcknowledgeBreak() {
  DosBreakFlag = 0;
}
