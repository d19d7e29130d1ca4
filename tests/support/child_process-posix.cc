/*
 * Runs a program with its standard streams on pipes, moves data both ways under a deadline and
 * records how it ended. RunProgram forks; the child puts its pipe ends on descriptors 0 to 2 and
 * executes the plan, while the parent closes its copies of those ends and learns from a fourth
 * pipe whether the exec worked. Exchange and then Reap share one deadline, and whichever sees it
 * pass kills the whole process group.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "child_process.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Pipes {
  // -1 means not open. CloseFd restores it after closing, so CloseAll can run at any stage, even
  // when only some pipes were opened.
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  int exec[2] = {-1, -1};  // carries errno of a failed exec; closes on success
};

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

void CloseAll(Pipes& pipes) {
  for (int* pair : {pipes.in, pipes.out, pipes.err, pipes.exec}) {
    CloseFd(pair[0]);
    CloseFd(pair[1]);
  }
}

bool OpenPipes(Pipes& pipes) {
  for (int* pair : {pipes.in, pipes.out, pipes.err, pipes.exec}) {
    // Close-on-exec keeps the program from inheriting the write end of its own input, which would
    // stop it from ever seeing end of file. The copies dup2 makes on 0 to 2 don't carry the flag
    // and survive the exec.
    if (pipe2(pair, O_CLOEXEC) != 0) return false;
  }
  return true;
}

[[noreturn]] void StartChild(const ExecPlan& plan, Pipes& pipes) {
  // A new session is a new process group too, so the group kill still works.
  if (plan.setup.newSession) {
    setsid();
  } else {
    setpgid(0, 0);
  }
  dup2(pipes.in[0], 0);
  dup2(pipes.out[1], 1);
  dup2(pipes.err[1], 2);
  if (plan.setup.closeStandardInput) close(0);
  ExecPlanned(plan, pipes.exec[1]);
}

int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // Clamped to 0 because poll takes a negative timeout as waiting without limit.
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Moves whatever fd has into text; closes it at end of stream.
void Drain(int& fd, std::string& text) {
  char buffer[65536];
  ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) {
    text.append(buffer, static_cast<size_t>(n));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    CloseFd(fd);
  }
}

void Feed(int& fd, const std::string& bytes, size_t& sent) {
  ssize_t n = write(fd, bytes.data() + sent, bytes.size() - sent);
  if (n > 0) sent += static_cast<size_t>(n);
  // Closing after the last byte gives the program its end of input. An error such as EPIPE, when
  // it no longer reads, closes too and drops the rest.
  if ((n < 0 && errno != EINTR && errno != EAGAIN) || sent == bytes.size()) CloseFd(fd);
}

// Streams stdin, stdout and stderr until both outputs end or time runs out.
bool Exchange(Pipes& pipes, const ProgramRun& run, ProgramResult& result,
              Clock::time_point deadline) {
  size_t sent = 0;
  if (run.stdinBytes.empty()) CloseFd(pipes.in[1]);
  while (pipes.out[0] >= 0 || pipes.err[0] >= 0) {
    // poll ignores entries with a negative descriptor, so streams already closed drop out by
    // themselves.
    pollfd fds[3] = {
        {pipes.out[0], POLLIN, 0}, {pipes.err[0], POLLIN, 0}, {pipes.in[1], POLLOUT, 0}};
    int ready = poll(fds, 3, RemainingMs(deadline));
    if (ready == 0) return false;
    if (ready < 0) continue;
    // Any event counts, not just POLLIN: a hangup must also lead to a read, which finds the end of
    // stream and closes it, or the loop would spin.
    if (fds[0].revents != 0) Drain(pipes.out[0], result.out);
    if (fds[1].revents != 0) Drain(pipes.err[0], result.err);
    if (fds[2].revents != 0) Feed(pipes.in[1], run.stdinBytes, sent);
  }
  return true;
}

void Reap(pid_t pid, ProgramResult& result, Clock::time_point deadline) {
  int status = 0;
  while (true) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return;
    // A program can close its outputs and run on, so the deadline is checked here too. The flag
    // keeps the kill from being sent twice.
    if (!result.timedOut && RemainingMs(deadline) == 0) {
      result.timedOut = true;
      kill(-pid, SIGKILL);
    }
    usleep(1000);
  }
  result.exited = WIFEXITED(status);
  result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

}  // namespace

ProgramResult RunProgram(const ProgramRun& run) {
  // A child that stops reading stdin must not end the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  ProgramResult result;
  ExecPlan plan = PrepareExec(run.child);
  Pipes pipes;
  if (run.child.argv.empty() || !OpenPipes(pipes)) {
    result.startError = run.child.argv.empty() ? EINVAL : errno;
    CloseAll(pipes);
    return result;
  }
  pid_t pid = fork();
  if (pid == 0) StartChild(plan, pipes);
  // Also here, so a kill never misses the group; a child that makes its own
  // session must not be a group leader before it does.
  if (pid > 0 && !run.child.newSession) setpgid(pid, pid);
  CloseFd(pipes.in[0]);
  CloseFd(pipes.out[1]);
  CloseFd(pipes.err[1]);
  // Must precede the read below, which would otherwise wait forever on the parent's own copy of
  // the write end.
  CloseFd(pipes.exec[1]);
  if (pid < 0) {
    result.startError = errno;
    CloseAll(pipes);
    return result;
  }
  int execError = 0;
  // Blocks until the exec is decided: a failure delivers a whole errno, a success closes the pipe
  // and gives 0 bytes. The timeout therefore starts only after the exec.
  result.started = read(pipes.exec[0], &execError, sizeof execError) != sizeof execError;
  result.startError = result.started ? 0 : execError;
  // A blocking write of large input could stall while the program itself waits for its output to
  // be read, and neither would move again.
  fcntl(pipes.in[1], F_SETFL, O_NONBLOCK);
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(run.timeoutMs);
  if (!Exchange(pipes, run, result, deadline)) {
    result.timedOut = true;
    kill(-pid, SIGKILL);
  }
  CloseAll(pipes);
  Reap(pid, result, deadline);
  return result;
}

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& stdinBytes,
                         int timeoutMs) {
  ProgramRun run;
  run.child.argv = argv;
  run.stdinBytes = stdinBytes;
  run.timeoutMs = timeoutMs;
  return RunProgram(run);
}

std::string DescribeResult(const ProgramResult& result) {
  std::string text;
  if (!result.started) {
    text = std::string("not started: ") + strerror(result.startError);
  } else if (result.timedOut) {
    text = "timed out and killed";
  } else if (result.exited) {
    text = "exit code " + std::to_string(result.exitCode);
  } else {
    text = std::string("killed by signal ") + strsignal(result.signal);
  }
  return text + "\n--- stdout ---\n" + result.out + "\n--- stderr ---\n" + result.err;
}
