// Host directories on Windows: the paths of a command line are Windows's
// own, in the ANSI code page the C runtime gives argv in; the errors are
// Windows's error numbers in the system's words.
#include <windows.h>

#include <cstring>

#include "platform/host_directory.h"
#include "text/text_helpers.h"

namespace {

constexpr int WidePathMax = 32768;
constexpr int ErrorTextMax = 256;

// The part that is no directory to make: "C:", "C:\", "\", or "\\server\share\".
size_t RootLength(const char* path, size_t length) {
  if (length >= 2 && path[1] == ':') return length >= 3 && IsSeparator(path[2]) ? 3 : 2;
  if (length >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    size_t i = 2;
    for (int components = 0; components < 2 && i < length; ++i) {
      if (IsSeparator(path[i])) ++components;
    }
    return i;
  }
  return length >= 1 && IsSeparator(path[0]) ? 1 : 0;
}

// The first length bytes of path in UTF-16; false when they do not fit.
bool Widen(const char* path, size_t length, wchar_t (&wide)[WidePathMax]) {
  if (length == 0) {
    wide[0] = L'\0';
    return true;
  }
  const int n =
      MultiByteToWideChar(CP_ACP, 0, path, static_cast<int>(length), wide, WidePathMax - 1);
  if (n == 0) return false;
  wide[n] = L'\0';
  return true;
}

bool IsDirectory(const wchar_t* path) {
  const DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// One directory; 0 when it is there afterwards.
int MakeOne(const wchar_t* path) {
  if (CreateDirectoryW(path, nullptr)) return 0;
  const DWORD error = GetLastError();
  if (IsDirectory(path)) return 0;
  // A file in its place.
  return static_cast<int>(error == ERROR_ALREADY_EXISTS ? ERROR_DIRECTORY : error);
}

}  // namespace

int MakeHostDirectories(const char* path, size_t* failedLength) {
  const size_t length = std::strlen(path);
  *failedLength = length;
  wchar_t wide[WidePathMax];
  // From the top: each prefix that ends a component, then the whole path.
  for (size_t i = RootLength(path, length) + 1; i <= length; ++i) {
    if (i < length && !(IsSeparator(path[i]) && !IsSeparator(path[i - 1]))) continue;
    if (!Widen(path, i, wide)) return ERROR_FILENAME_EXCED_RANGE;
    const int error = MakeOne(wide);
    if (error != 0) {
      *failedLength = i;
      return error;
    }
  }
  return 0;
}

int EnterHostDirectory(const char* path) {
  wchar_t wide[WidePathMax];
  if (!Widen(path, std::strlen(path), wide)) return ERROR_FILENAME_EXCED_RANGE;
  if (!SetCurrentDirectoryW(wide)) return static_cast<int>(GetLastError());
  // The right to add files, as the system's access check gives it.
  const HANDLE directory = CreateFileW(L".", FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (directory == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  CloseHandle(directory);
  return 0;
}

// The system's message, without its line end and final full stop, as the
// Linux texts have none.
const char* HostErrorText(int error) {
  static char text[ErrorTextMax];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(error), 0, text, ErrorTextMax, nullptr);
  while (n > 0 &&
         (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ' || text[n - 1] == '.')) {
    --n;
  }
  if (n == 0) return "Unknown error";
  text[n] = '\0';
  return text;
}

const char* HostPathTail(const char* path) {
  const char* tail = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if ((IsSeparator(*p) || *p == ':') && p[1] != '\0') tail = p + 1;
  }
  return tail;
}
