// What the Linux files need of each other about signals; only *-posix.cc
// files include it.
#pragma once

#include <signal.h>

// The signals whose handlers end the process after removing a staged file.
void AddTerminatingSignals(sigset_t* set);
