// The free space of a destination that is not there yet is that of the
// nearest directory above it that is.
#include "platform/free_space.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include "support/temp_dir.h"

namespace {

class FreeSpaceTest : public TempDirTest {};

TEST_F(FreeSpaceTest, AMissingPathIsAskedAtItsNearestExistingDirectory) {
  struct statvfs status;
  ASSERT_EQ(0, statvfs(temp.path.c_str(), &status));
  for (const std::string& path : {temp.path, PathOf("new"), PathOf("new/deeper/still/")}) {
    SCOPED_TRACE(path);
    FreeSpace space;
    ASSERT_TRUE(FreeSpaceAt(path.c_str(), false, &space));
    EXPECT_EQ(status.f_frsize, space.blockSize);
    // Other programs write meanwhile: the same file system, not the same byte.
    const uint64_t free = uint64_t{status.f_bavail} * status.f_frsize;
    EXPECT_NEAR(static_cast<double>(free), static_cast<double>(space.bytes), 64.0 * (1 << 20));
  }
  FreeSpace none;
  EXPECT_FALSE(FreeSpaceAt("", false, &none));
}

}  // namespace
