// What the file writer needs of the host's threads: one thread beside the
// caller, and a wait on a 32-bit word that the other side changes. Used by
// file_writer.cc only.
#pragma once

#include <cstdint>

// Runs body on a new thread, which ends when body returns; false when the
// host has none or refuses one (the writer then writes on the caller's
// thread).
bool StartWriterThread(void (*body)());
// After body has returned (it tells so through a word the caller waits on):
// what the start changed on the caller's thread is undone.
void EndWriterThread();
// Returns when *word is not value (or spuriously); the caller tests again.
void WaitWhileEqual(const uint32_t* word, uint32_t value);
// Wakes the waits on word.
void WakeWaiters(const uint32_t* word);
