// What the packer takes from its host system: the directory walk, its own
// location, the terminal test, and an output file that appears only whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class EntryKind : uint8_t {
  RegularFile,
  Directory,
  SymbolicLink,
  Device,
  Socket,
  Fifo,
  Other
};

struct TreeEntry {
  std::string relative;  // components below the root, joined with '/'
  EntryKind kind;
  uint64_t size;  // regular files only
};

// Every entry below root, depth first, symbolic links not followed. False
// with *error set when a directory cannot be read.
bool WalkTree(const std::string& root, std::vector<TreeEntry>* entries, std::string* error);
// True when root is a directory.
bool IsDirectory(const std::string& path);
// The directory holding the running executable, without a trailing slash.
std::string ExecutableDirectory();
bool StandardErrorIsTerminal();

// The whole file into *bytes; false with *error set (strerror text).
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);

// An installer being written: a temporary file beside the final path that
// SIGINT and SIGTERM remove before the process ends.
struct PendingOutput {
  std::string finalPath;
  std::string tempPath;
  int descriptor = -1;
};
bool BeginOutput(const std::string& finalPath, PendingOutput* output, std::string* error);
bool WriteOutput(PendingOutput& output, const uint8_t* bytes, size_t count, std::string* error);
// Writes over bytes already written, at offset from the file's start.
bool RewriteOutput(PendingOutput& output, uint64_t offset, const uint8_t* bytes, size_t count,
                   std::string* error);
// Sets mode 0755 and renames the file to its final path.
bool FinishOutput(PendingOutput& output, std::string* error);
// Removes the temporary file; safe after a failed Begin or Finish.
void AbandonOutput(PendingOutput& output);
