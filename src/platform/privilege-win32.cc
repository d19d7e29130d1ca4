#include <windows.h>

#include "platform/privilege.h"

const char NotPrivilegedMessage[] = "This installer must be run as an administrator (elevated).";

// An administrator without elevation holds a filtered token, so what counts
// is the token's elevation, not the group.
bool RunsPrivileged() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation = {};
  DWORD size = 0;
  const bool asked =
      GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) != 0;
  CloseHandle(token);
  return asked && elevation.TokenIsElevated != 0;
}
