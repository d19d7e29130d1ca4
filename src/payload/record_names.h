// Stored names and link targets as paths of components, for the order of an
// extended payload and for links that must stay inside the tree they are in
// (docs/payload-format.md, section 10). Backslash and slash both separate
// components, as every path on the host; empty and "." components name
// nothing and are passed over.
#pragma once

#include <cstdint>

#include "text/short_text.h"

struct NameBytes {
  const uint8_t* bytes;
  int length;
};

inline NameBytes NameOf(const ShortText& text) {
  return {text.chars, text.length};
}

// The next component from *at on; false when none is left.
bool NextComponent(NameBytes name, int* at, NameBytes* component);
int CountComponents(NameBytes name);

// Negative, 0 or positive as record a comes before, with or after record b:
// component by component, each compared as unsigned bytes (a component that
// begins another comes first), a name before the names below it, except that
// a directory comes after every record below it.
int CompareRecordNames(NameBytes a, bool aIsDirectory, NameBytes b, bool bIsDirectory);
// True when name's components begin with all of ancestor's.
bool IsAtOrBelow(NameBytes name, NameBytes ancestor);

// True when a link of that name (a name without ".." components) and that
// target points into the tree the name is in: a target that is not empty,
// holds no NUL, does not begin with a separator, has ".." components only
// before its first other component, and no more of them than the link has
// directories above it.
bool IsContainedLinkTarget(NameBytes linkName, NameBytes target);
