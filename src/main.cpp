// zerith-stub: the extractor program of an installer. It takes no arguments;
// everything it needs is in the payload appended to its own file.
#include "flow/installer.h"

int main() {
  RunInstaller();
}
