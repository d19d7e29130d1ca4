// UTF-8 read one character at a time, taking only the well-formed forms.
#pragma once

#include <cstddef>
#include <cstdint>

// The length (1 to 4) of the well-formed UTF-8 character the bytes start
// with, its value in *codePoint; 0 for anything else (a stray or missing
// continuation byte, an overlong form, a surrogate, a value past U+10FFFF, a
// character cut short by the end of the bytes).
int DecodeUtf8(const uint8_t* bytes, size_t count, uint32_t* codePoint);
// True when the bytes are the start of a well-formed character that needs
// more bytes than count: what a reader of a stream waits for.
bool StartsUtf8(const uint8_t* bytes, size_t count);
// True when the bytes are well-formed UTF-8 from start to end.
bool IsUtf8(const uint8_t* bytes, size_t count);
