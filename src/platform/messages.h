// What the runs without the screens print: lines on standard output, and
// errors on standard error behind the program's name, as Linux tools do.
#pragma once

#include <cstddef>

// The name the installer was started by (argv[0]) and its last component
// (HostPathTail), both as they are to be shown (escaped by the caller); once,
// before any message. Both stay the caller's.
void SetProgramName(const char* invoked, const char* name);
// argv[0] as given, for a command to type again.
const char* InvokedName();
// Its last component, in front of every error.
const char* ProgramName();

// The text and a line end on standard output; false when it could not be
// written (a full disk, a closed pipe).
bool PrintLine(const char* text);
// "NAME: " and the text and a line end on standard error.
void PrintError(const char* text);
// The text and a line end on standard error, nothing in front.
void PrintErrorLine(const char* text);
