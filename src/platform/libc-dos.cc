// What a C library and the C++ runtime would give the stub, on DOS where
// there is none: the start-up code, the string functions, 64-bit division
// and the calls into DOS and the BIOS (bios-dos.h).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/bios-dos.h"

int main(int argc, char** argv);

uint16_t ProgramSegment;

extern "C" {

// DOS enters with DS = ES = the PSP and SS:SP in the data segment, as the
// MZ header sets them. DS and ES become SS; the bss is cleared; the upper
// half of ESP is cleared, since the code addresses the stack through it.
// The data segment is also kept in the code segment, for the interrupt
// handlers (process-dos.cc).
asm(R"(
    .section .text.dos_start,"ax"
    .code16gcc
    .globl DosStart
DosStart:
    movw %ds, %bx
    movw %ss, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %cs:DosDataSegment
    cld
    movl $BssStart, %edi
    movl $BssEnd, %ecx
    subl %edi, %ecx
    xorb %al, %al
    rep stosb
    movzwl %sp, %esp
    movw %bx, ProgramSegment
    calll DosMain
    .globl DosDataSegment
DosDataSegment:
    .word 0
)");

using Initialiser = void (*)();
extern Initialiser InitArrayStart[], InitArrayEnd[];

void* __dso_handle;

// Nothing is destroyed at the end: the process ends through int 21h.
int __cxa_atexit(void (*)(void*), void*, void*) {
  return 0;
}

void* memcpy(void* to, const void* from, size_t count) {
  void* d = to;
  asm volatile("rep movsb" : "+D"(d), "+S"(from), "+c"(count) : : "memory");
  return to;
}

void* memmove(void* to, const void* from, size_t count) {
  auto* d = static_cast<uint8_t*>(to);
  const auto* s = static_cast<const uint8_t*>(from);
  if (d <= s || d >= s + count) return memcpy(to, from, count);
  // Backwards, from the last byte.
  d += count - 1;
  s += count - 1;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(count) : : "memory");
  return to;
}

void* memset(void* to, int value, size_t count) {
  void* d = to;
  asm volatile("rep stosb" : "+D"(d), "+c"(count) : "a"(value) : "memory");
  return to;
}

int memcmp(const void* a, const void* b, size_t count) {
  const auto* x = static_cast<const uint8_t*>(a);
  const auto* y = static_cast<const uint8_t*>(b);
  for (size_t i = 0; i < count; ++i) {
    if (x[i] != y[i]) return x[i] - y[i];
  }
  return 0;
}

const void* memchr(const void* bytes, int value, size_t count) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < count; ++i) {
    if (p[i] == static_cast<uint8_t>(value)) return p + i;
  }
  return nullptr;
}

size_t strlen(const char* text) {
  size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

int strncmp(const char* a, const char* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const auto x = static_cast<uint8_t>(a[i]), y = static_cast<uint8_t>(b[i]);
    if (x != y || x == 0) return x - y;
  }
  return 0;
}

int strcmp(const char* a, const char* b) {
  return strncmp(a, b, SIZE_MAX);
}

const char* strchr(const char* text, int value) {
  for (;; ++text) {
    if (*text == static_cast<char>(value)) return text;
    if (*text == '\0') return nullptr;
  }
}

// 64-bit division as the compiler calls it, by shifts and subtractions.
uint64_t __udivmoddi4(uint64_t n, uint64_t d, uint64_t* remainder) {
  uint64_t q = 0, r = 0;
  for (int bit = 63; bit >= 0; --bit) {
    r = r << 1 | ((n >> bit) & 1);
    if (r >= d) {
      r -= d;
      q |= uint64_t{1} << bit;
    }
  }
  if (remainder != nullptr) *remainder = r;
  return q;
}

uint64_t __udivdi3(uint64_t n, uint64_t d) {
  return __udivmoddi4(n, d, nullptr);
}

uint64_t __umoddi3(uint64_t n, uint64_t d) {
  uint64_t r;
  __udivmoddi4(n, d, &r);
  return r;
}

