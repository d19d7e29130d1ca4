// The items of a chunk stream as the packer sees them, their exact prices in
// stream bytes, and the encoder that writes them.
#pragma once

#include <cstdint>

#include "payload/decompress.h"

enum class ItemKind : uint8_t { Literal, ShortRun, LongRun, ShortCopy, LongCopy };

struct StreamItem {
  ItemKind kind;
  uint8_t value;    // the literal byte or the run byte
  uint16_t count;   // bytes the item produces
  uint16_t offset;  // copies only: CopyOffsetMin to CopyOffsetMax bytes back
};

// Stream bytes of the item itself, without its share of a control word.
int ItemBytes(ItemKind kind);
// Stream bytes of `count` items whose own bytes total `itemBytes`: every 16th
// item, starting with the first, is preceded by a control word.
int StreamBytes(int itemBytes, int count);
// Writes the items as a stream and returns its length. The caller keeps every
// item within its kind's ranges; the stream holds StreamBytes of them.
int EncodeItems(const StreamItem* items, int count, uint8_t* stream);
