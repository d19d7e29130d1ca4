// What keeps an extraction from creating anything through a link it made
// itself, with no memory beyond the last link and the record before: once a
// link has been made, every later record must come after the one before it
// in record order (CompareRecordNames), and none may lie at or below the
// last link made. In that order whatever lies below a link comes right after
// it, so a record below any earlier link breaks one rule or the other.
#pragma once

#include <cstdint>

#include "payload/record_names.h"
#include "text/short_text.h"

struct LinkWatch {
  bool linkMade = false;
  ShortText lastLink;  // descrambled, as stored
  bool hasPrevious = false;
  ShortText previous;  // the last record noted
  bool previousIsDirectory = false;
};

enum class LinkVerdict : uint8_t {
  Clear,
  BelowLink,   // at or below the last link made
  OutOfOrder,  // after a link, not after the record before
};

LinkVerdict CheckAgainstLinks(const LinkWatch& watch, NameBytes name, bool isDirectory);
// A record that was acted on becomes the one before the next; madeLink when
// it created a link.
void NoteRecord(LinkWatch& watch, NameBytes name, bool isDirectory, bool madeLink);
