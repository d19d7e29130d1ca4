#include "extract/probe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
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

TEST_F(ProbeTest, ProbeTellsExistingAndMissingDirectories) {
  struct Case {
    std::string path;  // DOS path below the temp directory
    int16_t expected;
  } const cases[] = {
      {"", IoFileNotFound},
      {"\\", IoFileNotFound},
      {"\\missing", IoPathNotFound},
      {"\\missing\\below", IoPathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ShortText path = DosText(temp.path);
    AppendText(path, TextOf(c.path.c_str()));
    EXPECT_EQ(c.expected, ProbeDirectory(path));
    EXPECT_EQ(0, TakeIoResult());
  }
}

// Whatever stands under the probe's name, the directory holding it exists:
// nothing there is opened (a FIFO would hold an open forever) or followed.
TEST_F(ProbeTest, AnythingOfTheProbesNameProvesTheDirectory) {
  // A probe that opens the FIFO waits for a writer: the alarm ends the test
  // instead of letting it hang.
  alarm(20);
  const struct {
    const char* what;
    std::function<bool(const std::string&)> make;
  } kinds[] = {
      {"a file", [](const std::string& at) { return WriteWholeFile(at, "probe"); }},
      {"a directory", [](const std::string& at) { return mkdir(at.c_str(), 0755) == 0; }},
      {"a FIFO", [](const std::string& at) { return mkfifo(at.c_str(), 0644) == 0; }},
      {"a dangling link", [](const std::string& at) { return symlink("gone", at.c_str()) == 0; }},
      {"a link to a directory",
       [](const std::string& at) { return symlink(".", at.c_str()) == 0; }},
      {"a link to a FIFO",
       [](const std::string& at) {
         return mkfifo((at + ".fifo").c_str(), 0644) == 0 &&
                symlink("T%E%S%T.fifo", at.c_str()) == 0;
       }},
  };
  int n = 0;
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.what);
    const std::string dir = PathOf("d" + std::to_string(n++));
    ASSERT_EQ(0, mkdir(dir.c_str(), 0755));
    ASSERT_TRUE(k.make(dir + "/T%E%S%T"));
    for (const char* ending : {"", "\\"}) {
      ShortText path = DosText(dir);
      AppendText(path, TextOf(ending));
      EXPECT_EQ(IoFileNotFound, ProbeDirectory(path));
      EXPECT_EQ(0, TakeIoResult());
    }
  }
  alarm(0);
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
