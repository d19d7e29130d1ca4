// Which files of a directory go into an installer, under which stored names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/host.h"

constexpr uint64_t StoredFileLimit = uint64_t{1} << 31;  // the signed 32-bit size field

struct InputFile {
  std::string path;        // on disk
  std::string storedName;  // "\SUB\FILE.EXT": the bytes of the path below the root
  uint64_t size;
};

struct InputList {
  std::vector<InputFile> files;      // in byte order of storedName
  std::vector<std::string> skipped;  // one message per entry left out
  std::vector<std::string> errors;   // one message per broken limit
};

// Every regular file below root. Symbolic links, devices, sockets, fifos,
// empty directories and the file `output` (the installer being replaced, when
// not null) are left out with a message; a stored name over
// RecordNameMaxLength bytes, a component holding a backslash or a control
// character, or a file of StoredFileLimit bytes or more is an error. False
// with *error set when the tree cannot be read.
bool CollectInputs(const std::string& root, const FileIdentity* output, InputList* list,
                   std::string* error);
