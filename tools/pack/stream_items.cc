#include "pack/stream_items.h"

int ItemBytes(ItemKind kind) {
  switch (kind) {
    case ItemKind::Literal:
      return 1;
    case ItemKind::ShortRun:
    case ItemKind::ShortCopy:
      return 2;
    case ItemKind::LongRun:
    case ItemKind::LongCopy:
      return 3;
  }
  return 0;
}

int StreamBytes(int itemBytes, int count) {
  const int words = (count + ItemsPerControlWord - 1) / ItemsPerControlWord;
  return itemBytes + ControlWordBytes * words;
}

namespace {

// Writes one item's bytes at `out` and returns how many; sets *isToken.
int EncodeItem(const StreamItem& item, uint8_t* out, bool* isToken) {
  *isToken = true;
  switch (item.kind) {
    case ItemKind::Literal:
      *isToken = false;
      out[0] = item.value;
      return 1;
    case ItemKind::ShortRun:
      out[0] = static_cast<uint8_t>(item.count - ShortRunMin);
      out[1] = item.value;
      return 2;
    case ItemKind::LongRun: {
      const int extra = item.count - LongRunMin;
      out[0] = static_cast<uint8_t>(0x10 | (extra & 15));
      out[1] = static_cast<uint8_t>(extra >> 4);
      out[2] = item.value;
      return 3;
    }
    case ItemKind::LongCopy: {
      const int distance = item.offset - CopyOffsetMin;
      out[0] = static_cast<uint8_t>(0x20 | (distance & 15));
      out[1] = static_cast<uint8_t>(distance >> 4);
      out[2] = static_cast<uint8_t>(item.count - LongCopyMin);
      return 3;
    }
    case ItemKind::ShortCopy: {
      const int distance = item.offset - CopyOffsetMin;
      out[0] = static_cast<uint8_t>(item.count << 4 | (distance & 15));
      out[1] = static_cast<uint8_t>(distance >> 4);
      return 2;
    }
  }
  return 0;
}

}  // namespace

int EncodeItems(const StreamItem* items, int count, uint8_t* stream) {
  int position = 0;
  int controlAt = 0;
  uint16_t control = 0;
  for (int i = 0; i < count; ++i) {
    const int slot = i % ItemsPerControlWord;
    if (slot == 0) {
      if (i > 0) WriteLe16(stream + controlAt, control);
      controlAt = position;
      control = 0;
      position += ControlWordBytes;
    }
    bool isToken = false;
    position += EncodeItem(items[i], stream + position, &isToken);
    // The first item of a group is described by bit 15.
    if (isToken) control = static_cast<uint16_t>(control | 0x8000u >> slot);
  }
  if (count > 0) WriteLe16(stream + controlAt, control);
  return position;
}
