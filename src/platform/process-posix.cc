// Start and end of the process: signals, the terminal, the stop message.
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/process_ending.h"
#include "platform/video.h"

namespace {

volatile sig_atomic_t breakPending = 0;

// Signals whose default ends the process: each restores the terminal and
// removes a staged file first. SIGINT is the break key; SIGPIPE is ignored.
constexpr int TerminatingSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM};

void OnBreak(int) {
  breakPending = 1;
}

void OnResize(int) {
  NoteTerminalResized();
}

// The signal's default action, taken now from inside its own handler (where
// it is blocked): the process ends or stops as if no handler were there.
void RaiseWithDefaultAction(int signalNumber) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigaction(signalNumber, &action, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signalNumber);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(signalNumber);
}

// Only async-signal-safe calls: the terminal's mode and a prepared reset
// sequence, then the signal's own ending so the parent sees what ended us.
void OnTerminate(int signalNumber) {
  if (!RemoveStagedFile(signalNumber)) return;  // raised again when its create returns
  RestoreKeyboardAfterSignal();
  ResetTerminalAfterSignal();
  RaiseWithDefaultAction(signalNumber);
  _exit(128 + signalNumber);
}

// No SA_RESTART: a blocked read wakes up, looks, and waits again. The other
// handlers wait while one runs.
void Handle(int signalNumber, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);
  sigaction(signalNumber, &action, nullptr);
}

// A signal ignored when the process started (nohup, a background job
// without job control) stays ignored.
void HandleUnlessIgnored(int signalNumber, void (*handler)(int)) {
  struct sigaction found {};
  if (sigaction(signalNumber, nullptr, &found) == 0 && found.sa_handler == SIG_IGN) return;
  Handle(signalNumber, handler);
}

// Raw mode back and the whole picture drawn again at the next present: the
// shell and other programs used the terminal meanwhile.
void Resume() {
  ResumeKeyboardAfterSignal();
  NoteTerminalContinued();
}

void OnContinue(int) {
  const int saved = errno;
  Resume();
  errno = saved;
}

// Ctrl-Z: the terminal as the shell expects it, then the default stop; the
// process goes on here after fg. SIGCONT's handler runs after this one
// returns, and Resume is also done here for a stop the system discards (a
// process group without a shell to continue it).
void OnSuspend(int) {
  const int saved = errno;
  RestoreKeyboardAfterSignal();
  ResetTerminalAfterSignal();
  RaiseWithDefaultAction(SIGTSTP);
  Handle(SIGTSTP, OnSuspend);
  Resume();
  errno = saved;
}

}  // namespace

void PlatformStart() {
  // Before the terminal is touched: one line beats a picture nobody sees.
  if (!TerminalCanShowScreens(0, 1)) {
    ReportScreensCannotShow(2);
    EndProcess(ExitFailed);
  }
  HandleUnlessIgnored(SIGINT, OnBreak);
  for (int signalNumber : TerminatingSignals) HandleUnlessIgnored(signalNumber, OnTerminate);
  HandleUnlessIgnored(SIGTSTP, OnSuspend);
  Handle(SIGCONT, OnContinue);
  Handle(SIGWINCH, OnResize);
  // A write past the file size limit then fails with EFBIG, a full disk to
  // the caller, instead of killing the process; a closed output likewise.
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  StartKeyboard(0);
  StartPresenter(1);
  // No atexit: every ending goes through Halt or a stop, which restore the
  // terminal first (main never returns), and musl's atexit would bring an
  // allocator into the stub.
}

void PlatformStartWithoutScreens() {
  HandleUnlessIgnored(SIGINT, OnBreak);
  for (int signalNumber : TerminatingSignals) HandleUnlessIgnored(signalNumber, OnTerminate);
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
}

// Straight from the system: the few buffers of a run are too large and too
// few for a general allocator to earn its place in the stub.
void* AllocateBuffer(uint32_t size) {
  void* buffer = mmap(nullptr, size == 0 ? 1 : size, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (buffer == MAP_FAILED) StopWithRuntimeError(203);
  return buffer;
}

void ReleaseBuffer(void* buffer, uint32_t size) {
  munmap(buffer, size == 0 ? 1 : size);
}

bool BreakPending() {
  return breakPending != 0;
}

void AcknowledgeBreak() {
  breakPending = 0;
}
