// DOS has no threads: the file writer writes each piece as it is sent.
#include "platform/writer_thread.h"

bool StartWriterThread(void (*)()) {
  return false;
}

void EndWriterThread() {}

void WaitWhileEqual(const uint32_t*, uint32_t) {}

void WakeWaiters(const uint32_t*) {}
