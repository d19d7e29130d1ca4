// What the packer takes from its host system: the directory walk, its own
// location, the terminal test, reading input files, and an output file that
// appears only whole.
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

// Which file a name stands for: equal for two names of one file.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
};
inline bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}

struct TreeEntry {
  std::string relative;  // components below the root, joined with '/'
  EntryKind kind;
  uint64_t size;  // regular files only
  FileIdentity identity;
  uint16_t permissions;    // the 0777 part of the mode
  std::string linkTarget;  // symbolic links only, as the link holds it
};

// Every entry below root, depth first, symbolic links not followed but read.
// False with *error set when a directory or a link cannot be read.
bool WalkTree(const std::string& root, std::vector<TreeEntry>* entries, std::string* error);
// True when path is a directory; otherwise false with *error set (strerror
// text, "Not a directory" for anything else).
bool CheckDirectory(const std::string& path, std::string* error);
// The file the name stands for, the name itself when it is a symbolic link;
// false when there is none.
bool IdentifyFile(const std::string& path, FileIdentity* identity);
// The absolute path with every symbolic link, "." and ".." resolved; false
// with *error set.
bool ResolvePath(const std::string& path, std::string* resolved, std::string* error);
// The directory holding the running executable, without a trailing slash.
std::string ExecutableDirectory();
bool StandardErrorIsTerminal();

// The whole file into *bytes; false with *error set (strerror text).
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);

// A file read from start to end in pieces.
struct InputReader {
  int descriptor = -1;
};
bool OpenInput(const std::string& path, InputReader* reader, std::string* error);
// Reads count bytes, fewer only at the end of the file; *got says how many.
bool ReadInput(InputReader& reader, uint8_t* bytes, size_t count, size_t* got, std::string* error);
// The file's size in bytes; false with *error set.
bool InputSize(const InputReader& reader, uint64_t* size, std::string* error);
void CloseInput(InputReader& reader);

// An installer being written: a temporary file beside the final path that
// SIGINT, SIGTERM and SIGHUP remove before the process ends.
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
