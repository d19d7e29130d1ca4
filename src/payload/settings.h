// What a vendor asks of an installer beside its files: a setup command run
// after a complete install, a licence to accept, a default destination and
// a root check. zerith-pack stores them in a settings record that only a
// payload under seal version 3 carries, first after the title block
// (docs/payload-format.md); a payload under version 1 or 2 has none, and a
// stub that reads only those versions refuses one that has.
//
//   SettingsMarker "ZSET"   4 bytes
//   fields length N         u32: the bytes of the fields that follow
//   field...                N bytes: tag u8, length u32, value
#pragma once

#include <cstdint>

#include "platform/host_limits.h"
#include "text/short_text.h"

// The licence text as stored: code page 437, lines ended by LF.
constexpr uint32_t LicenceMax = 65535;
// The setup program and its arguments, each NUL-terminated, one after the
// other.
constexpr uint32_t SetupArgumentsMax = 4096;
// The destination field's width: a default longer than it could not be shown.
constexpr int DestinationDefaultMax = 60;

// The first seal version whose payload starts with a settings record.
constexpr uint8_t SettingsSealVersion = 3;
constexpr uint8_t SettingsMarker[4] = {'Z', 'S', 'E', 'T'};
constexpr int SettingsHeaderSize = 8;       // marker, fields length
constexpr int SettingsFieldHeaderSize = 5;  // tag, value length

// Fields appear in this order, each at most once; a tag a reader does not
// know is refused, so a field that matters can never be passed over.
enum class SettingsTag : uint8_t {
  Licence = 1,       // 1 to LicenceMax bytes
  Destination = 2,   // 1 to DestinationDefaultMax bytes
  NeedRoot = 3,      // no value
  SetupCommand = 4,  // 2 to SetupArgumentsMax bytes, the last a NUL
};
constexpr uint8_t SettingsTagLast = static_cast<uint8_t>(SettingsTag::SetupCommand);
constexpr uint32_t SettingsFieldsMax =
    4 * SettingsFieldHeaderSize + LicenceMax + DestinationDefaultMax + SetupArgumentsMax;
static_assert(SettingsHeldMax <= SettingsFieldsMax, "a host holds at most the format's record");
// The longest setup command this host's stub can hold in its record.
constexpr uint32_t SetupArgumentsHeld =
    SettingsHeldMax - SettingsFieldHeaderSize < SetupArgumentsMax
        ? SettingsHeldMax - SettingsFieldHeaderSize
        : SetupArgumentsMax;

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
  const char* arguments = nullptr;  // argumentBytes bytes, owned by the reader
};

// What is wrong with a settings record; the walk stops on it.
enum class SettingsFault : uint8_t {
  None,
  NoMarker,      // the bytes after the title block are not a settings record
  Cut,           // the payload ends inside it
  LongRecord,    // a fields length over SettingsFieldsMax
  PastEnd,       // a field running past the fields length
  UnknownField,  // unknown, repeated or out of order
  FieldLength,   // a length the field cannot have
  Unterminated,  // the setup command does not end in a NUL
  OutsideTree,   // the setup program is empty, absolute or has a .. component
  BeyondHost,    // a fields length within the format's but over SettingsHeldMax
};

struct SettingsProblem {
  SettingsFault fault = SettingsFault::None;
  uint8_t tag = 0;      // the field's, when the fault is in one
  uint32_t length = 0;  // the fields length, for BeyondHost
};

// Begins the line that refuses a record over SettingsHeldMax: the installer
// is sound, this host's stub cannot hold it.
constexpr char BeyondHostPrefix[] = "Installer too large for this system: ";
