#include "platform/write_all-win32.h"

#include <errno.h>
#include <io.h>
#include <windows.h>

#include "platform/write_all.h"

namespace {

// ERROR_DISK_QUOTA_EXCEEDED, which mingw-w64's headers lack.
constexpr DWORD ErrorDiskQuotaExceeded = 1295;
// One WriteFile takes a DWORD count.
constexpr size_t WriteMax = 1u << 30;

}  // namespace

bool IsDiskFullError(unsigned long error) {
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ||
         error == ErrorDiskQuotaExceeded;
}

size_t WriteAllToHandle(void* handle, const void* bytes, size_t count, unsigned long* error) {
  const auto* from = static_cast<const char*>(bytes);
  size_t done = 0;
  *error = 0;
  while (done < count) {
    const size_t part = count - done < WriteMax ? count - done : WriteMax;
    DWORD n = 0;
    if (!WriteFile(static_cast<HANDLE>(handle), from + done, static_cast<DWORD>(part), &n,
                   nullptr)) {
      *error = GetLastError();
      break;
    }
    if (n == 0) {
      *error = ERROR_HANDLE_DISK_FULL;
      break;
    }
    done += n;
  }
  return done;
}

size_t WriteAll(int fd, const void* bytes, size_t count) {
  unsigned long error = 0;
  const size_t done =
      WriteAllToHandle(reinterpret_cast<void*>(_get_osfhandle(fd)), bytes, count, &error);
  if (done < count) errno = IsDiskFullError(error) ? ENOSPC : EIO;
  return done;
}
