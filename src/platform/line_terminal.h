// The terminal, if any, behind a stream of lines: a run without the screens
// keeps its progress on one line there, updated in place.
#pragma once

// True when the descriptor is a terminal.
bool IsTerminal(int fd);
// Its width in columns, as it is now; 0 when it does not say.
int TerminalColumns(int fd);
