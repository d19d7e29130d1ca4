// A cross-built ARM stub as a file (cmake/arm-stubs.cmake): an executable for
// its architecture with no dynamic loader, stamped with its own size, within
// the budget, linked from musl without the C++ runtime. The program is built
// once per architecture (ZERITH_ARCH).
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/stub_link.h"
#include "support/temp_dir.h"

namespace {

std::vector<uint8_t> ReadArchStub() {
  const std::string bytes = ReadWholeFile(ZERITH_ARCH_STUB_PATH);
  return {bytes.begin(), bytes.end()};
}

// The program header types of an ELF file of either class.
template <typename Header, typename ProgramHeader>
std::vector<uint32_t> ProgramHeaderTypes(const std::vector<uint8_t>& file) {
  Header header;
  std::memcpy(&header, file.data(), sizeof header);
  std::vector<uint32_t> types;
  for (int i = 0; i < header.e_phnum; ++i) {
    const size_t at = header.e_phoff + size_t{header.e_phentsize} * i;
    if (at + sizeof(ProgramHeader) > file.size()) break;
    ProgramHeader ph;
    std::memcpy(&ph, file.data() + at, sizeof ph);
    types.push_back(ph.p_type);
  }
  return types;
}

TEST(ArmStubFile, IsAStaticExecutableForItsArchitecture) {
  const std::vector<uint8_t> stub = ReadArchStub();
  ASSERT_GE(stub.size(), sizeof(Elf64_Ehdr)) << ZERITH_ARCH_STUB_PATH;
  ASSERT_EQ(0, std::memcmp(stub.data(), ELFMAG, SELFMAG));
  EXPECT_EQ(ZERITH_ARCH_ELF_CLASS, stub[EI_CLASS]);
  EXPECT_EQ(ELFDATA2LSB, stub[EI_DATA]);
  Elf32_Half machine;  // at the same place in both classes
  std::memcpy(&machine, stub.data() + offsetof(Elf32_Ehdr, e_machine), sizeof machine);
  EXPECT_EQ(ZERITH_ARCH_ELF_MACHINE, machine);
  const std::vector<uint32_t> types = stub[EI_CLASS] == ELFCLASS64
                                          ? ProgramHeaderTypes<Elf64_Ehdr, Elf64_Phdr>(stub)
                                          : ProgramHeaderTypes<Elf32_Ehdr, Elf32_Phdr>(stub);
  EXPECT_FALSE(types.empty());
  for (uint32_t type : types) {
    EXPECT_NE(uint32_t{PT_INTERP}, type) << "the stub needs a dynamic loader";
    EXPECT_NE(uint32_t{PT_DYNAMIC}, type) << "the stub has dynamic sections";
  }
}

TEST(ArmStubFile, PayloadOffsetIsItsOwnSize) {
  ExpectStampedWithItsOwnSize(ReadArchStub());
}

TEST(ArmStubFile, FitsTheSizeBudget) {
  EXPECT_LE(ReadArchStub().size(), ArmStubSizeBudget);
}

TEST(ArmStubFile, LinksMuslWithoutTheCxxRuntime) {
  const std::vector<std::string> map = FileLines(ZERITH_ARCH_STUB_MAP_PATH);
  ASSERT_FALSE(map.empty()) << "no link map " << ZERITH_ARCH_STUB_MAP_PATH;
  bool muslLibc = false;
  EXPECT_EQ(std::vector<std::string>{},
            ForeignLinkInputs(map, ZERITH_ARCH_MUSL_LIBC_PATH, &muslLibc));
  EXPECT_TRUE(muslLibc) << "the stub does not link " << ZERITH_ARCH_MUSL_LIBC_PATH;
  const std::vector<std::string> symbols = FileLines(ZERITH_ARCH_STUB_SYMBOLS_PATH);
  ASSERT_GT(symbols.size(), 10u) << "no symbol list " << ZERITH_ARCH_STUB_SYMBOLS_PATH;
  EXPECT_EQ(std::vector<std::string>{}, CxxRuntimeSymbols(symbols));
}

}  // namespace
