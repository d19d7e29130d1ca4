/*
 * Drives a program through the master side of a pseudo-terminal without any thread of its own.
 * ReadOnce is the one place where output enters, feeding transcript, chunks and screen together,
 * and the waits, resizes and key presses all call it. The waits therefore loop over short reads
 * against a steady-clock deadline. TryReap alone records how the program ended, and StopPty, which
 * the destructor and move assignment call, releases whatever is left.
 */
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "pty_harness.h"

namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int Remaining(int64_t deadline) {
  int64_t left = deadline - NowMs();
  // Never negative, because poll takes a negative timeout as no limit.
  return left < 0 ? 0 : static_cast<int>(left);
}

void TryReap(PtyProcess& p, bool block) {
  // After a successful waitpid the system may give the pid to another process, so a reaped program
  // is not waited for again.
  if (p.pid <= 0 || p.exited) return;
  int status = 0;
  pid_t done;
  do {
    done = waitpid(p.pid, &status, block ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  // 0 means still running (WNOHANG), -1 an error; both leave p as it was.
  if (done != p.pid) return;
  p.exited = true;
  p.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  p.exitSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// One read of what the terminal has, waiting up to waitMs for it; false when
// nothing came.
bool ReadOnce(PtyProcess& p, int waitMs) {
  if (p.masterFd < 0 || p.outputEnded) return false;
  pollfd fd = {p.masterFd, POLLIN, 0};
  if (poll(&fd, 1, waitMs) <= 0) return false;
  char buffer[65536];
  ssize_t n = read(p.masterFd, buffer, sizeof buffer);
  if (n > 0) {
    std::string_view bytes(buffer, static_cast<size_t>(n));
    p.transcript.append(bytes);
    p.chunks.push_back({NowMs() - p.startedAtMs, static_cast<int>(n)});
    FeedTerminal(p.screen, bytes);
    return true;
  }
  // Linux reports the closed slave side as EIO once everything was read.
  if (n == 0 || (errno != EINTR && errno != EAGAIN)) p.outputEnded = true;
  return false;
}

void WriteAll(PtyProcess& p, std::string_view bytes) {
  while (!bytes.empty() && p.masterFd >= 0) {
    ssize_t n = write(p.masterFd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      return;  // the program has gone
    } else {
      // Its input queue is full: keep reading so a program that writes
      // before it reads cannot block both sides.
      ReadOnce(p, 0);
      pollfd fd = {p.masterFd, POLLOUT, 0};
      // The short limit brings the loop back to ReadOnce even if the queue stays full, since the
      // program may be waiting for its output to be read.
      poll(&fd, 1, 10);
    }
  }
}

}  // namespace

PtyProcess::PtyProcess(PtyProcess&& other) noexcept {
  *this = std::move(other);
}

PtyProcess& PtyProcess::operator=(PtyProcess&& other) noexcept {
  if (this == &other) return *this;
  // Ends the program this object held before its pid and descriptor are overwritten. The exchanges
  // below leave other with -1 in both, so its destructor does not touch the moved program.
  StopPty(*this);
  pid = std::exchange(other.pid, -1);
  masterFd = std::exchange(other.masterFd, -1);
  startError = std::move(other.startError);
  exited = other.exited;
  exitCode = other.exitCode;
  exitSignal = other.exitSignal;
  outputEnded = other.outputEnded;
  startedAtMs = other.startedAtMs;
  screen = other.screen;
  transcript = std::move(other.transcript);
  chunks = std::move(other.chunks);
  return *this;
}

PtyProcess::~PtyProcess() {
  StopPty(*this);
}

PtyProcess StartInPty(const ChildSetup& setup) {
  return StartInPty(setup, PtyTerminal{});
}

PtyProcess StartInPty(const ChildSetup& setup, int terminalRows) {
  PtyTerminal terminal;
  terminal.rows = terminalRows;
  return StartInPty(setup, terminal);
}

PtyProcess StartInPty(const ChildSetup& setup, const PtyTerminal& terminal) {
  PtyProcess p;
  ChildSetup withTerminal = setup;
  auto named = [&setup](const std::string& name) {
    for (const std::string& e : setup.environment) {
      // The comparison includes the '=', so LANGUAGE=de does not count as naming LANG.
      if (e.compare(0, name.size() + 1, name + "=") == 0) return true;
    }
    for (const std::string& e : setup.unsetEnvironment) {
      if (e == name) return true;
    }
    return false;
  };
  // What a terminal of the tests' own makes sure of, whatever runs the tests.
  if (!named("TERM")) withTerminal.environment.push_back("TERM=xterm-256color");
  if (!named("LANG")) withTerminal.environment.push_back("LANG=C.UTF-8");
  for (const char* name : {"COLUMNS", "LINES", "LC_ALL", "LC_CTYPE"}) {
    if (!named(name)) withTerminal.unsetEnvironment.push_back(name);
  }
  ExecPlan plan = PrepareExec(withTerminal);
  int execPipe[2];
  // A program that never started has no output to wait for: every wait on
  // it returns at once.
  p.outputEnded = true;
  // O_CLOEXEC makes the pipe report the exec: a successful execve closes the child's write end, a
  // failed step writes an errno first.
  if (setup.argv.empty() || pipe2(execPipe, O_CLOEXEC) != 0) {
    p.startError = setup.argv.empty() ? "no program given" : strerror(errno);
    return p;
  }
  ResizeTerminal(p.screen, terminal.columns, terminal.rows);
  p.screen.encoding = terminal.encoding;
  SetTerminalTheme(p.screen, terminal.themeBackground, terminal.backColourErase);
  winsize size = {};
  size.ws_row = static_cast<unsigned short>(p.screen.rows);
  size.ws_col = static_cast<unsigned short>(p.screen.columns);
  p.startedAtMs = NowMs();
  // The size is passed in here so that the program finds it right from its first query.
  pid_t pid = forkpty(&p.masterFd, nullptr, nullptr, &size);
  if (pid == 0) {
    close(execPipe[0]);
    ExecPlanned(plan, execPipe[1]);
  }
  // The parent's copy of the write end must go before the read below, which would otherwise never
  // see the end of the pipe.
  close(execPipe[1]);
  if (pid < 0) {
    p.startError = std::string("forkpty: ") + strerror(errno);
    close(execPipe[0]);
    return p;
  }
  p.pid = pid;
  p.outputEnded = false;
  int execError = 0;
  // Blocks until the child has executed the program or given up. 0 bytes mean success, a whole int
  // is the error. After an error pid stays set, so the child, which exits with 127, is still
  // reaped.
  if (read(execPipe[0], &execError, sizeof execError) == sizeof execError) {
    p.startError = plan.path + ": " + strerror(execError);
  }
  close(execPipe[0]);
  // Without O_NONBLOCK a write to a full input queue would block and WriteAll could not go on
  // reading. FD_CLOEXEC keeps programs started later from holding this terminal open.
  fcntl(p.masterFd, F_SETFL, fcntl(p.masterFd, F_GETFL) | O_NONBLOCK);
  fcntl(p.masterFd, F_SETFD, FD_CLOEXEC);
  return p;
}

PtyProcess StartInPty(const std::vector<std::string>& argv, const std::string& workingDir,
                      const std::vector<std::string>& environment) {
  ChildSetup setup;
  setup.argv = argv;
  setup.workingDir = workingDir;
  setup.environment = environment;
  return StartInPty(setup);
}

void ResizePty(PtyProcess& p, int columns, int rows) {
  // What was sent before the resize lands in the grid of the old size.
  PumpOutput(p, 0);
  ResizeTerminal(p.screen, columns, rows);
  winsize size = {};
  // Taken from the screen rather than the arguments, so the kernel and the emulator work with the
  // same size.
  size.ws_row = static_cast<unsigned short>(p.screen.rows);
  size.ws_col = static_cast<unsigned short>(p.screen.columns);
  if (p.masterFd >= 0) ioctl(p.masterFd, TIOCSWINSZ, &size);
}

void SendKeys(PtyProcess& p, std::string_view bytes, int delayMs) {
  if (delayMs <= 0) {
    WriteAll(p, bytes);
    PumpOutput(p, 0);
    return;
  }
  // Each key is written whole and the pause falls between keys, so a program that times out after
  // ESC does not see an arrow key torn apart.
  for (std::string_view key : SplitKeys(bytes)) {
    WriteAll(p, key);
    PumpOutput(p, delayMs);
  }
}

void PumpOutput(PtyProcess& p, int waitMs) {
  int64_t deadline = NowMs() + waitMs;
  do {
    // Once the output has ended ReadOnce returns at once; sleeping for the rest of the time avoids
    // a busy loop.
    if (!ReadOnce(p, Remaining(deadline)) && p.outputEnded && Remaining(deadline) > 0) {
      usleep(static_cast<useconds_t>(Remaining(deadline)) * 1000);
    }
  } while (Remaining(deadline) > 0);
  TryReap(p, false);
}

bool WaitUntil(PtyProcess& p, const std::function<bool(const TerminalScreen&)>& done,
               int timeoutMs) {
  int64_t deadline = NowMs() + timeoutMs;
  while (!done(p.screen)) {
    // The condition was checked just before, so text in the very last output still counts even
    // though the terminal has closed.
    if (p.outputEnded || Remaining(deadline) == 0) return false;
    ReadOnce(p, std::min(Remaining(deadline), 50));
  }
  return true;
}

bool WaitForQuiet(PtyProcess& p, int quietMs, int timeoutMs) {
  int64_t deadline = NowMs() + timeoutMs;
  // The quiet time starts with the call, not with the last output before it. A quietMs of 200 with
  // a timeoutMs of 100 therefore fails even on a silent program, unless its output ends.
  int64_t lastOutput = NowMs();
  while (NowMs() - lastOutput < quietMs) {
    if (p.outputEnded) return true;
    if (Remaining(deadline) == 0) return false;
    if (ReadOnce(p, std::min(Remaining(deadline), quietMs))) lastOutput = NowMs();
  }
  return true;
}

bool WaitForExit(PtyProcess& p, int timeoutMs, int* exitCode) {
  int64_t deadline = NowMs() + timeoutMs;
  while (!p.exited) {
    if (p.pid <= 0) return false;
    TryReap(p, false);
    if (p.exited) break;
    if (Remaining(deadline) == 0) return false;
    // Reading goes on during the wait because a program blocked on a full terminal would never
    // exit. The sleep stops the loop from spinning once the terminal has closed but the program
    // still runs.
    if (!ReadOnce(p, std::min(Remaining(deadline), 10)) && p.outputEnded) usleep(1000);
  }
  // What it wrote just before the end; a descendant still holding the
  // terminal must not keep us here.
  while (ReadOnce(p, 20)) {
  }
  // As shells report it: signal 9 gives 137.
  if (exitCode != nullptr) *exitCode = p.exitSignal != 0 ? 128 + p.exitSignal : p.exitCode;
  return true;
}

void StopPty(PtyProcess& p) {
  if (p.pid > 0 && !p.exited) {
    // forkpty made the child leader of its own session and group, so the negative pid also reaches
    // children that stayed in that group. SIGKILL cannot be caught, which lets the blocking reap
    // below finish.
    kill(-p.pid, SIGKILL);
    kill(p.pid, SIGKILL);
    TryReap(p, true);
  }
  if (p.masterFd >= 0) close(p.masterFd);
  // With -1 here a second call does nothing, and reads and writes return early.
  p.masterFd = -1;
}
