// What of a directory goes into an installer, under which stored names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/host.h"
#include "payload/record_extension.h"

constexpr uint64_t StoredFileLimit = uint64_t{1} << 31;  // the signed 32-bit size field

// What a record stores besides the data: the entry's kind, permission bits
// and, for a link, its target.
struct StoredAttributes {
  RecordKind kind = RecordKind::File;
  bool hasMode = false;
  uint16_t mode = 0;   // the 0777 part
  std::string target;  // components separated by backslashes
};

// One entry of the tree that becomes a record: a file, a directory or a link.
struct InputFile {
  std::string path;        // on disk
  std::string storedName;  // "\SUB\FILE.EXT": the bytes of the path below the root
  uint64_t size;           // 0 for a directory or a link
  StoredAttributes attributes;
};

struct InputList {
  std::vector<InputFile> files;      // in the record order of the stored names
  std::vector<std::string> skipped;  // one message per entry left out
  std::vector<std::string> errors;   // one message per broken limit
};

// Every regular file, directory and symbolic link below root, each with its
// permission bits (a link has none). A link is stored only when its target
// is relative and stays inside root (IsContainedLinkTarget), and is at most
// 255 bytes without a backslash or control character; other links, devices,
// sockets, fifos and the file `output` (the installer being replaced, when
// not null) are left out with a message. A stored name over
// StoredNameMaxLength bytes, a component holding a backslash or a control
// character, or a file of StoredFileLimit bytes or more is an error. False
// with *error set when the tree cannot be read.
bool CollectInputs(const std::string& root, const FileIdentity* output, InputList* list,
                   std::string* error);

// True when a comes before b in the order of an extended payload's records.
bool ComesBefore(const InputFile& a, const InputFile& b);
