// The small tree the installer tests pack, and the installer's own texts
// and cells as they check them.
#pragma once

#include <string>
#include <vector>

#include "terminal_emulator.h"

struct StoredFile {
  const char* path;  // below the tree's root, with slashes
  std::string bytes;
};

// A short file, one of three chunks and a nested one.
std::vector<StoredFile> SampleFiles();

// Light shade, the fill of the empty destination field, and the mark before
// each line of the closing screen.
constexpr int FieldFill = 176;
constexpr int Marker = 254;

// Whether the destination field waits for its text: its last cell shows the
// fill.
inline bool FieldReady(const TerminalScreen& s) {
  return CellAt(s, 76, 23).code == FieldFill;
}

inline const char* const CreditLine1 = "ZerithInstaller v1.0 by Orvane Tessik";
inline const char* const CreditLine2 = "Originally Created by: Brimsel of Tuvenor";
inline const char* const Question = "Directory does not exist! create it? [Y/n] ";
inline const char* const AllDone = " All Done!  <so>  Press a key to continue";
inline const char* const Aborted = "Install aborted";
