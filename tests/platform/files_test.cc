#include "platform/files.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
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
  // Reads, seeks, skips and end tests of file, which holds data.
  void ReadAsTheBytesSay(const std::string& data);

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

// The installer's own file is read through the buffer of the file layer:
// every read, seek and end test must give what the bytes and the position
// say, wherever the buffer's edges fall. A read end (a signed installer's
// payload end) makes the file end there for reads, end tests and the size,
// through the buffer or without it, wherever the position goes.
TEST_F(FilesTest, ReadsThroughTheBufferGiveTheFileAsItIs) {
  std::string data(3 * ReadAheadSize + 123, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
  ASSERT_TRUE(WriteWholeFile(PathOf("big.bin"), data));
  const struct {
    const char* what;
    bool buffered;
    uint64_t readEnd;
  } cases[] = {
      {"the whole file through the buffer", true, WholeFile},
      {"a read end through the buffer", true, 2 * ReadAheadSize + 77},
      {"a read end without the buffer", false, ReadAheadSize + 5},
      {"a read end past the file's end", true, data.size() + 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A file opened first keeps the buffer to itself.
    DosFile first;
    if (!c.buffered) OpenExisting(first, Dos("file.txt"), 1);
    OpenExisting(file, Dos("big.bin"), 1);
    ASSERT_EQ(0, TakeIoResult());
    file.readEnd = c.readEnd;
    ASSERT_NO_FATAL_FAILURE(
        ReadAsTheBytesSay(data.substr(0, std::min<uint64_t>(data.size(), c.readEnd))));
    CloseFile(file);
    if (!c.buffered) CloseFile(first);
    ASSERT_EQ(0, TakeIoResult());
  }
}

void FilesTest::ReadAsTheBytesSay(const std::string& data) {
  std::vector<uint8_t> buffer(65535);
  size_t position = 0;
  auto read = [&](uint16_t count) {
    const size_t expected =
        position >= data.size() ? 0 : std::min<size_t>(count, data.size() - position);
    const uint16_t got = ReadBlock(file, buffer.data(), count);
    ASSERT_EQ(expected, got);
    ASSERT_EQ(data.substr(std::min(position, data.size()), expected),
              std::string(buffer.begin(), buffer.begin() + got));
    position += got;
  };
  auto seek = [&](uint32_t to) {
    SeekRecord(file, static_cast<int32_t>(to));
    position = to;
  };
  // What the payload walk does to pass over an extension area or a chunk.
  auto skip = [&](uint32_t count) {
    SkipRecords(file, count);
    position += count;
  };
  auto check = [&] {
    ASSERT_EQ(position >= data.size(), AtEndOfFile(file));
    ASSERT_EQ(data.size(), FileSize(file));
    ASSERT_EQ(0, TakeIoResult());
  };

  const uint32_t size = static_cast<uint32_t>(data.size());
  const struct {
    const char* what;
    std::function<void()> step;
  } steps[] = {
      {"a header", [&] { read(61); }},
      {"a chunk length", [&] { read(2); }},
      {"up to one byte before the buffer's edge", [&] { read(ReadAheadSize - 64); }},
      {"across the edge", [&] { read(2); }},
      {"a read as large as the buffer", [&] { read(ReadAheadSize); }},
      {"then a small one", [&] { read(3); }},
      {"a seek back out of the buffer", [&] { seek(10); }},
      {"a read after it", [&] { read(5); }},
      {"a seek back inside the buffer", [&] { seek(12); }},
      {"a chunk", [&] { read(16384); }},
      {"a seek forward inside the buffer", [&] { seek(16400); }},
      {"a seek to the buffer's end", [&] { seek(ReadAheadSize + 15); }},
      {"a read there", [&] { read(1); }},
      {"a skip inside the buffer", [&] { skip(100); }},
      {"a read after it", [&] { read(7); }},
      {"a skip past the buffer's end", [&] { skip(ReadAheadSize + 50); }},
      {"a read there", [&] { read(9); }},
      {"a seek to three bytes before the end", [&] { seek(size - 3); }},
      {"a read past the end gives the three", [&] { read(10); }},
      {"a read at the end gives none", [&] { read(1); }},
      {"a seek past the end", [&] { seek(size + 100); }},
      {"a read there gives none", [&] { read(1); }},
      {"back to the start", [&] { seek(0); }},
      {"the largest read", [&] { read(65535); }},
      {"and the rest", [&] { read(65535); }},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    ASSERT_NO_FATAL_FAILURE(s.step());
    ASSERT_NO_FATAL_FAILURE(check());
  }
  // Any mix of them, on a fixed seed.
  uint32_t seed = 12345;
  auto next = [&](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  for (int i = 0; i < 3000; ++i) {
    SCOPED_TRACE(i);
    const uint32_t choice = next(9);
    if (choice == 0) {
      seek(next(size + 10));
    } else if (choice == 8) {
      if (position < size) skip(next(size - static_cast<uint32_t>(position) + 1));
    } else {
      read(static_cast<uint16_t>(choice < 6 ? next(80) : next(40000)));
    }
    ASSERT_NO_FATAL_FAILURE(check());
  }
}

TEST_F(FilesTest, TheReadBufferServesOnlyItsOwnFile) {
  uint8_t buffer[64];
  auto text = [&](uint16_t count) { return std::string(reinterpret_cast<char*>(buffer), count); };
  ASSERT_TRUE(WriteWholeFile(PathOf("other.txt"), "ABCDEFGH"));
  ASSERT_TRUE(WriteWholeFile(PathOf("third.txt"), "third"));
  // Shorter than the buffer: the first read takes in all of it.
  OpenExisting(file, Dos("file.txt"), 1);
  EXPECT_EQ(4, ReadBlock(file, buffer, 4));
  EXPECT_EQ("0123", text(4));
  EXPECT_FALSE(AtEndOfFile(file));
  // A second file open at the same time reads on its own.
  DosFile other;
  OpenExisting(other, Dos("other.txt"), 1);
  EXPECT_EQ(3, ReadBlock(other, buffer, 3));
  EXPECT_EQ("ABC", text(3));
  EXPECT_EQ(16, ReadBlock(file, buffer, 64));
  EXPECT_EQ("456789abcdefghij", text(16));
  EXPECT_TRUE(AtEndOfFile(file));
  EXPECT_FALSE(AtEndOfFile(other));
  EXPECT_EQ(5, ReadBlock(other, buffer, 64));
  EXPECT_EQ("DEFGH", text(5));
  // Opened again without a close, and closed: the next file, which may get
  // the same descriptor number, reads its own bytes.
  OpenExisting(file, Dos("other.txt"), 1);
  EXPECT_EQ(2, ReadBlock(file, buffer, 2));
  EXPECT_EQ("AB", text(2));
  CloseFile(other);
  CloseFile(file);
  OpenExisting(file, Dos("third.txt"), 1);
  EXPECT_EQ(5, ReadBlock(file, buffer, 64));
  EXPECT_EQ("third", text(5));
  EXPECT_TRUE(AtEndOfFile(file));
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

// Where nothing stands at the name, the file is made there at once, and
// every ending before its commit removes it. Where a file stands there, the
// new one has no name (or only a temporary one) until its commit, and a
// discarded one leaves the old file as it was.
TEST_F(FilesTest, AStagedFileReplacesTheOldOneOnlyWhenCommitted) {
  CreateStagedFile(file, Dos("dir/new.txt"), 1);
  ASSERT_EQ(0, TakeIoResult());
  EXPECT_EQ(4, WriteBlock(file, "part", 4));
  EXPECT_EQ((std::vector<std::string>{"new.txt"}), ListTree(PathOf("dir")));
  DiscardStagedFile(file);
  EXPECT_EQ(std::vector<std::string>{}, ListTree(PathOf("dir")));
  CreateStagedFile(file, Dos("dir/new.txt"), 1);
  RemoveStagedFile();
  CloseIfOpen();
  EXPECT_EQ(std::vector<std::string>{}, ListTree(PathOf("dir")));

  CreateStagedFile(file, Dos("dir/new.txt"), 1);
  EXPECT_EQ(4, WriteBlock(file, "data", 4));
  CommitStagedFile(file);
  EXPECT_EQ(0, TakeIoResult());
  EXPECT_EQ(-1, file.handle);
  EXPECT_EQ("data", ReadWholeFile(PathOf("dir/new.txt")));

  CreateStagedFile(file, Dos("dir/new.txt"), 1);
  ASSERT_EQ(0, TakeIoResult());
  EXPECT_EQ(5, WriteBlock(file, "other", 5));
  const std::vector<std::string> during = ListTree(PathOf("dir"));
  ASSERT_LE(1u, during.size());
  ASSERT_GE(2u, during.size());
  for (const std::string& name : during) {
    if (name != "new.txt") {
      EXPECT_EQ(0u, name.rfind(StagedNamePrefix, 0)) << name;
    }
  }
  EXPECT_EQ("data", ReadWholeFile(PathOf("dir/new.txt")));
  DiscardStagedFile(file);
  CreateStagedFile(file, Dos("dir/new.txt"), 1);
  RemoveStagedFile();
  CloseIfOpen();
  EXPECT_EQ((std::vector<std::string>{"new.txt"}), ListTree(PathOf("dir")));
  EXPECT_EQ("data", ReadWholeFile(PathOf("dir/new.txt")));

  CreateStagedFile(file, Dos("dir/new.txt"), 1);
  EXPECT_EQ(3, WriteBlock(file, "new", 3));
  CommitStagedFile(file);
  EXPECT_EQ(0, TakeIoResult());
  EXPECT_EQ((std::vector<std::string>{"new.txt"}), ListTree(PathOf("dir")));
  EXPECT_EQ("new", ReadWholeFile(PathOf("dir/new.txt")));
}

// From here on, system call `nr` fails with `error` when its argument
// `argument` has any of `bits` set: what an older kernel or another file
// system would answer. False when the filter cannot be had.
bool RefuseSystemCall(int nr, int argument, uint32_t bits, int error) {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(nr), 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
               static_cast<uint32_t>(offsetof(seccomp_data, args) + 8 * argument)),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, bits, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<uint32_t>(error)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{sizeof filter / sizeof filter[0], filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// The staged file over one that is there, where the host gives less: no
// unnamed files (O_TMPFILE fails, as on NFS or vfat), where it is written
// under a temporary name and renamed at the commit; no link of a descriptor
// without a privilege (before Linux 6.10), where it is linked through /proc.
// Either way it replaces the old file only at the commit, and a discarded
// one leaves the old file.
TEST_F(FilesTest, StagedFilesWhereTheHostGivesLess) {
  const struct {
    const char* what;
    int nr, argument;
    uint32_t bits;
    int error;
    size_t namesDuring;
  } cases[] = {
      {"no unnamed files", __NR_openat, 2, O_TMPFILE & ~O_DIRECTORY, EOPNOTSUPP, 1},
      {"no link by descriptor", __NR_linkat, 4, AT_EMPTY_PATH, ENOENT, 0},
  };
  const std::string dir = PathOf("dir");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteWholeFile(dir + "/old.txt", "old"));
    const int result = InChild([&]() -> int {
      if (!RefuseSystemCall(c.nr, c.argument, c.bits, c.error)) return 77;
      DosFile f;
      CreateStagedFile(f, DosText(dir + "/old.txt"), 1);
      if (TakeIoResult() != 0 || WriteBlock(f, "new", 3) != 3) return 1;
      const std::vector<std::string> during = ListTree(dir);
      if (during.size() != c.namesDuring + 1) return 2;
      for (const std::string& name : during) {
        if (name != "old.txt" && name.rfind(StagedNamePrefix, 0) != 0) return 3;
      }
      if (ReadWholeFile(dir + "/old.txt") != "old") return 4;
      CommitStagedFile(f);
      if (TakeIoResult() != 0) return 5;
      CreateStagedFile(f, DosText(dir + "/old.txt"), 1);
      WriteBlock(f, "other", 5);
      DiscardStagedFile(f);
      CreateStagedFile(f, DosText(dir + "/old.txt"), 1);
      RemoveStagedFile();
      return 0;
    });
    if (result == 77) GTEST_SKIP() << "no seccomp filter";
    EXPECT_EQ(0, result);
    EXPECT_EQ((std::vector<std::string>{"old.txt"}), ListTree(dir));
    EXPECT_EQ("new", ReadWholeFile(dir + "/old.txt"));
    ASSERT_EQ(0, unlink((dir + "/old.txt").c_str()));
  }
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

namespace {

TEST(StagedName, OnlyTheNamesFormatStagedSuffixMakesAreReadBack) {
  char made[StagedSuffixMax + 1];
  made[FormatStagedSuffix(4294967295u, 17, made)] = '\0';
  uint32_t process = 0;
  EXPECT_TRUE(ParseStagedName(made, &process));
  EXPECT_EQ(4294967295u, process);
  const char* const others[] = {
      ".zerith-12-",   ".zerith--3",     ".zerith-012-3", ".zerith-12-03",
      ".zerith-12-3x", "x.zerith-12-3",  ".zerith-12",    ".zerith-4294967296-1",
      ".Zerith-12-3",  ".zerith-12-3-4", ".zerith-0-1",   "",
  };
  for (const char* name : others) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(ParseStagedName(name, &process));
  }
}

// A process number that no process has now: a child's, once it is reaped.
uint32_t EndedProcess() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return static_cast<uint32_t>(pid);
}

std::string StagedName(uint32_t process, uint32_t count) {
  char name[StagedSuffixMax];
  return std::string(name, FormatStagedSuffix(process, count, name));
}

// Only regular files of an exact staged name whose process has ended go;
// nothing is followed, and a running process's file stays.
TEST_F(FilesTest, StaleStagedFilesOfEndedProcessesAreRemoved) {
  const uint32_t ended = EndedProcess();
  const std::string dir = PathOf("dir/");
  const std::string gone[] = {StagedName(ended, 1), StagedName(ended, 2)};
  for (const std::string& name : gone) ASSERT_TRUE(WriteWholeFile(dir + name, "left"));
  const std::string kept[] = {
      StagedName(static_cast<uint32_t>(getpid()), 1),   // this process's own
      StagedName(static_cast<uint32_t>(getppid()), 1),  // a running one's
      ".zerith-" + std::to_string(ended) + "-03",       // not a name of ours
      StagedName(ended, 4) + ".bak",
  };
  for (const std::string& name : kept) ASSERT_TRUE(WriteWholeFile(dir + name, "kept"));
  const std::string link = StagedName(ended, 5);
  ASSERT_EQ(0, symlink(PathOf("file.txt").c_str(), (dir + link).c_str()));
  const std::string subdirectory = StagedName(ended, 6);
  ASSERT_TRUE(WriteWholeFile(dir + subdirectory + "/" + StagedName(ended, 7), "below"));
  const std::string fifo = StagedName(ended, 8);
  ASSERT_EQ(0, mkfifo((dir + fifo).c_str(), 0600));

  EXPECT_EQ(2u, RemoveStaleStagedFiles(Dos("dir")));
  EXPECT_EQ(0, TakeIoResult());
  std::vector<std::string> expected = {link, subdirectory + "/",
                                       subdirectory + "/" + StagedName(ended, 7), fifo};
  for (const std::string& name : kept) expected.push_back(name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, ListTree(PathOf("dir")));
  EXPECT_EQ("0123456789abcdefghij", ReadWholeFile(PathOf("file.txt")));
  // A second scan finds nothing more; a missing directory is a code.
  EXPECT_EQ(0u, RemoveStaleStagedFiles(Dos("dir\\")));
  EXPECT_EQ(0u, RemoveStaleStagedFiles(Dos("missing")));
  EXPECT_EQ(IoFileNotFound, TakeIoResult());
}

// As root, fchmod could change any directory: one of another owner keeps
// its mode all the same.
TEST_F(FilesTest, DirectoryModesOnlyForTheUsersOwnDirectories) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a directory to another user";
  ASSERT_EQ(0, mkdir(PathOf("theirs").c_str(), 0700));
  ASSERT_EQ(0, chown(PathOf("theirs").c_str(), 4321, 4321));
  ASSERT_EQ(0, mkdir(PathOf("mine").c_str(), 0700));
  ASSERT_EQ(0, symlink("theirs", PathOf("link").c_str()));
  const mode_t mask = umask(022);
  SetDirectoryMode(Dos("theirs"), 0755);
  EXPECT_EQ(IoAccessDenied, TakeIoResult());
  SetDirectoryMode(Dos("link"), 0755);
  EXPECT_EQ(IoPathNotFound, TakeIoResult());
  SetDirectoryMode(Dos("mine"), 0755);
  EXPECT_EQ(0, TakeIoResult());
  umask(mask);
  struct stat st;
  ASSERT_EQ(0, stat(PathOf("theirs").c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 07777);
  ASSERT_EQ(0, stat(PathOf("mine").c_str(), &st));
  EXPECT_EQ(0755u, st.st_mode & 07777);
}

}  // namespace
