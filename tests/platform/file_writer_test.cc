#include "platform/file_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace {

ShortText DosText(const std::string& hostPath) {
  return TextOf(DosPath(hostPath).c_str());
}

// One file of one piece; false once the writer has stopped on a fault.
bool SendFile(const std::string& hostPath, const std::string& bytes) {
  FilePiece* piece = NextFilePiece();
  if (piece == nullptr) return false;
  piece->opens = piece->commits = true;
  piece->path = DosText(hostPath);
  piece->mode = 0666;
  piece->offset = 0;
  piece->count = static_cast<uint16_t>(bytes.size());
  std::memcpy(piece->bytes, bytes.data(), bytes.size());
  SendFilePiece();
  return true;
}

// Made once the writer has room for its piece, as the extraction makes one.
bool SendMadeDirectory(const std::string& hostPath) {
  FilePiece* piece = NextFilePiece();
  if (piece == nullptr || mkdir(hostPath.c_str(), 0777) != 0) return false;
  piece->madeDirectory = true;
  piece->path = DosText(hostPath);
  SendFilePiece();
  return true;
}

class FileWriterTest : public TempDirTest {};

// Files written side by side end as if written one after another: a file
// that cannot be made stops the writer at itself, and whatever the pieces
// after it made, a file replacing another, the other threads' files and a
// directory made ahead, never replaces or is taken back. Of two faults
// the earlier is the one told. Rounds, since which thread gets how far is
// the scheduler's.
TEST_F(FileWriterTest, AFaultTakesBackEverythingAfterItsPiece) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const std::string base = PathOf(std::to_string(round));
    ASSERT_EQ(0, mkdir(base.c_str(), 0777));
    ASSERT_TRUE(WriteWholeFile(base + "/OLD.TXT", "old"));
    std::vector<std::string> before = {"OLD.TXT"};
    StartFileWriter();
    bool going = true;
    for (int i = 0; i < 10 && going; ++i) {
      const std::string name = "F" + std::to_string(i);
      going = SendFile(base + "/" + name, "before " + name);
      before.push_back(name);
    }
    going = going && SendFile(base + "/MISSING/BAD", "bad") && SendFile(base + "/OLD.TXT", "new");
    for (int i = 0; i < 20 && going; ++i) {
      going = SendFile(base + "/G" + std::to_string(i), "after");
    }
    going = going && SendMadeDirectory(base + "/MADE") && SendFile(base + "/MADE/H", "after");
    going = going && SendFile(base + "/GONE/BAD", "bad");
    StopFileWriter();
    const WriterFault fault = FileWriterFault();
    EXPECT_EQ(IoPathNotFound, fault.code);
    EXPECT_TRUE(TextEquals(fault.path, DosPath(base + "/MISSING/BAD").c_str()));
    std::sort(before.begin(), before.end());
    EXPECT_EQ(before, ListTree(base));
    EXPECT_EQ("before F9", ReadWholeFile(base + "/F9"));
    EXPECT_EQ("old", ReadWholeFile(base + "/OLD.TXT"));
    TakeIoResult();
  }
}

// A terminating signal, with files in flight on several threads, leaves
// only whole files and no staged name: the caller's thread takes it and
// waits for the creates that run on the others.
TEST_F(FileWriterTest, TerminateLeavesOnlyWholeFilesOfEveryThread) {
  for (int round = 0; round < 12; ++round) {
    const std::string base = PathOf(std::to_string(round));
    ASSERT_EQ(0, mkdir(base.c_str(), 0777));
    const pid_t pid = fork();
    if (pid == 0) {
      PlatformStartWithoutScreens();
      StartFileWriter();
      for (int i = 0;; ++i) {
        FilePiece* piece = NextFilePiece();
        if (piece == nullptr) _exit(3);
        piece->opens = true;
        piece->path = DosText(base + "/F" + std::to_string(i));
        piece->mode = 0666;
        piece->offset = 0;
        piece->count = 2;
        std::memcpy(piece->bytes, "wh", 2);
        SendFilePiece();
        piece = NextFilePiece();
        if (piece == nullptr) _exit(3);
        piece->commits = true;
        piece->offset = 0;
        piece->count = 3;
        std::memcpy(piece->bytes, "ole", 3);
        SendFilePiece();
      }
    }
    usleep(3000 + 700 * round);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(SIGTERM, WTERMSIG(status));
    for (const std::string& name : ListTree(base)) {
      EXPECT_EQ('F', name[0]) << round << " " << name;
      EXPECT_EQ("whole", ReadWholeFile(base + "/" + name)) << round << " " << name;
    }
  }
}

}  // namespace
