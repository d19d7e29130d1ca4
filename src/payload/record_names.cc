#include "payload/record_names.h"

#include <cstring>

#include "text/text_helpers.h"

namespace {

bool IsDot(NameBytes component) {
  return component.length == 1 && component.bytes[0] == '.';
}

bool IsParent(NameBytes component) {
  return component.length == 2 && component.bytes[0] == '.' && component.bytes[1] == '.';
}

int CompareComponents(NameBytes a, NameBytes b) {
  const int common = a.length < b.length ? a.length : b.length;
  const int c = std::memcmp(a.bytes, b.bytes, static_cast<size_t>(common));
  if (c != 0) return c;
  return a.length - b.length;
}

}  // namespace

bool NextComponent(NameBytes name, int* at, NameBytes* component) {
  while (*at < name.length) {
    while (*at < name.length && IsSeparator(name.bytes[*at])) ++*at;
    const int start = *at;
    while (*at < name.length && !IsSeparator(name.bytes[*at])) ++*at;
    *component = {name.bytes + start, *at - start};
    if (component->length > 0 && !IsDot(*component)) return true;
  }
  return false;
}

int CountComponents(NameBytes name) {
  int at = 0;
  int count = 0;
  NameBytes component;
  while (NextComponent(name, &at, &component)) ++count;
  return count;
}

int CompareRecordNames(NameBytes a, bool aIsDirectory, NameBytes b, bool bIsDirectory) {
  int atA = 0;
  int atB = 0;
  for (;;) {
    NameBytes ca, cb;
    const bool moreA = NextComponent(a, &atA, &ca);
    const bool moreB = NextComponent(b, &atB, &cb);
    if (!moreA && !moreB) return aIsDirectory == bIsDirectory ? 0 : (aIsDirectory ? 1 : -1);
    // One name lies below the other: the shorter goes first unless it is the
    // directory that holds the longer.
    if (!moreA) return aIsDirectory ? 1 : -1;
    if (!moreB) return bIsDirectory ? -1 : 1;
    const int c = CompareComponents(ca, cb);
    if (c != 0) return c;
  }
}

bool IsAtOrBelow(NameBytes name, NameBytes ancestor) {
  int atName = 0;
  int atAncestor = 0;
  NameBytes cn, ca;
  while (NextComponent(ancestor, &atAncestor, &ca)) {
    if (!NextComponent(name, &atName, &cn) || CompareComponents(cn, ca) != 0) return false;
  }
  return true;
}

bool IsContainedLinkTarget(NameBytes linkName, NameBytes target) {
  if (target.length == 0 || IsSeparator(target.bytes[0])) return false;
  if (std::memchr(target.bytes, 0, static_cast<size_t>(target.length)) != nullptr) return false;
  const int above = CountComponents(linkName) - 1;
  if (above < 0) return false;
  int at = 0;
  int parents = 0;
  bool named = false;
  NameBytes component;
  while (NextComponent(target, &at, &component)) {
    if (!IsParent(component)) {
      named = true;
    } else if (named || ++parents > above) {
      // After a name, ".." would climb from wherever that name leads, which
      // a link standing there may put anywhere.
      return false;
    }
  }
  return true;
}
