// DOS has one user, who may do everything.
#include "platform/privilege.h"

const char NotPrivilegedMessage[] = "This installer must be run as root.";

bool RunsPrivileged() {
  return true;
}
