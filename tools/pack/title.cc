#include "pack/title.h"

#include <cstdint>
#include <cstdio>

#include "payload/escape.h"
#include "platform/cp437.h"
#include "text/utf8.h"

bool TitleFromUtf8(const std::string& utf8, std::string* codes, std::string* error) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
  codes->clear();
  for (size_t at = 0; at < utf8.size();) {
    uint32_t c = 0;
    const int length = DecodeUtf8(bytes + at, utf8.size() - at, &c);
    char text[64];
    if (length == 0) {
      std::snprintf(text, sizeof text, "the title is not UTF-8: byte %zu is 0x%02x", at + 1,
                    bytes[at]);
      *error = text;
      return false;
    }
    const int code = Cp437FromUnicode(c);
    if (code < 0) {
      std::snprintf(text, sizeof text, "\" (U+%04X) in the title has no code page 437 character",
                    static_cast<unsigned>(c));
      *error = "\"" + utf8.substr(at, size_t(length)) + text;
      return false;
    }
    codes->push_back(static_cast<char>(code));
    at += size_t(length);
  }
  return true;
}
