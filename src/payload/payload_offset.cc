#include "payload/payload_offset.h"

#include "payload/little_endian.h"

namespace {

// Patched after linking by zerith-stamp; volatile so the compiler keeps the
// bytes in the file and reads them at run time.
struct PayloadStamp {
  char marker[16];  // "ZerithPayloadAt:", spelled out so no other copy exists
  uint8_t offset[4];
};

const volatile PayloadStamp TheStamp = {
    {'Z', 'e', 'r', 'i', 't', 'h', 'P', 'a', 'y', 'l', 'o', 'a', 'd', 'A', 't', ':'}, {0, 0, 0, 0}};

}  // namespace

uint32_t PayloadOffset() {
  uint8_t offset[4];
  for (int i = 0; i < 4; ++i) offset[i] = TheStamp.offset[i];
  return ReadLe32(offset);
}
