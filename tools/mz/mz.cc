// zerith-mz FILE: turns the DOS stub's flat image, as cmake/dos/stub.ld
// lays it out, into an MZ executable in place. The linker leaves a layout
// record in the first 32 bytes; they become the header. There are no
// relocations: the start-up code takes its data segment from SS.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "payload/little_endian.h"

namespace {

constexpr size_t HeaderBytes = 32;
constexpr uint32_t LayoutMark = 0x5A4D0000;
constexpr uint32_t Paragraph = 16;
constexpr uint32_t Page = 512;

struct Layout {
  uint32_t codeParagraphs, imageBytes, memoryParagraphs, entry, stackTop;
};

void PutLe16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

// The header of an image of `bytes` that needs `layout.memoryParagraphs`
// in memory: DOS gives it exactly that much, no more.
void WriteHeader(uint8_t* h, const Layout& layout, size_t fileBytes) {
  const uint32_t imageParagraphs = (layout.imageBytes + Paragraph - 1) / Paragraph;
  const uint32_t extra = layout.memoryParagraphs - imageParagraphs;
  for (size_t i = 0; i < HeaderBytes; ++i) h[i] = 0;
  h[0] = 'M';
  h[1] = 'Z';
  PutLe16(h + 2, fileBytes % Page);               // bytes in the last page
  PutLe16(h + 4, (fileBytes + Page - 1) / Page);  // pages in the file
  PutLe16(h + 6, 0);                              // relocations
  PutLe16(h + 8, HeaderBytes / Paragraph);        // header paragraphs
  PutLe16(h + 10, extra);                         // minimum extra paragraphs
  PutLe16(h + 12, extra);                         // maximum extra paragraphs
  PutLe16(h + 14, layout.codeParagraphs);         // SS, relative to the image
  PutLe16(h + 16, layout.stackTop);               // SP
  PutLe16(h + 20, layout.entry);                  // IP
  PutLe16(h + 22, 0);                             // CS
  PutLe16(h + 24, HeaderBytes);                   // relocation table offset
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zerith-mz FILE\n");
    return 2;
  }
  std::FILE* f = std::fopen(argv[1], "r+b");
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + n);
  if (bytes.size() < HeaderBytes || ReadLe32(bytes.data()) != LayoutMark) {
    std::fprintf(stderr, "zerith-mz: %s: no layout record (linked with cmake/dos/stub.ld?)\n",
                 argv[1]);
    std::fclose(f);
    return 1;
  }
  const Layout layout{ReadLe32(&bytes[4]), ReadLe32(&bytes[8]), ReadLe32(&bytes[12]),
                      ReadLe32(&bytes[16]), ReadLe32(&bytes[20])};
  // The linker writes the file only as far as the last initialised byte.
  bytes.resize(HeaderBytes + layout.imageBytes, 0);
  WriteHeader(bytes.data(), layout, bytes.size());
  if (std::fseek(f, 0, SEEK_SET) != 0 ||
      std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
