// What the file writer needs of the host's threads: a few threads beside
// the caller, and a wait on a 32-bit word that another thread changes. Used
// by file_writer.cc, and by the staged files' removal, which waits for the
// writers' creates.
#pragma once

#include <cstdint>

// Runs body(0), body(1)... on threads of their own, each ending when its
// body returns: at most `most`, and no more than the processors beside the
// caller's (one at least). Gives how many started: 0 when the host has no
// threads or refuses one, and the writer then writes on the caller's thread.
// No signal is handled on them: the caller's thread takes every one.
int StartWriterThreads(void (*body)(int index), int most);
// After every body has returned (they tell so through words the caller
// waits on).
void EndWriterThreads();
// Returns when *word is not value (or spuriously); the caller tests again.
void WaitWhileEqual(const uint32_t* word, uint32_t value);
// Wakes the waits on word.
void WakeWaiters(const uint32_t* word);
