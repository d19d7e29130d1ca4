// The file writer's threads on Linux: POSIX threads, and futexes to wait on.
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdint.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

#include "platform/writer_thread.h"

namespace {

// The kernel's futex operations, private to the process (linux/futex.h,
// which the musl build does not see).
constexpr int FutexWaitPrivate = 0 | 128;
constexpr int FutexWakePrivate = 1 | 128;

void (*threadBody)(int) = nullptr;

void* RunThread(void* index) {
  threadBody(static_cast<int>(reinterpret_cast<intptr_t>(index)));
  return nullptr;
}

// Where the process may run: its affinity, which a container's limit
// narrows, rather than the machine's count.
int Processors() {
  cpu_set_t cpus;
  if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) return 1;
  return CPU_COUNT(&cpus);
}

}  // namespace

int StartWriterThreads(void (*body)(int), int most) {
  threadBody = body;
  int wanted = Processors() - 1;
  if (wanted > most) wanted = most;
  if (wanted < 1) wanted = 1;
  // Every signal blocked on the threads, which inherit the mask: their
  // handlers run on the caller's thread, which makes no staged file while
  // they run, and wait there for the writers' creates.
  sigset_t all, callerMask;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &callerMask);
  // Detached: nothing waits for their end but the bodies' own words.
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  int started = 0;
  pthread_t thread;
  while (started < wanted &&
         pthread_create(&thread, &attributes, RunThread,
                        reinterpret_cast<void*>(static_cast<intptr_t>(started))) == 0) {
    ++started;
  }
  pthread_sigmask(SIG_SETMASK, &callerMask, nullptr);
  return started;
}

void EndWriterThreads() {}

void WaitWhileEqual(const uint32_t* word, uint32_t value) {
  syscall(SYS_futex, word, FutexWaitPrivate, value, nullptr, nullptr, 0);
}

void WakeWaiters(const uint32_t* word) {
  syscall(SYS_futex, word, FutexWakePrivate, INT_MAX, nullptr, nullptr, 0);
}
