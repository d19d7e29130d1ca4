// zerith-stub: the extractor program of an installer. Without arguments it
// shows its screens; everything it needs is in the payload appended to its
// own file. Arguments install, list or check without the screens.
#include "flow/commands.h"
#include "flow/installer.h"

int main(int argc, char** argv) {
  if (argc < 2) RunInstaller();
  RunCommandLine(argc, argv);
}
