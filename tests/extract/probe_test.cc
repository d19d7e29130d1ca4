#include "extract/probe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/files.h"
#include "support/temp_dir.h"
#include "text/text_helpers.h"

namespace {

ShortText DosText(const std::string& hostPath) {
  return TextOf(DosPath(hostPath).c_str());
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class ProbeTest : public TempDirTest {};

TEST_F(ProbeTest, ProbeTellsExistingMissingAndOccupiedDirectories) {
  ASSERT_TRUE(WriteWholeFile(PathOf("occupied/T%E%S%T"), "probe"));
  struct Case {
    std::string path;  // DOS path below the temp directory
    int16_t expected;
  } const cases[] = {
      {"", IoFileNotFound},
      {"\\", IoFileNotFound},
      {"\\missing", IoPathNotFound},
      {"\\missing\\below", IoPathNotFound},
      {"\\occupied", 0},
      {"\\occupied\\", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ShortText path = DosText(temp.path);
    AppendText(path, TextOf(c.path.c_str()));
    EXPECT_EQ(c.expected, ProbeDirectory(path));
    EXPECT_EQ(0, TakeIoResult());
  }
}

TEST_F(ProbeTest, ProbeTakesHostPathsAndTheBareDrive) {
  EXPECT_EQ(IoFileNotFound, ProbeDirectory(TextOf(temp.path.c_str())));
  EXPECT_EQ(IoPathNotFound, ProbeDirectory(TextOf((temp.path + "/none").c_str())));
  // "C:" probes C:\T%E%S%T at the root, which holds no such file.
  EXPECT_EQ(IoFileNotFound, ProbeDirectory(TextOf("C:\\")));
  EXPECT_EQ(0, TakeIoResult());
}

TEST_F(ProbeTest, ProbeOnAFileNamedLikeADirectoryIsNotAnExistingDirectory) {
  ASSERT_TRUE(WriteWholeFile(PathOf("plain"), "x"));
  const int16_t code = ProbeDirectory(DosText(PathOf("plain")));
  EXPECT_NE(IoFileNotFound, code);
  EXPECT_NE(0, code);
  EXPECT_EQ(0, TakeIoResult());
}

TEST_F(ProbeTest, MakeDirectoryDropsOneTrailingBackslash) {
  const char* const names[] = {"NEW", "NEW\\"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    ShortText path = DosText(temp.path + "/");
    AppendText(path, TextOf(name));
    EXPECT_EQ(0, MakeDirectory(path));
    EXPECT_TRUE(IsDirectory(PathOf("NEW")));
    EXPECT_EQ(0, TakeIoResult());
    ASSERT_EQ(0, rmdir(PathOf("NEW").c_str()));
  }
}

TEST_F(ProbeTest, MakeDirectoryFailuresAreCodesAndChangeNothing) {
  ASSERT_TRUE(WriteWholeFile(PathOf("keep/file"), "content"));
  struct Case {
    const char* name;
    uint8_t expected;
  } const cases[] = {
      {"keep", IoAccessDenied},  // exists already, as DOS reports it
      {"keep\\", IoAccessDenied},
      {"gone\\below", IoPathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShortText path = DosText(temp.path + "/");
    AppendText(path, TextOf(c.name));
    EXPECT_EQ(c.expected, MakeDirectory(path));
    EXPECT_EQ(0, TakeIoResult());
  }
  EXPECT_EQ("content", ReadWholeFile(PathOf("keep/file")));
  EXPECT_FALSE(IsDirectory(PathOf("gone")));
}

TEST(MakeDirectory, EmptyPathCreatesNothingAndLeavesNoCode) {
  SetIoResult(IoAccessDenied);
  EXPECT_NE(0, MakeDirectory(ShortText{}));
  EXPECT_EQ(0, TakeIoResult());
}

TEST_F(ProbeTest, ProbeThenCreateThenProbeAgain) {
  const ShortText path = DosText(PathOf("made"));
  EXPECT_EQ(IoPathNotFound, ProbeDirectory(path));
  EXPECT_EQ(0, MakeDirectory(path));
  EXPECT_EQ(IoFileNotFound, ProbeDirectory(path));
  EXPECT_EQ(0, TakeIoResult());
}

}  // namespace
