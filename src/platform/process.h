// Start-up and ending of the process, the stop on run-time errors, heap
// buffers and the break key.
#pragma once

#include <cstdint>

// Heap, standard input and output (terminal raw mode, the presenter) and the
// signal handlers. Once, before anything else.
void PlatformStart();

// Ends the program with the exit code after presenting the screen and
// restoring the terminal; no message.
[[noreturn]] void Halt(uint8_t code);
// "Runtime error NNN at XXXX:XXXX." on standard output, then ends with code.
[[noreturn]] void StopWithRuntimeError(uint16_t code);

// No memory for a buffer is the stop with code 203.
void* AllocateBuffer(uint32_t size);
void ReleaseBuffer(void* buffer, uint32_t size);

// The break key (SIGINT) has been pressed and not acted on yet.
bool BreakPending();
// The break key has been acted on; BreakPending is false until the next one.
void AcknowledgeBreak();

// Tests only: called by Halt and the stop instead of ending the process; the
// hook ends the test's scope (typically by throwing). When it returns the
// process ends as usual.
void SetExitHookForTests(void (*hook)(int exitCode));
