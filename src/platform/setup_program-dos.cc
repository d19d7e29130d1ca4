// The setup program on DOS: int 21h 4B00h (EXEC) from the destination, then
// the installer ends with the program's exit code. The stub's MZ header asks
// for its image and no more, so the rest of conventional memory is free for
// the program. The interrupts the run took are given back first: the
// program has them as the shell would give them.
#include <cstdint>
#include <cstring>

#include "platform/bios-dos.h"
#include "platform/host_directory.h"
#include "platform/host_limits.h"
#include "platform/process.h"
#include "platform/setup_program.h"

extern "C" uint16_t DosExec(uint16_t program, uint16_t block);

// DOS 2 loses every register but CS:IP in EXEC; SS:SP are kept in the code
// segment around it, the rest on the stack. Returns 0, or DOS's error.
asm(R"(
    .text
    .code16gcc
DosExec:
    pushl %ebx
    pushl %esi
    pushl %edi
    pushl %ebp
    pushw %ds
    pushw %es
    movw %sp, %cs:ExecStackPointer
    movw %ss, %cs:ExecStackSegment
    movl %edx, %ebx
    movl %eax, %edx
    movw $0x4B00, %ax
    stc
    int $0x21
    cli
    movw %cs:ExecStackSegment, %ss
    movw %cs:ExecStackPointer, %sp
    sti
    movzwl %sp, %esp
    popw %es
    popw %ds
    popl %ebp
    popl %edi
    popl %esi
    popl %ebx
    jc 1f
    xorw %ax, %ax
1:  movzwl %ax, %eax
    retl
ExecStackPointer:
    .word 0
ExecStackSegment:
    .word 0
)");

namespace {

// A command tail: a length byte, at most 126 characters, a carriage return.
constexpr int TailMax = 126;
constexpr uint16_t FileNotFound = 2, PathNotFound = 3, NameTooLong = 0x7F, InvalidFormat = 0x0B;
constexpr uint16_t EnvironmentAt = 0x2C, FirstFcbAt = 0x5C, SecondFcbAt = 0x6C;
constexpr uint32_t VariableMax = sizeof DestinationVariable + 1 + HostPathMax;

// What EXEC takes with AL = 0.
struct [[gnu::packed]] ExecBlock {
  uint16_t environment;
  uint16_t tailOffset, tailSegment;
  uint16_t fcbOffset[2] = {FirstFcbAt, 0}, fcbSegment[2] = {0, 0};
};

// EXEC loads any file without an MZ header as a .COM image: a batch file or
// a text would be run as machine code.
bool IsProgramName(const char* name, size_t length) {
  if (length < 4 || name[length - 4] != '.') return false;
  char extension[4] = {};
  for (int i = 0; i < 3; ++i) extension[i] = static_cast<char>(name[length - 3 + i] & ~0x20);
  return std::strcmp(extension, "COM") == 0 || std::strcmp(extension, "EXE") == 0;
}

uint16_t Near(const void* p) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

uint16_t DataSegment() {
  uint16_t ds;
  asm("movw %%ds, %0" : "=r"(ds));
  return ds;
}

// " ARG ARG...": DOS passes one line, which the program splits itself.
bool MakeTail(char* const* arguments, char (&tail)[TailMax + 2]) {
  size_t length = 0;
  for (int i = 1; arguments[i] != nullptr; ++i) {
    const size_t n = std::strlen(arguments[i]);
    if (length + 1 + n > TailMax) return false;
    tail[1 + length] = ' ';
    std::memcpy(tail + 2 + length, arguments[i], n);
    length += 1 + n;
  }
  tail[0] = static_cast<char>(length);
  tail[1 + length] = '\r';
  return true;
}

// NAME=, then the current drive and directory: the destination once entered.
size_t PutDestination(char* at) {
  size_t n = std::strlen(DestinationVariable);
  std::memcpy(at, DestinationVariable, n);
  DosRegisters r;
  r.ax = 0x1900;
  CallDos(r);
  at[n++] = '=';
  at[n++] = static_cast<char>('A' + (r.ax & 0xFF));
  at[n++] = ':';
  at[n++] = '\\';
  r = DosRegisters{};
  r.ax = 0x4700;
  r.si = Near(at + n);
  CallDos(r);
  if (r.carry) at[n] = '\0';
  return n + std::strlen(at + n) + 1;
}

size_t PutInstaller(char* at) {
  size_t n = std::strlen(InstallerVariable);
  std::memcpy(at, InstallerVariable, n);
  at[n++] = '=';
  const char* path = DosProgramName();
  const size_t length = std::strlen(path);
  std::memcpy(at + n, path, length + 1);
  return n + length + 1;
}

bool StartsWithName(uint16_t segment, uint16_t at, const char* name) {
  const size_t n = std::strlen(name);
  for (size_t i = 0; i < n; ++i) {
    if (PeekFar(segment, static_cast<uint16_t>(at + i)) != static_cast<uint8_t>(name[i]))
      return false;
  }
  return PeekFar(segment, static_cast<uint16_t>(at + n)) == '=';
}

// Ours first, then the installer's own strings without any earlier value
// of them, in a block of its own paragraphs; returns its segment.
uint16_t MakeEnvironment() {
  const uint16_t parent = PeekFar16(ProgramSegment, EnvironmentAt);
  uint16_t end = 0;
  while (PeekFar(parent, end) != 0 || PeekFar(parent, static_cast<uint16_t>(end + 1)) != 0) ++end;
  const uint32_t size = end + 2 + 2 * VariableMax + 16;
  char* block = static_cast<char*>(AllocateBuffer(size));
  char* at = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(block) + 15) & ~uintptr_t{15});
  char* const start = at;
  at += PutInstaller(at);
  at += PutDestination(at);
  for (uint16_t from = 0; PeekFar(parent, from) != 0;) {
    const bool ours = StartsWithName(parent, from, InstallerVariable) ||
                      StartsWithName(parent, from, DestinationVariable);
    for (;; ++from) {
      const uint8_t c = PeekFar(parent, from);
      if (!ours) *at++ = static_cast<char>(c);
      if (c == 0) break;
    }
    ++from;
  }
  *at = '\0';
  return static_cast<uint16_t>(DataSegment() + Near(start) / 16);
}

}  // namespace

SetupFailure RunSetupProgram(const SetupCommand& command) {
  const int entered = EnterHostDirectory(command.directory);
  if (entered != 0) return {entered, entered == FileNotFound || entered == PathNotFound};
  char program[HostPathMax];
  const size_t length = std::strlen(command.arguments[0]);
  if (length >= sizeof program) return {NameTooLong, false};
  if (!IsProgramName(command.arguments[0], length)) return {InvalidFormat, false};
  for (size_t i = 0; i <= length; ++i)
    program[i] = command.arguments[0][i] == '/' ? '\\' : command.arguments[0][i];
  char tail[TailMax + 2];
  if (!MakeTail(command.arguments, tail)) return {DosTailTooLong, false};
  ExecBlock block{MakeEnvironment(), Near(tail), DataSegment()};
  block.fcbOffset[1] = SecondFcbAt;
  block.fcbSegment[0] = block.fcbSegment[1] = ProgramSegment;
  RestoreDosHandlers();
  const uint16_t error = DosExec(Near(program), Near(&block));
  if (error != 0) return {error, error == FileNotFound || error == PathNotFound};
  DosRegisters r;
  r.ax = 0x4D00;
  CallDos(r);
  EndDosProcess(static_cast<uint8_t>(r.ax));
}
