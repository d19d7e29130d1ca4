// The file writer's thread on Windows: one thread of the system's, and a
// condition variable to wait on.
#include <windows.h>

#include "platform/writer_thread.h"

namespace {

HANDLE thread = nullptr;
SRWLOCK lock = SRWLOCK_INIT;
CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;

void (*threadBody)(int) = nullptr;

DWORD WINAPI RunThread(void*) {
  threadBody(0);
  return 0;
}

}  // namespace

// One writer: its staged file is the one the console's handler removes.
int StartWriterThreads(void (*body)(int), int) {
  threadBody = body;
  thread = CreateThread(nullptr, 0, RunThread, nullptr, 0, nullptr);
  return thread != nullptr ? 1 : 0;
}

void EndWriterThreads() {
  if (thread == nullptr) return;
  CloseHandle(thread);
  thread = nullptr;
}

// One condition for both words: a wake-up that was not for this word only
// costs a look.
void WaitWhileEqual(const uint32_t* word, uint32_t value) {
  AcquireSRWLockExclusive(&lock);
  if (__atomic_load_n(word, __ATOMIC_SEQ_CST) == value) {
    SleepConditionVariableSRW(&changed, &lock, INFINITE, 0);
  }
  ReleaseSRWLockExclusive(&lock);
}

void WakeWaiters(const uint32_t*) {
  AcquireSRWLockExclusive(&lock);
  ReleaseSRWLockExclusive(&lock);
  WakeAllConditionVariable(&changed);
}
