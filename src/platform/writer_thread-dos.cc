// DOS has no threads: the file writer writes each piece as it is sent.
#include "platform/writer_thread.h"

int StartWriterThreads(void (*)(int), int) {
  return 0;
}

void EndWriterThreads() {}

void WaitWhileEqual(const uint32_t*, uint32_t) {}

void WakeWaiters(const uint32_t*) {}
