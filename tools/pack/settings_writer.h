// The settings record zerith-pack writes after the title block when the
// vendor asks for a licence, a default destination, a root check or a setup
// command; without any of them there is none, and the installer is sealed
// as before them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/inputs.h"

struct PackSettings {
  std::string licence;      // code page 437, lines ended by LF; empty: none
  std::string destination;  // empty: none
  bool needRoot = false;
  std::vector<std::string> command;  // the program, '/' between its components, then arguments
};

bool HasSettings(const PackSettings& settings);
// The record as docs/payload-format.md lays it out; the fields are assumed
// checked by the functions below.
std::vector<uint8_t> FormatSettingsRecord(const PackSettings& settings);

// The licence file's text as stored: UTF-8 read as code page 437 codes, CR LF
// and a lone CR read as LF, a tab as blanks to the next multiple of 8
// columns, a leading byte order mark dropped. False with *error naming the
// line and column of the first character that has no code, or the size
// when the result is empty or over LicenceMax bytes.
bool LicenceFromUtf8(const std::string& utf8, std::string* codes, std::string* error);
// A default destination the destination field takes as it is.
bool CheckDestinationDefault(const std::string& destination, std::string* error);
// The program as stored: `program` relative to the tree's root, "." and
// empty components dropped, which must name a regular file among `files`;
// then the whole command within SetupArgumentsMax bytes.
bool MakeSetupCommand(const std::string& program, const std::vector<std::string>& arguments,
                      const std::vector<InputFile>& files, std::vector<std::string>* command,
                      std::string* error);
