// zerith-stamp FILE: writes FILE's size into its PayloadOffset stamp, so the
// stub's payload offset is its own size without anyone editing a number.
#include <cstdio>
#include <cstring>
#include <vector>

#include "payload/payload_stamp.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zerith-stamp FILE\n");
    return 2;
  }
  std::FILE* f = std::fopen(argv[1], "r+b");
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<unsigned char> bytes;
  unsigned char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + n);
  long found = -1;
  int count = 0;
  for (size_t i = 0; i + PayloadStampMarkerLength + 4 <= bytes.size(); ++i) {
    if (std::memcmp(&bytes[i], PayloadStampMarker, PayloadStampMarkerLength) == 0) {
      found = static_cast<long>(i);
      ++count;
    }
  }
  if (count != 1) {
    std::fprintf(stderr, "zerith-stamp: %s: expected one stamp marker, found %d\n", argv[1], count);
    std::fclose(f);
    return 1;
  }
  const unsigned long size = bytes.size();
  const unsigned char value[4] = {
      static_cast<unsigned char>(size), static_cast<unsigned char>(size >> 8),
      static_cast<unsigned char>(size >> 16), static_cast<unsigned char>(size >> 24)};
  if (std::fseek(f, found + PayloadStampMarkerLength, SEEK_SET) != 0 ||
      std::fwrite(value, 1, 4, f) != 4 || std::fclose(f) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
