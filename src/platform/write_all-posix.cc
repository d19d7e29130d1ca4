#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include "platform/write_all.h"

// Only async-signal-safe calls, so a signal handler may use it too.
size_t WriteAll(int fd, const void* bytes, size_t count) {
  const auto* from = static_cast<const char*>(bytes);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = write(fd, from + done, count - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0) {
      errno = ENOSPC;
      break;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 100);
    } else if (errno != EINTR) {
      break;
    }
  }
  return done;
}
