// zerith-stamp FILE: writes FILE's size into its PayloadOffset stamp, so the
// stub's payload offset is its own size without anyone editing a number.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "payload/little_endian.h"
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
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + n);
  if (std::ferror(f)) {
    std::perror(argv[1]);
    std::fclose(f);
    return 1;
  }
  const int count = CountPayloadStamps(bytes.data(), bytes.size());
  if (count != 1) {
    std::fprintf(stderr, "zerith-stamp: %s: expected one stamp marker, found %d\n", argv[1], count);
    std::fclose(f);
    return 1;
  }
  const size_t at = FindPayloadStamp(bytes.data(), bytes.size());
  uint8_t value[PayloadStampValueLength];
  WriteLe32(value, static_cast<uint32_t>(bytes.size()));
  if (std::fseek(f, static_cast<long>(at), SEEK_SET) != 0 ||
      std::fwrite(value, 1, sizeof value, f) != sizeof value || std::fclose(f) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
