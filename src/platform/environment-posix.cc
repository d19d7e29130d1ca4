/*
 * Scans the environment array in order, so the first matching entry wins.
 */
#include "platform/environment-posix.h"

const char* ValueOfVariable(const char* entry, const char* name) {
  while (*name != '\0' && *entry == *name) {
    ++entry;
    ++name;
  }
  // Requiring '=' here keeps PATH from matching an entry PATHEXT=x.
  return *name == '\0' && *entry == '=' ? entry + 1 : nullptr;
}

const char* HostVariable(const char* name) {
  if (environ == nullptr) return nullptr;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (const char* value = ValueOfVariable(*entry, name)) return value;
  }
  return nullptr;
}
