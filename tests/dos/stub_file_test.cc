// The DOS stub as a file: its MZ header, the memory it asks DOS for, its
// payload offset.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "payload/little_endian.h"
#include "support/stub_link.h"

namespace {

constexpr size_t Paragraph = 16;
constexpr size_t ProgramSegmentPrefix = 256;
// The .EXE is loaded whole and, with the memory it asks for, runs within
// 160 KiB of conventional memory, the program segment prefix included.
constexpr size_t DosStubFileBudget = 72 * 1024;
constexpr size_t DosStubMemoryBudget = 160 * 1024;

std::vector<uint8_t> ReadDosStub() {
  std::ifstream in(ZERITH_DOS_STUB_PATH, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct MzHeader {
  uint16_t lastPageBytes, pages, relocations, headerParagraphs, minimumExtra, maximumExtra, ss, sp,
      ip, cs;
};

MzHeader ReadMzHeader(const std::vector<uint8_t>& file) {
  const uint8_t* h = file.data();
  return {ReadLe16(h + 2),  ReadLe16(h + 4),  ReadLe16(h + 6),  ReadLe16(h + 8),  ReadLe16(h + 10),
          ReadLe16(h + 12), ReadLe16(h + 14), ReadLe16(h + 16), ReadLe16(h + 20), ReadLe16(h + 22)};
}

}  // namespace

TEST(DosStubFile, PayloadOffsetIsItsOwnSize) {
  ExpectStampedWithItsOwnSize(ReadDosStub());
}

// DOS loads exactly the file, which holds no relocations, and gives it
// exactly the memory it asks for; code and data each fit a segment.
TEST(DosStubFile, HeaderDescribesTheWholeFileAndItsMemory) {
  const std::vector<uint8_t> stub = ReadDosStub();
  ASSERT_GE(stub.size(), 32u);
  ASSERT_EQ('M', stub[0]);
  ASSERT_EQ('Z', stub[1]);
  const MzHeader h = ReadMzHeader(stub);
  const size_t lastPage = h.lastPageBytes == 0 ? 512 : h.lastPageBytes;
  EXPECT_EQ(stub.size(), (h.pages - 1) * size_t{512} + lastPage);
  EXPECT_EQ(0, h.relocations);
  EXPECT_EQ(h.minimumExtra, h.maximumExtra);
  EXPECT_EQ(0, h.cs);
  const size_t image = stub.size() - h.headerParagraphs * Paragraph;
  // The data segment starts at SS and takes a whole 64 KiB segment.
  EXPECT_LE(h.ss * Paragraph, image);
  EXPECT_LE(image, h.ss * Paragraph + 0x10000);

  EXPECT_LE(stub.size(), DosStubFileBudget);
  const size_t memory = ProgramSegmentPrefix + (image + Paragraph - 1) / Paragraph * Paragraph +
                        h.minimumExtra * Paragraph;
  EXPECT_LE(memory, DosStubMemoryBudget);
}
