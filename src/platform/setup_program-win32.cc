// The setup program on Windows: CreateProcessW with a command line that
// CommandLineToArgvW splits back into the arguments given, then a wait for
// it and its exit code as the installer's.
#include <windows.h>

#include "platform/process.h"
#include "platform/process_ending.h"
#include "platform/setup_program.h"

namespace {

constexpr int WidePathMax = 32768;
// The longest command line CreateProcessW takes.
constexpr int CommandLineMax = 32767;

struct WideLine {
  wchar_t* text;
  int length;
  bool full;
};

void Put(WideLine& line, wchar_t c) {
  if (line.length + 1 >= CommandLineMax) {
    line.full = true;
    return;
  }
  line.text[line.length++] = c;
}

// Backslashes are literal except before a quote: then each is doubled, and
// the quote escaped; so are those before the closing quote.
void PutQuoted(WideLine& line, const wchar_t* argument) {
  bool plain = argument[0] != L'\0';
  for (const wchar_t* p = argument; *p != L'\0'; ++p) {
    if (*p == L' ' || *p == L'\t' || *p == L'"' || *p == L'\n' || *p == L'\v') plain = false;
  }
  if (line.length > 0) Put(line, L' ');
  if (plain) {
    for (const wchar_t* p = argument; *p != L'\0'; ++p) Put(line, *p);
    return;
  }
  Put(line, L'"');
  for (const wchar_t* p = argument;; ++p) {
    int backslashes = 0;
    while (*p == L'\\') {
      ++backslashes;
      ++p;
    }
    if (*p == L'\0' || *p == L'"') {
      for (int i = 0; i < 2 * backslashes; ++i) Put(line, L'\\');
      if (*p == L'\0') break;
      Put(line, L'\\');
      Put(line, L'"');
    } else {
      for (int i = 0; i < backslashes; ++i) Put(line, L'\\');
      Put(line, *p);
    }
  }
  Put(line, L'"');
}

// The argument in UTF-16 behind the line's end, then quoted onto it.
void PutArgument(WideLine& line, const char* argument, UINT codePage, wchar_t* scratch) {
  if (MultiByteToWideChar(codePage, 0, argument, -1, scratch, CommandLineMax) == 0) {
    line.full = true;
    return;
  }
  PutQuoted(line, scratch);
}

// The variable's name is the portable header's, widened.
void SetVariable(const char* name, const wchar_t* value) {
  wchar_t wideName[32];
  if (MultiByteToWideChar(CP_UTF8, 0, name, -1, wideName, 32) != 0)
    SetEnvironmentVariableW(wideName, value);
}

}  // namespace

SetupFailure RunSetupProgram(const SetupCommand& command) {
  static wchar_t path[WidePathMax];
  if (MultiByteToWideChar(CP_UTF8, 0, command.directory, -1, path, WidePathMax) == 0 ||
      !SetCurrentDirectoryW(path)) {
    const DWORD error = GetLastError();
    return {static_cast<int>(error),
            error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND};
  }
  if (GetCurrentDirectoryW(WidePathMax, path) != 0) SetVariable(DestinationVariable, path);
  if (GetModuleFileNameW(nullptr, path, WidePathMax) != 0) SetVariable(InstallerVariable, path);

  static wchar_t text[CommandLineMax];
  static wchar_t scratch[CommandLineMax];
  WideLine line{text, 0, false};
  for (int i = 0; command.arguments[i] != nullptr; ++i)
    PutArgument(line, command.arguments[i], i < command.storedCount ? CP_UTF8 : CP_ACP, scratch);
  text[line.length] = L'\0';
  if (line.full) return {ERROR_FILENAME_EXCED_RANGE, false};

  // The program as stored, its separators Windows's.
  if (MultiByteToWideChar(CP_UTF8, 0, command.arguments[0], -1, path, WidePathMax) == 0)
    return {ERROR_FILENAME_EXCED_RANGE, false};
  for (wchar_t* p = path; *p != L'\0'; ++p) {
    if (*p == L'/') *p = L'\\';
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(path, text, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    const DWORD error = GetLastError();
    return {static_cast<int>(error),
            error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND};
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  EndProcess(static_cast<int>(code));
}
