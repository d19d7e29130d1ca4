#include "platform/held_keys.h"

#include <cstring>

namespace {

struct HeldKeys {
  DecodedKey keys[HeldKeysMax];
  int count = 0;
  int next = 0;  // the first not yet given
};

HeldKeys held;

}  // namespace

void DropHeldKeys() {
  held.count = held.next = 0;
}

bool TakeHeldKey(bool tooSmall, DecodedKey* key) {
  if (!tooSmall && held.next < held.count) {
    *key = held.keys[held.next++];
    return true;
  }
  if (held.next > 0) {
    // Keys still held go to the front, so later ones have room behind them.
    held.count -= held.next;
    std::memmove(held.keys, held.keys + held.next, held.count * sizeof held.keys[0]);
    held.next = 0;
  }
  return false;
}

bool PassOrHoldKey(bool tooSmall, DecodedKey key) {
  if (!tooSmall) return true;
  if (!key.extended && key.code == KeyEscape) {
    DropHeldKeys();
    return true;
  }
  if (held.count < HeldKeysMax) held.keys[held.count++] = key;
  return false;
}
