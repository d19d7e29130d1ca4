#include "payload/link_watch.h"

LinkVerdict CheckAgainstLinks(const LinkWatch& watch, NameBytes name, bool isDirectory) {
  if (!watch.linkMade) return LinkVerdict::Clear;
  if (IsAtOrBelow(name, NameOf(watch.lastLink))) return LinkVerdict::BelowLink;
  if (CompareRecordNames(NameOf(watch.previous), watch.previousIsDirectory, name, isDirectory) >= 0)
    return LinkVerdict::OutOfOrder;
  return LinkVerdict::Clear;
}

void NoteRecord(LinkWatch& watch, NameBytes name, bool isDirectory, bool madeLink) {
  watch.hasPrevious = true;
  watch.previous = TextOfBytes(name.bytes, name.length);
  watch.previousIsDirectory = isDirectory;
  if (!madeLink) return;
  watch.linkMade = true;
  watch.lastLink = watch.previous;
}
