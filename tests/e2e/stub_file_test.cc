// The built stub as a file: its payload offset and its linking.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/stub_link.h"

namespace {

// A file that cannot be opened gives an empty vector rather than an error; the header size check
// in IsStaticWithoutSanitizers turns that into a failure.
std::vector<uint8_t> ReadStub() {
  std::ifstream in(ZERITH_STUB_PATH, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(StubFile, PayloadOffsetIsItsOwnSize) {
  ExpectStampedWithItsOwnSize(ReadStub());
}

TEST(StubFile, IsStaticWithoutSanitizers) {
#ifdef ZERITH_SANITIZED
  GTEST_SKIP() << "sanitizer builds link the stub dynamically";
#else
  const std::vector<uint8_t> stub = ReadStub();
  ASSERT_GE(stub.size(), sizeof(Elf64_Ehdr));
  Elf64_Ehdr header;
  // Copied out because the byte buffer holds no Elf64_Ehdr object to point at; the size check
  // above keeps the copy within it.
  std::memcpy(&header, stub.data(), sizeof header);
  ASSERT_EQ(0, std::memcmp(header.e_ident, ELFMAG, SELFMAG));
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr ph;
    // The stride is the entry size the file states: with a table at 64 and entries of 56 bytes,
    // entry 2 starts at 176.
    std::memcpy(&ph, stub.data() + header.e_phoff + i * header.e_phentsize, sizeof ph);
    EXPECT_NE(static_cast<Elf64_Word>(PT_INTERP), ph.p_type) << "the stub needs a dynamic loader";
    // Checked besides PT_INTERP because a static PIE names no loader yet still carries a dynamic
    // section.
    EXPECT_NE(static_cast<Elf64_Word>(PT_DYNAMIC), ph.p_type) << "the stub has dynamic sections";
  }
#endif
}

#ifdef ZERITH_STUB_MUSL
TEST(StubFile, FitsTheSizeBudget) {
  EXPECT_LE(ReadStub().size(), StubSizeBudget);
}

// The link takes the project's objects, musl's start files and libc.a,
// libgcc.a and the compiler's crtbeginT.o/crtend.o, and nothing else.
TEST(StubFile, LinksMuslWithoutTheCxxRuntime) {
  const std::vector<std::string> map = FileLines(ZERITH_STUB_MAP_PATH);
  ASSERT_FALSE(map.empty()) << "no link map " << ZERITH_STUB_MAP_PATH;
  bool muslLibc = false;
  EXPECT_EQ(std::vector<std::string>{}, ForeignLinkInputs(map, ZERITH_MUSL_LIBC_PATH, &muslLibc));
  // An empty list of foreign inputs does not by itself show that musl's libc was linked, hence the
  // separate flag.
  EXPECT_TRUE(muslLibc) << "the stub does not link " << ZERITH_MUSL_LIBC_PATH;

  const std::vector<std::string> symbols = FileLines(ZERITH_STUB_SYMBOLS_PATH);
  // Without this, an empty list would pass the next check with no symbol examined.
  ASSERT_GT(symbols.size(), 10u) << "no symbol list " << ZERITH_STUB_SYMBOLS_PATH;
  EXPECT_EQ(std::vector<std::string>{}, CxxRuntimeSymbols(symbols));
}
#endif

}  // namespace
