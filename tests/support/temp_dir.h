// Temporary directories and whole-file helpers for tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A fresh directory under /tmp, its path without a trailing slash.
struct TempDir {
  std::string path;
};

// Makes a unique directory /tmp/zerith-<tag>-XXXXXX; an empty path on failure.
TempDir MakeTempDir(const std::string& tag);
// Removes the directory and everything below it; the path becomes empty.
void RemoveTempDir(TempDir& dir);

// Fixture: `temp` exists during each test and is gone after it.
class TempDirTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // path + "/" + relative
  std::string PathOf(const std::string& relative) const;

  TempDir temp;
};

// Writes bytes as the whole file, creating missing parent directories.
bool WriteWholeFile(const std::string& path, const std::string& bytes);
// The whole file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string* bytes);
// The whole file, or an empty string when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// An absolute host path as the user types it: drive C: is the root, and
// backslashes separate the components.
std::string DosPath(const std::string& hostPath);

// Every entry below root as a path relative to it, sorted; directories end
// with "/". Symbolic links are listed, not followed.
std::vector<std::string> ListTree(const std::string& root);
// The same entries as find's -printf '%m %y %p' shows them below root, with
// " -> target" after a symbolic link: "755 d BIN", "644 f BIN/README",
// "777 l LIB/libz.so -> libz.so.1". Sorted by path.
std::vector<std::string> ListTreeWithModes(const std::string& root);
