// The colour text screen of the platform: one display page of 80x25 cells in
// memory, a hardware cursor, and the presenter that shows that memory on the
// terminal. The direct writers and the console write into the memory; the
// presenter sends what changed.
#pragma once

#include <cstdint>

constexpr int TextColumns = 80;
constexpr int TextRows = 25;
constexpr int TextRowBytes = TextColumns * 2;
constexpr int TextScreenBytes = TextRows * TextRowBytes;  // 4000

// The colour text memory: character byte, then attribute byte, per cell.
// Starts as blanks in light grey on black.
uint8_t* TextMemory();
// The display page active at start; there is one page, so always 0.
uint8_t VideoActivePage();

// Cursor of display page 0, 0-based.
void SetHardwareCursor(uint8_t column, uint8_t row);
uint8_t HardwareCursorColumn();
uint8_t HardwareCursorRow();
// Scan lines of the cursor; a start line with bit 5 set hides it.
void SetHardwareCursorType(uint8_t startLine, uint8_t endLine);
bool HardwareCursorHidden();

// Called after every write into the text memory: presents at most about 60
// times a second while writes go on.
void NoteScreenWritten();
// Shows the text memory and cursor on the terminal now (only the changes after
// the first frame). Does nothing until the presenter is started.
void PresentScreen();
// Starts and stops the presenter on an output descriptor (standard output in
// the stub). Stopping presents a last time if anything was ever shown or
// changed, puts the terminal cursor below the drawn screen, shows it and
// resets the colours.
void StartPresenter(int outputFd);
void StopPresenter();

// For the signal handlers, async-signal-safe. The terminal size changed: the
// next present redraws the whole frame at the new size.
void NoteTerminalResized();
// Shows the cursor, resets the colours and puts the cursor below the drawn
// screen, without presenting; nothing when nothing was ever presented.
void ResetTerminalAfterSignal();
