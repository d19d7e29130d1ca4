// The file writer's thread on Linux: a POSIX thread, and futexes to wait on.
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

#include "platform/process-posix.h"
#include "platform/writer_thread.h"

namespace {

// The kernel's futex operations, private to the process (linux/futex.h,
// which the musl build does not see).
constexpr int FutexWaitPrivate = 0 | 128;
constexpr int FutexWakePrivate = 1 | 128;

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
  // Detached: nothing waits for its end but the body's own word.
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  started = pthread_create(&thread, &attributes, RunThread, nullptr) == 0;
  sigset_t mask = callerMask;
  if (started) AddTerminatingSignals(&mask);
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  return started;
}

void EndWriterThread() {
  if (!started) return;
  started = false;
  pthread_sigmask(SIG_SETMASK, &callerMask, nullptr);
}

void WaitWhileEqual(const uint32_t* word, uint32_t value) {
  syscall(SYS_futex, word, FutexWaitPrivate, value, nullptr, nullptr, 0);
}

void WakeWaiters(const uint32_t* word) {
  syscall(SYS_futex, word, FutexWakePrivate, INT_MAX, nullptr, nullptr, 0);
}
