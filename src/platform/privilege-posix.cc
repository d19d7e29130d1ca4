#include <unistd.h>

#include "platform/privilege.h"

const char NotPrivilegedMessage[] = "This installer must be run as root.";

bool RunsPrivileged() {
  return geteuid() == 0;
}
