// Start-up and ending of the process, the stop on run-time errors, heap
// buffers and the break key.
#pragma once

#include <cstdint>

// The installer's exit codes; a run-time error stop ends with its own code.
// ExitDone: every file written and checked, or the text asked for printed.
constexpr uint8_t ExitDone = 0;
constexpr uint8_t ExitGivenUp = 1;  // the user gave up
constexpr uint8_t ExitFailed = 2;   // every other failure
constexpr uint8_t ExitBreak = 255;  // the break key

// Heap, standard input and output (terminal raw mode, the presenter) and the
// signal handlers. Once, before anything else.
void PlatformStart();
// The same for a run without the screens: the signal handlers only.
// Standard input is never touched, and nothing is drawn.
void PlatformStartWithoutScreens();

// Ends the program with the exit code after presenting the screen, restoring
// the terminal and removing a staged file not yet committed; no message.
[[noreturn]] void Halt(uint8_t code);
// "Runtime error NNN at XXXX:XXXX." on standard output, then ends with code.
[[noreturn]] void StopWithRuntimeError(uint16_t code);
// The line and a line end on standard error, then ends with code: for a
// fault found before anything is drawn.
[[noreturn]] void StopWithMessage(const char* line, uint8_t code);

// No memory for a buffer is the stop with code 203.
void* AllocateBuffer(uint32_t size);
void ReleaseBuffer(void* buffer, uint32_t size);

// The break key (Ctrl-C, SIGINT) has been pressed and not acted on yet.
bool BreakPending();
// The break key has been acted on; BreakPending is false until the next one.
void AcknowledgeBreak();

// Tests only: called by Halt and the stop instead of ending the process; the
// hook ends the test's scope (typically by throwing). When it returns the
// process ends as usual.
void SetExitHookForTests(void (*hook)(int exitCode));
