// The file writer's thread on Linux: a POSIX thread, and futexes to wait on.
#include <linux/futex.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

#include "platform/process-posix.h"
#include "platform/writer_thread.h"

namespace {

pthread_t thread;
bool started = false;
sigset_t callerMask;  // the caller's signal mask before the thread

void (*threadBody)() = nullptr;

// The terminating signals are handled on this thread while it runs: their
// handlers remove the staged file, which only this thread makes, so they
// find it as they would on a thread of its own. Every other signal stays the
// caller's.
void* RunThread(void*) {
  sigset_t terminating;
  sigemptyset(&terminating);
  AddTerminatingSignals(&terminating);
  pthread_sigmask(SIG_UNBLOCK, &terminating, nullptr);
  threadBody();
  return nullptr;
}

}  // namespace

bool StartWriterThread(void (*body)()) {
  threadBody = body;
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &callerMask);
  started = pthread_create(&thread, nullptr, RunThread, nullptr) == 0;
  sigset_t mask = callerMask;
  if (started) AddTerminatingSignals(&mask);
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  return started;
}

void JoinWriterThread() {
  if (!started) return;
  pthread_join(thread, nullptr);
  started = false;
  pthread_sigmask(SIG_SETMASK, &callerMask, nullptr);
}

void WaitWhileEqual(const uint32_t* word, uint32_t value) {
  syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}

void WakeWaiters(const uint32_t* word) {
  syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}
