// The CRC-32 of crc32.h by ARMv8's CRC32 instructions, which compute this
// very CRC (the reflected polynomial 0xEDB88320; CRC32C is another family of
// instructions), eight bytes per instruction. The instructions are optional
// in ARMv8.0, so the kernel's hardware capabilities decide.
#include <arm_acle.h>
#include <sys/auxv.h>

#include "payload/crc32_folded.h"
#include "payload/little_endian.h"

bool CanFoldCrc() {
  return (getauxval(AT_HWCAP) & HWCAP_CRC32) != 0;
}

[[gnu::target("+crc")]] uint32_t FoldedCrc(uint32_t crc, const uint8_t* bytes, size_t count) {
  for (const uint8_t* end = bytes + count; bytes < end; bytes += 8)
    crc = __crc32d(crc, ReadLe32(bytes) | uint64_t{ReadLe32(bytes + 4)} << 32);
  return crc;
}
