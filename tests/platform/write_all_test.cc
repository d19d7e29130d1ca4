/*
 * Checks WriteAll on real pipes: a full non-blocking descriptor may delay it but must lose
 * nothing, and an error must show in the returned count and in errno.
 */
#include "platform/write_all.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace {

// Closes both ends when it goes; a test that closes one itself must set it to -1, or the number is
// closed twice.
struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int fds[2];
    if (pipe(fds) == 0) {
      read = fds[0];
      write = fds[1];
    }
  }
  ~Pipe() {
    if (read >= 0) close(read);
    if (write >= 0) close(write);
  }
};

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  // Without i / 1000 the bytes would repeat every 256, and pieces arriving in the wrong order
  // could look right.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 31 + i / 1000);
  return bytes;
}

TEST(WriteAll, WaitsOnAFullNonBlockingDescriptorUntilEveryByteIsOut) {
  // Four times what a pipe holds, read in small pieces: on the way the
  // writes come back partial or with EAGAIN until the reader makes room.
  Pipe p;
  ASSERT_GE(p.write, 0);
  ASSERT_EQ(0, fcntl(p.write, F_SETFL, O_NONBLOCK));
  const std::string sent = Pattern(4 * 65536 + 123);
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    ssize_t n;
    while ((n = read(p.read, buffer, sizeof buffer)) > 0) received.append(buffer, n);
  });
  const size_t written = WriteAll(p.write, sent.data(), sent.size());
  // The reader stops at end of file, which needs the write end closed; joining first would hang.
  close(p.write);
  p.write = -1;
  reader.join();
  EXPECT_EQ(sent.size(), written);
  EXPECT_TRUE(sent == received) << received.size() << " bytes arrived";
}

TEST(WriteAll, StopsAtAnErrorAndNamesIt) {
  // Otherwise writing without a reader would kill the process before EPIPE could be seen.
  signal(SIGPIPE, SIG_IGN);
  Pipe p;
  ASSERT_GE(p.read, 0);
  close(p.read);
  p.read = -1;
  errno = 0;
  EXPECT_EQ(0u, WriteAll(p.write, "abc", 3));
  EXPECT_EQ(EPIPE, errno);
  EXPECT_EQ(0u, WriteAll(-1, "abc", 3));
  EXPECT_EQ(EBADF, errno);
  EXPECT_EQ(0u, WriteAll(p.write, "", 0)) << "nothing to write is no error";
}

}  // namespace
