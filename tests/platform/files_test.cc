#include "platform/files.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

ShortText DosText(const std::string& hostPath) {
  return TextOf(DosPath(hostPath).c_str());
}

// Runs body in a forked child; its result comes back as the exit code.
int InChild(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

class FilesTest : public TempDirTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TempDirTest::SetUp());
    TakeIoResult();
    ASSERT_TRUE(WriteWholeFile(PathOf("file.txt"), "0123456789abcdefghij"));
    ASSERT_EQ(0, mkdir(PathOf("dir").c_str(), 0777));
  }
  void TearDown() override {
    CloseIfOpen();
    TempDirTest::TearDown();
  }
  void CloseIfOpen() {
    if (file.handle >= 0) CloseFile(file);
    TakeIoResult();
  }
  ShortText Dos(const std::string& relative) { return DosText(PathOf(relative)); }

  DosFile file;
};

TEST_F(FilesTest, OpenErrorsGiveTheCodesTheProbeRelieson) {
  const struct {
    const char* relative;
    uint16_t code;
  } cases[] = {
      {"file.txt", 0},
      {"missing.txt", IoFileNotFound},
      {"dir\\T%E%S%T", IoFileNotFound},
      {"nodir\\T%E%S%T", IoPathNotFound},
      {"nodir\\deeper\\x", IoPathNotFound},
      {"file.txt\\T%E%S%T", IoPathNotFound},
      {"dir", IoAccessDenied},
      {"dir\\", IoAccessDenied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    OpenExisting(file, Dos(c.relative), 128);
    EXPECT_EQ(c.code, TakeIoResult());
    EXPECT_EQ(c.code == 0, file.handle >= 0);
    CloseIfOpen();
  }
}

TEST_F(FilesTest, OtherDrivesGivePathNotFound) {
  OpenExisting(file, TextOf("D:\\ANY"), 1);
  EXPECT_EQ(IoPathNotFound, TakeIoResult());
  CreateDir(TextOf("A:\\NEW"));
  EXPECT_EQ(IoPathNotFound, TakeIoResult());
}

TEST_F(FilesTest, CreateDirCodes) {
  const struct {
    const char* relative;
    uint16_t code;
  } cases[] = {
      {"new", 0},
      {"new", IoAccessDenied},  // now it exists
      {"dir", IoAccessDenied},
      {"file.txt", IoAccessDenied},
      {"nodir\\new", IoPathNotFound},
      {"file.txt\\new", IoPathNotFound},
      {"new\\sub", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    CreateDir(Dos(c.relative));
    EXPECT_EQ(c.code, TakeIoResult());
  }
  struct stat st;
  EXPECT_EQ(0, stat(PathOf("new/sub").c_str(), &st));
}

TEST_F(FilesTest, CreateEmptyFileCodes) {
  const struct {
    const char* relative;
    uint16_t code;
  } cases[] = {
      {"out.bin", 0},
      {"file.txt", 0},  // emptied
      {"dir", IoAccessDenied},
      {"nodir\\out.bin", IoPathNotFound},
      {"file.txt\\out.bin", IoPathNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    CreateEmptyFile(file, Dos(c.relative), 1);
    EXPECT_EQ(c.code, TakeIoResult());
    CloseIfOpen();
  }
  EXPECT_EQ("", ReadWholeFile(PathOf("file.txt")));
}

TEST_F(FilesTest, BlocksCountWholeRecords) {
  OpenExisting(file, Dos("file.txt"), 6);
  uint8_t buffer[64] = {};
  EXPECT_EQ(2, ReadBlock(file, buffer, 2));
  EXPECT_EQ("0123456789ab", std::string(reinterpret_cast<char*>(buffer), 12));
  EXPECT_FALSE(AtEndOfFile(file));
  // 8 bytes remain: one whole record, the partial one is read but not counted.
  EXPECT_EQ(1, ReadBlock(file, buffer, 5));
  EXPECT_TRUE(AtEndOfFile(file));
  EXPECT_EQ(0, ReadBlock(file, buffer, 1));
  SeekRecord(file, 3);
  EXPECT_EQ(0, ReadBlock(file, buffer, 1));
  SeekRecord(file, 1);
  EXPECT_EQ(1, ReadBlock(file, buffer, 1));
  EXPECT_EQ("6789ab", std::string(reinterpret_cast<char*>(buffer), 6));
  EXPECT_EQ(0, TakeIoResult());
}

TEST_F(FilesTest, WrittenBlocksReadBack) {
  CreateEmptyFile(file, Dos("dir\\out.bin"), 1);
  std::string data(40000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31);
  EXPECT_EQ(40000, WriteBlock(file, data.data(), 40000));
  CloseFile(file);
  EXPECT_EQ(0, TakeIoResult());
  EXPECT_EQ(data, ReadWholeFile(PathOf("dir/out.bin")));
}

TEST_F(FilesTest, OpenExistingIsReadOnly) {
  OpenExisting(file, Dos("file.txt"), 1);
  EXPECT_EQ(0, WriteBlock(file, "x", 1));
  EXPECT_EQ(IoFileNotOpen, TakeIoResult());  // EBADF: not open for writing
  EXPECT_EQ(EBADF, LastHostError());
}

TEST_F(FilesTest, OperationsOnAFileNotOpenGive103) {
  const std::function<void(DosFile&)> operations[] = {
      [](DosFile& f) { SeekRecord(f, 0); },
      [](DosFile& f) {
        uint8_t b;
        EXPECT_EQ(0, ReadBlock(f, &b, 1));
      },
      [](DosFile& f) { EXPECT_EQ(0, WriteBlock(f, "x", 1)); },
      [](DosFile& f) { EXPECT_TRUE(AtEndOfFile(f)); },
      [](DosFile& f) { CloseFile(f); },
  };
  int index = 0;
  for (const auto& operation : operations) {
    SCOPED_TRACE(index++);
    DosFile closed;
    operation(closed);
    EXPECT_EQ(IoFileNotOpen, TakeIoResult());
  }
  OpenExisting(file, Dos("file.txt"), 1);
  CloseFile(file);
  CloseFile(file);
  EXPECT_EQ(IoFileNotOpen, TakeIoResult());
}

TEST_F(FilesTest, FullDiskIsAShortCountWithNoCodePending) {
  std::string path = PathOf("big.bin");
  int result = InChild([&]() -> int {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{250, 250};
    setrlimit(RLIMIT_FSIZE, &limit);
    DosFile out;
    CreateEmptyFile(out, DosText(path), 10);
    char data[1000] = {};
    uint16_t written = WriteBlock(out, data, 100);
    uint16_t code = TakeIoResult();
    if (code != 0) return 100 + code % 100;
    if (LastHostError() != EFBIG) return 99;
    return written;
  });
  EXPECT_EQ(25, result);
}

TEST_F(FilesTest, TooManyOpenFilesGives4) {
  ShortText path = Dos("file.txt");
  int result = InChild([&]() -> int {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = 16;
    setrlimit(RLIMIT_NOFILE, &limit);
    for (int i = 0; i < 20; ++i) {
      DosFile f;
      OpenExisting(f, path, 1);
      uint16_t code = TakeIoResult();
      if (code != 0) return static_cast<int>(code);
    }
    return 0;
  });
  EXPECT_EQ(IoTooManyOpenFiles, result);
}

TEST_F(FilesTest, ReadOnlyFileSystemGives150) {
  std::string mountPoint = PathOf("ro");
  ASSERT_EQ(0, mkdir(mountPoint.c_str(), 0777));
  int result = InChild([&]() -> int {
    if (unshare(CLONE_NEWNS) != 0) return 77;
    mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    if (mount("tmpfs", mountPoint.c_str(), "tmpfs", MS_RDONLY, nullptr) != 0) return 77;
    CreateDir(DosText(mountPoint + "/new"));
    uint16_t dirCode = TakeIoResult();
    DosFile f;
    CreateEmptyFile(f, DosText(mountPoint + "/new.bin"), 1);
    uint16_t fileCode = TakeIoResult();
    return dirCode == fileCode ? dirCode - 100 : 1;
  });
  if (result == 77) GTEST_SKIP() << "no mount namespace for a read-only file system";
  EXPECT_EQ(IoWriteProtected - 100, result);
}

TEST_F(FilesTest, LongPathsReachTheirFiles) {
  // Past the 79 and 127 characters the old file layer kept.
  std::string relative;
  for (int i = 0; i < 8; ++i) {
    relative += (i ? "\\" : "") + std::string(20, static_cast<char>('a' + i));
    CreateDir(Dos(relative));
    ASSERT_EQ(0, TakeIoResult()) << relative;
  }
  ShortText path = Dos(relative + "\\final.txt");
  ASSERT_LT(127, path.length);
  CreateEmptyFile(file, path, 1);
  EXPECT_EQ(1, WriteBlock(file, "z", 1));
  CloseFile(file);
  EXPECT_EQ(0, TakeIoResult());
  std::string host = relative + "/final.txt";
  for (char& c : host) {
    if (c == '\\') c = '/';
  }
  EXPECT_EQ("z", ReadWholeFile(PathOf(host)));
}

TEST_F(FilesTest, AStagedFileTakesItsNameOnlyWhenCommitted) {
  CreateStagedFile(file, Dos("dir/new.txt"), 1);
  ASSERT_EQ(0, TakeIoResult());
  EXPECT_EQ(4, WriteBlock(file, "data", 4));
  // Until then only the temporary name in the same directory exists.
  const std::vector<std::string> during = ListTree(PathOf("dir"));
  ASSERT_EQ(1u, during.size());
  EXPECT_EQ(0u, during[0].rfind(StagedNamePrefix, 0)) << during[0];
  CommitStagedFile(file);
  EXPECT_EQ(0, TakeIoResult());
  EXPECT_EQ(-1, file.handle);
  EXPECT_EQ((std::vector<std::string>{"new.txt"}), ListTree(PathOf("dir")));
  EXPECT_EQ("data", ReadWholeFile(PathOf("dir/new.txt")));

  // Discarded, or left behind by a stop: the old file stays as it was.
  CreateStagedFile(file, Dos("dir/new.txt"), 1);
  WriteBlock(file, "other", 5);
  DiscardStagedFile(file);
  CreateStagedFile(file, Dos("dir/new.txt"), 1);
  RemoveStagedTemporary();
  CloseIfOpen();
  EXPECT_EQ((std::vector<std::string>{"new.txt"}), ListTree(PathOf("dir")));
  EXPECT_EQ("data", ReadWholeFile(PathOf("dir/new.txt")));
}

TEST_F(FilesTest, StagedFileCodes) {
  const struct {
    const char* relative;
    uint16_t code;
  } cases[] = {
      {"dir", IoAccessDenied},  // a directory cannot be replaced by a file
      {"dir/", IoAccessDenied},
      {"missing/new.txt", IoPathNotFound},
      {"file.txt/new.txt", IoPathNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    CreateStagedFile(file, Dos(c.relative), 1);
    EXPECT_EQ(c.code, TakeIoResult());
    EXPECT_EQ(-1, file.handle);
  }
  EXPECT_EQ((std::vector<std::string>{"dir/", "file.txt"}), ListTree(temp.path));
}

TEST(ProgramPath, OpensTheRunningExecutable) {
  DosFile self;
  OpenExisting(self, ProgramPath(), 1);
  ASSERT_EQ(0, TakeIoResult());
  char magic[4];
  EXPECT_EQ(4, ReadBlock(self, magic, 4));
  EXPECT_EQ(
      "\x7f"
      "ELF",
      std::string(magic, 4));
  CloseFile(self);
  EXPECT_EQ(0, TakeIoResult());
}

TEST(StopOnIoError, NothingPendingIsNoStop) {
  TakeIoResult();
  StopOnIoError();
  SetIoResult(5);
  EXPECT_EQ(5, TakeIoResult());
  EXPECT_EQ(0, TakeIoResult());
}

}  // namespace
