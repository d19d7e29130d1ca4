// The host's half of the presenter, for video.cc: what is the host's (the
// terminal's size, drawing on it, its state at the end) lives in
// video-posix.cc and video-win32.cc; when and what to present is decided
// once, in video.cc. Only the video files include this header.
#pragma once

#include "platform/terminal_size.h"

// Opens the presenter on the output descriptor; false when there is nothing
// to show the screen on.
bool OpenHostPresenter(int outputFd);
// The terminal's size now. *redraw is set when the whole frame must be drawn
// again (a resize, a suspend). False: the size cannot be read, so nothing is
// presented.
bool QueryPresentSize(TerminalSize* size, bool* redraw);
// The message of a terminal too small for the screens, on a blank terminal.
void DrawTooSmallMessage();
// The picture as far as it fits: only what changed since the last one.
void DrawPicture();
// After every present (TerminalTooSmallNow tells which of the two it drew).
void NotePresented();
// The last picture stays, with the cursor where the shell's prompt goes.
void LeaveLastPicture();
// The terminal as the presenter found it; nothing more is drawn.
void CloseHostPresenter();
