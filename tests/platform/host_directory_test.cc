// Directories named by host paths, as --target gives them.
#include "platform/host_directory.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/temp_dir.h"

namespace {

class HostDirectoryTest : public TempDirTest {};

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The directory and the symlink to it exist beforehand, so "link/via" must go through the link and
// appear as there/via. Repeated and trailing slashes count as one separator, while a backslash and
// a colon are ordinary name characters: "back\slash:c" is one directory.
TEST_F(HostDirectoryTest, MakesEveryMissingDirectoryFromTheTop) {
  ASSERT_EQ(0, mkdir(PathOf("there").c_str(), 0755));
  ASSERT_EQ(0, symlink("there", PathOf("link").c_str()));
  const struct {
    const char* given;
    const char* made;
  } cases[] = {
      {"a/b/c", "a/b/c"},    {"there", "there"},        {"there/new/", "there/new"},
      {"d//e///f", "d/e/f"}, {"link/via", "there/via"}, {"back\\slash:c", "back\\slash:c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    size_t failed = 99;
    EXPECT_EQ(0, MakeHostDirectories(PathOf(c.given).c_str(), &failed));
    EXPECT_TRUE(IsDirectory(PathOf(c.made)));
  }
}

TEST_F(HostDirectoryTest, SaysWhichPartCouldNotBeMade) {
  ASSERT_TRUE(WriteWholeFile(PathOf("file"), "x"));
  // A dangling link has no directory behind it, yet its name is taken, so mkdir cannot make one
  // there; ENOTDIR is expected, as for a plain file.
  ASSERT_EQ(0, symlink("nowhere", PathOf("dangling").c_str()));
  const struct {
    const char* given;
    const char* failedAt;
    int error;
  } cases[] = {
      {"file", "file", ENOTDIR},
      {"file/below", "file", ENOTDIR},
      {"dangling/below", "dangling", ENOTDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    const std::string path = PathOf(c.given);
    size_t failed = 0;
    EXPECT_EQ(c.error, MakeHostDirectories(path.c_str(), &failed));
    // The failed value is a length into the whole path: for "file/below" it ends right after
    // "file", before the slash.
    EXPECT_EQ(PathOf(c.failedAt), path.substr(0, failed));
  }
  size_t failed = 0;
  EXPECT_EQ(ENAMETOOLONG, MakeHostDirectories(std::string(5000, 'n').c_str(), &failed));
  EXPECT_STREQ("Not a directory", HostErrorText(ENOTDIR));
}

TEST_F(HostDirectoryTest, EntersADirectoryItCanWriteTo) {
  char before[4096];
  ASSERT_NE(nullptr, getcwd(before, sizeof before));
  ASSERT_EQ(0, mkdir(PathOf("in").c_str(), 0755));
  EXPECT_EQ(ENOENT, EnterHostDirectory(PathOf("missing").c_str()));
  EXPECT_EQ(0, EnterHostDirectory(PathOf("in").c_str()));
  char now[4096];
  ASSERT_NE(nullptr, getcwd(now, sizeof now));
  // getcwd gives a path free of symlinks, so this match needs a temp path without any.
  EXPECT_EQ(PathOf("in"), now);
  // The working directory belongs to the whole process, so later tests would otherwise start
  // inside "in".
  ASSERT_EQ(0, chdir(before));
}

}  // namespace
