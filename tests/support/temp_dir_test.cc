// Temporary directories and the whole-file helpers.
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

class TempDirFixture : public TempDirTest {};

TEST_F(TempDirFixture, WritesReadsAndListsFiles) {
  // The explicit length keeps the constructor from stopping at the zero byte, so all 6 bytes go in
  // and a C-string copy or newline conversion on the way would show.
  std::string binary("a\0b\xff\r\n", 6);
  ASSERT_TRUE(WriteWholeFile(PathOf("DIR/SUB/FILE.BIN"), binary));
  ASSERT_TRUE(WriteWholeFile(PathOf("top.txt"), "text"));
  ASSERT_TRUE(WriteWholeFile(PathOf("empty"), ""));
  EXPECT_EQ(binary, ReadWholeFile(PathOf("DIR/SUB/FILE.BIN")));
  std::string bytes = "untouched";
  EXPECT_TRUE(ReadWholeFile(PathOf("empty"), &bytes));
  EXPECT_EQ("", bytes);
  EXPECT_FALSE(ReadWholeFile(PathOf("missing"), &bytes));
  // Bytewise order puts upper-case names first; a directory ends in a slash and precedes its
  // contents.
  std::vector<std::string> expected = {"DIR/", "DIR/SUB/", "DIR/SUB/FILE.BIN", "empty", "top.txt"};
  EXPECT_EQ(expected, ListTree(temp.path));
}

TEST(TempDir, RemovesEverythingEvenReadOnlyDirectories) {
  TempDir first = MakeTempDir("remove");
  TempDir second = MakeTempDir("remove");
  ASSERT_FALSE(first.path.empty());
  EXPECT_NE(first.path, second.path);
  // RemoveTempDir empties path, so the check at the end needs this copy.
  std::string kept = first.path;
  ASSERT_TRUE(WriteWholeFile(kept + "/locked/inner/file", "x"));
  // Mode 0500 takes away write permission, without which an ordinary user cannot unlink the
  // entries inside.
  ASSERT_EQ(0, chmod((kept + "/locked").c_str(), 0500));
  RemoveTempDir(first);
  RemoveTempDir(second);
  EXPECT_TRUE(first.path.empty());
  EXPECT_NE(0, access(kept.c_str(), F_OK));
}

}  // namespace
