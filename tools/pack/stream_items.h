// The items of a chunk stream as the packer sees them, their exact prices in
// stream bytes, and the encoder that writes them.
#pragma once

#include <cstdint>

#include "payload/format.h"

// Token ranges of the chunk stream format.
constexpr int CopyOffsetMin = 3;
constexpr int CopyOffsetMax = 4098;  // N + 16 * X + 3 with N = 15, X = 255
constexpr int ShortCopyMin = 3;
constexpr int ShortCopyMax = 15;  // the high half of the token is the count
constexpr int LongCopyMin = 16;
constexpr int LongCopyMax = 271;  // C + 16
constexpr int ShortRunMin = 3;
constexpr int ShortRunMax = 18;  // N + 3
constexpr int LongRunMin = 19;
constexpr int LongRunMax = 4114;  // N + 16 * X + 19
constexpr int ItemsPerControlWord = 16;
constexpr int ControlWordBytes = 2;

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
