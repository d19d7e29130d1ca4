// zerith-stub: the extractor program of an installer. Without arguments it
// shows its screens; everything it needs is in the payload appended to its
// own file. Arguments install, list or check without the screens.
#include "flow/commands.h"

// Without arguments the command line's action is the screens; it names the
// program for the messages first.
int main(int argc, char** argv) {
  RunCommandLine(argc, argv);
}
