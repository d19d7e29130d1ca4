// The colour text screen of the platform: one display page of 80x25 cells in
// memory, a hardware cursor, and the presenter that shows that memory on the
// terminal. The direct writers and the console write into the memory; the
// presenter sends what changed.
#pragma once

#include <cstdint>

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;
constexpr int ScreenRowBytes = ScreenColumns * 2;
constexpr int ScreenBytes = ScreenRows * ScreenRowBytes;  // 4000

// The 16 colours of the PC text modes, in their standard order. An attribute
// is foreground + 16 * background; bit 7 blinks.
constexpr uint8_t Black = 0, Blue = 1, Green = 2, Cyan = 3, Red = 4, Magenta = 5, Brown = 6,
                  LightGrey = 7, DarkGrey = 8, LightBlue = 9, LightGreen = 10, LightCyan = 11,
                  LightRed = 12, LightMagenta = 13, Yellow = 14, White = 15;

// The colour text memory (the PC's B8000): character byte, then attribute
// byte, per cell. Starts as blanks in light grey on black.
extern uint8_t* const ScreenMemory;
// An off-screen area of ScreenBytes in the same layout: the banner's decoding
// area, and the saved screen of the yes/no question; used only before the
// extraction takes its buffers. The host's: on DOS it is the end of the
// chunk buffers' area, idle until then, so the data segment keeps its 4000
// bytes for the stack.
extern uint8_t* const SpareScreen;
// The display page active at start; there is one page, so always 0.
uint8_t VideoActivePage();

// Cursor of display page 0 at the 1-based (column, row); also where the
// console writes next. Nothing is checked.
void SetCursor(uint8_t column, uint8_t row);
// The cursor's 0-based position, as the BIOS reports it.
uint8_t HardwareCursorColumn();
uint8_t HardwareCursorRow();
// End (bottom) scan line first, then start (top) line; a start line with bit
// 5 set hides the cursor.
void SetCursorShape(uint8_t endLine, uint8_t startLine);
bool HardwareCursorHidden();

// Called after every write into the text memory: presents at most about 60
// times a second while writes go on.
void NoteScreenWritten();
// Shows the text memory and cursor on the terminal now (only the changes after
// the first frame). Does nothing until the presenter is started. A terminal
// smaller than 80x24 shows a message saying so instead, until it grows.
void PresentScreen();
// The last present showed that message: the picture is not on the terminal,
// so keys wait.
bool TerminalTooSmallNow();
// Starts and stops the presenter on an output descriptor (standard output in
// the stub); the terminal's character set comes from the locale. Stopping
// presents a last time (as much of the picture as fits, whatever the size)
// if anything was ever shown or changed, puts the terminal cursor at the
// start of the line below the picture's last text line, shows it and resets
// the colours.
void StartPresenter(int outputFd);
void StopPresenter();

// For the signal handlers, async-signal-safe. The terminal size changed: the
// next present redraws the whole frame at the new size.
void NoteTerminalResized();
// The process goes on after a suspend: the next present redraws the whole
// frame at the terminal's size, with the cursor as the reset left it.
void NoteTerminalContinued();
// Shows the cursor, resets the colours and puts the cursor below the drawn
// screen, without presenting; nothing when nothing was ever presented.
void ResetTerminalAfterSignal();

// Whether the terminal can show the screens: not one that calls itself
// "dumb", and not output going elsewhere while keys come from a terminal.
// Input and output both pipes is a script's run, which can.
bool TerminalCanShowScreens(int inputFd, int outputFd);
// One line on errorFd: the screens cannot be shown here, and what to use.
void ReportScreensCannotShow(int errorFd);
