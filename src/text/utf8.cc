#include "text/utf8.h"

namespace {

// The length a lead byte announces and the range its second byte must lie
// in; the range is what keeps out overlong forms, surrogates and values past
// U+10FFFF. Length 0: not a lead byte.
struct Lead {
  int length;
  uint8_t secondLow;
  uint8_t secondHigh;
};

Lead LeadOf(uint8_t byte) {
  if (byte < 0x80) return {1, 0, 0};
  if (byte >= 0xC2 && byte <= 0xDF) return {2, 0x80, 0xBF};
  if (byte == 0xE0) return {3, 0xA0, 0xBF};
  if (byte == 0xED) return {3, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {3, 0x80, 0xBF};
  if (byte == 0xF0) return {4, 0x90, 0xBF};
  if (byte == 0xF4) return {4, 0x80, 0x8F};
  if (byte >= 0xF1 && byte <= 0xF3) return {4, 0x80, 0xBF};
  return {0, 0, 0};
}

// How many of the first count bytes (at most the lead's length) belong to
// the character the lead byte starts.
size_t FittingBytes(const Lead& lead, const uint8_t* bytes, size_t count) {
  size_t fitting = 1;
  for (; fitting < count && fitting < size_t(lead.length); ++fitting) {
    const uint8_t low = fitting == 1 ? lead.secondLow : 0x80;
    const uint8_t high = fitting == 1 ? lead.secondHigh : 0xBF;
    if (bytes[fitting] < low || bytes[fitting] > high) break;
  }
  return fitting;
}

}  // namespace

int DecodeUtf8(const uint8_t* bytes, size_t count, uint32_t* codePoint) {
  if (count == 0) return 0;
  const Lead lead = LeadOf(bytes[0]);
  if (lead.length == 0 || FittingBytes(lead, bytes, count) != size_t(lead.length)) return 0;
  uint32_t value = lead.length == 1 ? bytes[0] : bytes[0] & (0x7F >> lead.length);
  for (int i = 1; i < lead.length; ++i) value = (value << 6) | (bytes[i] & 0x3F);
  *codePoint = value;
  return lead.length;
}

bool StartsUtf8(const uint8_t* bytes, size_t count) {
  if (count == 0) return false;
  const Lead lead = LeadOf(bytes[0]);
  return count < size_t(lead.length) && FittingBytes(lead, bytes, count) == count;
}

bool IsUtf8(const uint8_t* bytes, size_t count) {
  for (size_t at = 0; at < count;) {
    uint32_t codePoint = 0;
    const int length = DecodeUtf8(bytes + at, count - at, &codePoint);
    if (length == 0) return false;
    at += size_t(length);
  }
  return true;
}
