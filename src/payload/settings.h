// What a vendor asks of an installer beside its files: a setup command run
// after a complete install, a licence to accept, a default destination and
// a root check. zerith-pack stores them in a settings record that only a
// payload under seal version 3 carries, first after the title block
// (docs/payload-format.md); a payload under version 1 or 2 has none, and a
// stub that reads only those versions refuses one that has.
#pragma once

#include <cstdint>

#include "text/short_text.h"

// The licence text as stored: code page 437, lines ended by LF.
constexpr uint32_t LicenceMax = 65535;
// The setup program and its arguments, each NUL-terminated, one after the
// other.
constexpr uint32_t SetupArgumentsMax = 4096;

struct InstallerSettings {
  bool present = false;  // false for a payload without a settings record
  bool needRoot = false;
  ShortText destination;             // DOS path as the field starts with it; empty: none
  uint32_t licenceSize = 0;          // 0: no licence
  const uint8_t* licence = nullptr;  // licenceSize bytes, owned by the reader
  // The setup command: its program (a path inside the installed tree, with
  // '/' between components, relative to the destination) and then its
  // arguments. argumentCount counts the program; 0: no setup command.
  uint16_t argumentCount = 0;
  uint32_t argumentBytes = 0;
  char arguments[SetupArgumentsMax] = {};
};
