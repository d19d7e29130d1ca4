// The product title as the installer stores it: code page 437 codes, one per
// character, taken from the UTF-8 text the user typed.
#pragma once

#include <string>

// Each character of utf8 as the code page 437 code whose glyph it is. False
// with *error naming the first character that has no such code (a control
// character has none) or the first byte that is not UTF-8.
bool TitleFromUtf8(const std::string& utf8, std::string* codes, std::string* error);
