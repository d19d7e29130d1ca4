// The packer's printable forms of names, paths and titles (payload/escape.h):
// every message and listing goes through these, never raw bytes.
#pragma once

#include <string>

// A file name, a path or a message holding them.
std::string EscapedName(const std::string& bytes);
// A title of code page 437 codes.
std::string EscapedTitle(const std::string& codes);
