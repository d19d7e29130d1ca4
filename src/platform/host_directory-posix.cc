#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_path.h"
#include "platform/host_directory.h"

namespace {

bool IsDirectory(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// One directory; 0 when it is there afterwards.
int MakeOne(const char* path) {
  if (mkdir(path, 0777) == 0) return 0;
  const int error = errno;
  if (IsDirectory(path)) return 0;
  // A file or a dangling link in its place.
  return error == EEXIST ? ENOTDIR : error;
}

}  // namespace

int MakeHostDirectories(const char* path, size_t* failedLength) {
  const size_t length = strlen(path);
  *failedLength = length;
  if (length >= HostPathMax) return ENAMETOOLONG;
  char prefix[HostPathMax];
  memcpy(prefix, path, length + 1);
  // From the top: each prefix that ends a component, then the whole path.
  for (size_t i = 1; i <= length; ++i) {
    if (i < length && !(prefix[i] == '/' && prefix[i - 1] != '/')) continue;
    const char kept = prefix[i];
    prefix[i] = '\0';
    const int error = MakeOne(prefix);
    prefix[i] = kept;
    if (error != 0) {
      *failedLength = i;
      return error;
    }
  }
  return 0;
}

int EnterHostDirectory(const char* path) {
  if (chdir(path) != 0) return errno;
  if (access(".", W_OK | X_OK) != 0) return errno;
  return 0;
}

// The errors making and entering a directory give, in the C library's
// words; strerror would bring the whole table of them into the stub.
const char* HostErrorText(int error) {
  switch (error) {
    case EACCES:
      return "Permission denied";
    case EPERM:
      return "Operation not permitted";
    case ENOENT:
      return "No such file or directory";
    case ENOTDIR:
      return "Not a directory";
    case EROFS:
      return "Read-only file system";
    case ENOSPC:
      return "No space left on device";
    case EDQUOT:
      return "Disk quota exceeded";
    case ENAMETOOLONG:
      return "File name too long";
    case ELOOP:
      return "Too many levels of symbolic links";
    case EIO:
      return "I/O error";
    case ENOEXEC:
      return "Exec format error";
    default:
      return "Unknown error";
  }
}

const char* HostPathTail(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash != nullptr && slash[1] != '\0' ? slash + 1 : path;
}
