// The stamp that holds PayloadOffset in a stub file: 16 marker bytes, then
// the offset as a 32-bit little-endian integer. The marker occurs exactly
// once in a stub file, so nothing the stub links may include this header
// (its debug information would repeat the bytes). The tools that read and
// write the stamp, and the tests, find it here; all of it is inline so they
// link nothing for it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>

constexpr char PayloadStampMarker[17] = "ZerithPayloadAt:";
constexpr int PayloadStampMarkerLength = 16;
constexpr int PayloadStampValueLength = 4;
constexpr size_t NoPayloadStamp = SIZE_MAX;

// Where the value of the first stamp at or after `from` starts in
// bytes[0, size): just after a marker that has its four value bytes after
// it. NoPayloadStamp when there is none.
inline size_t FindPayloadStamp(const uint8_t* bytes, size_t size, size_t from = 0) {
  const auto* marker = reinterpret_cast<const uint8_t*>(PayloadStampMarker);
  const std::boyer_moore_horspool_searcher searcher(marker, marker + PayloadStampMarkerLength);
  if (from >= size) return NoPayloadStamp;
  const uint8_t* found = std::search(bytes + from, bytes + size, searcher);
  const size_t value = static_cast<size_t>(found - bytes) + PayloadStampMarkerLength;
  if (found == bytes + size || value + PayloadStampValueLength > size) return NoPayloadStamp;
  return value;
}

// Stamps in bytes[0, size); a stub file has exactly one.
inline int CountPayloadStamps(const uint8_t* bytes, size_t size) {
  int count = 0;
  for (size_t at = FindPayloadStamp(bytes, size); at != NoPayloadStamp;
       at = FindPayloadStamp(bytes, size, at)) {
    ++count;
  }
  return count;
}
