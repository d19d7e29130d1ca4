// The built stub as a file: its payload offset and its linking.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "payload/little_endian.h"
#include "payload/payload_stamp.h"

namespace {

std::vector<uint8_t> ReadStub() {
  std::ifstream in(ZERITH_STUB_PATH, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(StubFile, PayloadOffsetIsItsOwnSize) {
  const std::vector<uint8_t> stub = ReadStub();
  ASSERT_GT(stub.size(), 1000u);
  ASSERT_EQ(1, CountPayloadStamps(stub.data(), stub.size()));
  EXPECT_EQ(stub.size(), ReadLe32(stub.data() + FindPayloadStamp(stub.data(), stub.size())));
}

TEST(StubFile, IsStaticWithoutSanitizers) {
#ifdef ZERITH_SANITIZED
  GTEST_SKIP() << "sanitizer builds link the stub dynamically";
#else
  const std::vector<uint8_t> stub = ReadStub();
  ASSERT_GE(stub.size(), sizeof(Elf64_Ehdr));
  Elf64_Ehdr header;
  std::memcpy(&header, stub.data(), sizeof header);
  ASSERT_EQ(0, std::memcmp(header.e_ident, ELFMAG, SELFMAG));
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr ph;
    std::memcpy(&ph, stub.data() + header.e_phoff + i * header.e_phentsize, sizeof ph);
    EXPECT_NE(static_cast<Elf64_Word>(PT_INTERP), ph.p_type) << "the stub needs a dynamic loader";
    EXPECT_NE(static_cast<Elf64_Word>(PT_DYNAMIC), ph.p_type) << "the stub has dynamic sections";
  }
#endif
}

}  // namespace
