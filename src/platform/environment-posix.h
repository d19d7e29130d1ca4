// The process's environment on Linux; only *-posix.cc files include it.
#pragma once

extern "C" char** environ;

// The value of the entry NAME=VALUE when the entry is one of name, else null.
const char* ValueOfVariable(const char* entry, const char* name);
// The value of the environment variable name, or null: getenv's lookup,
// without the two string functions that musl's brings into the stub.
const char* HostVariable(const char* name);