static uint64_t Magnitude(int64_t v) {
  return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

int64_t __divdi3(int64_t n, int64_t d) {
  const uint64_t q = __udivmoddi4(Magnitude(n), Magnitude(d), nullptr);
  return static_cast<int64_t>((n < 0) != (d < 0) ? 0 - q : q);
}

int64_t __moddi3(int64_t n, int64_t d) {
  uint64_t r;
  __udivmoddi4(Magnitude(n), Magnitude(d), &r);
  return static_cast<int64_t>(n < 0 ? 0 - r : r);
}

// The compare-and-swap a 386 does not have (cmpxchg came with the 486), as
// the compiler calls it: DOS runs one thread, so plain code is atomic.
bool __atomic_compare_exchange_4(volatile void* word, void* expected, unsigned desired, bool, int,
                                 int) {
  auto* value = static_cast<volatile uint32_t*>(word);
  auto* wanted = static_cast<uint32_t*>(expected);
  if (*value != *wanted) {
    *wanted = *value;
    return false;
  }
  *value = desired;
  return true;
}

void exit(int code) {
  EndDosProcess(static_cast<uint8_t>(code));
}

}  // extern "C"

namespace {

// The command tail in the PSP, split at blanks; argv[0] is the program's
// path, as DOS 3 and later give it after the environment.
constexpr uint16_t CommandTailAt = 0x80;
constexpr int ArgumentsMax = 64;
char commandTail[128];
char* arguments[ArgumentsMax + 1];

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

int SplitCommandTail(char* programName) {
  const uint8_t length = PeekFar(ProgramSegment, CommandTailAt);
  for (int i = 0; i < length && i < 126; ++i)
    commandTail[i] = static_cast<char>(PeekFar(ProgramSegment, CommandTailAt + 1 + i));
  int argc = 0;
  arguments[argc++] = programName;
  char* p = commandTail;
  while (argc < ArgumentsMax) {
    while (IsBlank(*p)) ++p;
    if (*p == '\0' || *p == '\r') break;
    arguments[argc++] = p;
    while (*p != '\0' && *p != '\r' && !IsBlank(*p)) ++p;
    if (*p == '\0') break;
    *p++ = '\0';
  }
  arguments[argc] = nullptr;
  return argc;
}

}  // namespace

extern "C" [[noreturn]] void DosMain() {
  for (Initialiser* i = InitArrayStart; i != InitArrayEnd; ++i) (*i)();
  const int argc = SplitCommandTail(DosProgramName());
  std::exit(main(argc, arguments));
}

// The carry is set first: a DOS without a function (the long-file-name
// calls before Windows 95) returns with the caller's flags and AL = 0, so
// the carry and AX = 7100h tell it.
void CallDos(DosRegisters& r) {
  uint32_t a = r.ax, b = r.bx, c = r.cx, d = r.dx, s = r.si, di = r.di;
  asm volatile("stc\n\tint $0x21"
               : "+a"(a), "+b"(b), "+c"(c), "+d"(d), "+S"(s), "+D"(di), "=@ccc"(r.carry)
               :
               : "memory");
  r.ax = static_cast<uint16_t>(a);
  r.bx = static_cast<uint16_t>(b);
  r.cx = static_cast<uint16_t>(c);
  r.dx = static_cast<uint16_t>(d);
  r.si = static_cast<uint16_t>(s);
  r.di = static_cast<uint16_t>(di);
}

// Some BIOSes lose BP in int 10h: it is kept around the call.
void CallVideoBios(DosRegisters& r) {
  uint32_t a = r.ax, b = r.bx, c = r.cx, d = r.dx;
  asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
               : "+a"(a), "+b"(b), "+c"(c), "+d"(d)
               :
               : "memory", "cc");
  r.ax = static_cast<uint16_t>(a);
  r.bx = static_cast<uint16_t>(b);
  r.cx = static_cast<uint16_t>(c);
  r.dx = static_cast<uint16_t>(d);
}

void CallKeyboardBios(DosRegisters& r) {
  uint32_t a = r.ax;
  asm volatile("int $0x16" : "+a"(a), "=@ccz"(r.zero) : : "memory");
  r.ax = static_cast<uint16_t>(a);
}

void CopyToFar(uint16_t segment, uint16_t offset, const void* bytes, uint16_t count) {
  uint32_t to = offset, n = count;
  asm volatile("pushw %%es\n\tmovw %w3, %%es\n\trep movsb\n\tpopw %%es"
               : "+D"(to), "+S"(bytes), "+c"(n)
               : "r"(static_cast<uint32_t>(segment))
               : "memory");
}
