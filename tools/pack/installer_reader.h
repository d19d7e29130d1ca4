// --list and --verify: reading an installer back.
#pragma once

#include <cstdio>
#include <string>

// Prints the title, then one line per record: kind, permission bits, name,
// size, stored bytes, CRC and a link's target. Returns false with *error set
// on a malformed payload.
bool ListInstaller(const std::string& path, std::FILE* out, std::string* error);
// Checks the seal as the stub does at start-up, then decodes every chunk with
// the stub's decoder and checks every record's CRC and size, and what the
// stub checks of extended records: their extension area, link targets, no
// data in a directory or link, and the record order after a link; prints the
// seal's line and one line per record. False with *error naming the first
// record's fault, else the seal's (all records are still checked).
bool VerifyInstaller(const std::string& path, std::FILE* out, std::string* error);
