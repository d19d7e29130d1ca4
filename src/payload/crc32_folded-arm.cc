// The CRC-32 of crc32.h by the CRC32 instructions that ARMv8 processors
// offer in 32-bit mode too (the reflected polynomial 0xEDB88320; CRC32C is
// another family of instructions), four bytes per instruction. The stub is
// built for ARMv7, so the function alone is compiled for ARMv8 with CRC and
// runs only where the kernel reports the instructions.
#include <sys/auxv.h>

#include "payload/crc32_folded.h"
#include "payload/little_endian.h"

// The kernel's HWCAP2_CRC32 (asm/hwcap.h), which not every C library's
// sys/auxv.h names for 32-bit ARM.
constexpr unsigned long Hwcap2Crc32 = 1ul << 4;

bool CanFoldCrc() {
  return (getauxval(AT_HWCAP2) & Hwcap2Crc32) != 0;
}

[[gnu::target("arch=armv8-a+crc+simd")]] uint32_t FoldedCrc(uint32_t crc, const uint8_t* bytes,
                                                            size_t count) {
  for (const uint8_t* end = bytes + count; bytes < end; bytes += 4) {
    // arm_acle.h's __crc32w exists only when the whole file is built for
    // ARMv8; this is the builtin behind it.
    crc = __builtin_arm_crc32w(crc, ReadLe32(bytes));
  }
  return crc;
}
