#include "pack/escaped.h"

#include <cstdint>
#include <vector>

#include "payload/escape.h"

namespace {

std::string Escaped(const std::string& bytes, size_t (*escape)(const uint8_t*, size_t, char*)) {
  std::vector<char> out(EscapedPerByte * bytes.size() + 1);
  const size_t length =
      escape(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out.data());
  return std::string(out.data(), length);
}

}  // namespace

std::string EscapedName(const std::string& bytes) {
  return Escaped(bytes, EscapeName);
}

std::string EscapedTitle(const std::string& codes) {
  return Escaped(codes, EscapeTitle);
}
