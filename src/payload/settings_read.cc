#include <cstring>

#include "payload/little_endian.h"
#include "payload/payload_walk.h"
#include "text/text_helpers.h"

namespace {

uint8_t storedLicence[LicenceMax];

struct FieldLimits {
  uint32_t least;
  uint32_t most;
};
// By tag, from 1.
constexpr FieldLimits Limits[SettingsTagLast] = {
    {1, LicenceMax}, {1, DestinationDefaultMax}, {0, 0}, {2, SetupArgumentsMax}};

// By fault; the field's tag follows when there is one.
constexpr const char* FaultText[] = {
    "",
    "it does not start with ZSET",
    "the payload ends inside it",
    "its fields length is over the most the fields can take",
    "a field runs past its end",
    "a field is unknown, repeated or out of order",
    "a field's length is out of its range",
    "the default destination holds a character the field does not take",
    "the setup command does not end in a NUL",
    "the setup program is not a path inside the tree",
};

WalkFault Problem(PayloadWalk& walk, SettingsFault fault, uint8_t tag = 0) {
  walk.settingsProblem = SettingsProblem{fault, tag};
  return WalkFault::BrokenSettings;
}

WalkFault ReadFailed(PayloadWalk& walk, bool cut) {
  return cut ? Problem(walk, SettingsFault::Cut) : WalkFault::ReadError;
}

// The program must name a file below the destination, as the packer found it.
bool InsideTree(const char* program) {
  if (program[0] == 0 || program[0] == '/') return false;
  for (const char* at = program; *at != 0;) {
    const char* end = std::strchr(at, '/');
    if (end == nullptr) end = at + std::strlen(at);
    if (end - at == 2 && at[0] == '.' && at[1] == '.') return false;
    at = *end == '/' ? end + 1 : end;
  }
  return true;
}

WalkFault CheckCommand(PayloadWalk& walk, InstallerSettings* settings, uint32_t length) {
  if (settings->arguments[length - 1] != 0) return Problem(walk, SettingsFault::Unterminated);
  if (!InsideTree(settings->arguments)) return Problem(walk, SettingsFault::OutsideTree);
  settings->argumentBytes = length;
  for (uint32_t i = 0; i < length; ++i) settings->argumentCount += settings->arguments[i] == 0;
  return WalkFault::None;
}

WalkFault ReadValue(PayloadWalk& walk, SettingsTag tag, uint32_t length,
                    InstallerSettings* settings) {
  uint8_t* into = storedLicence;
  if (tag == SettingsTag::Destination) into = settings->destination.chars;
  if (tag == SettingsTag::SetupCommand) into = reinterpret_cast<uint8_t*>(settings->arguments);
  bool cut = false;
  if (length > 0 && !ReadWalkBytes(walk, into, static_cast<uint16_t>(length), &cut))
    return ReadFailed(walk, cut);
  switch (tag) {
    case SettingsTag::Licence:
      settings->licence = storedLicence;
      settings->licenceSize = length;
      break;
    case SettingsTag::Destination:
      settings->destination.length = static_cast<uint8_t>(length);
      for (uint32_t i = 0; i < length; ++i) {
        if (!IsPathCharacter(into[i])) return Problem(walk, SettingsFault::PathCharacter);
      }
      break;
    case SettingsTag::NeedRoot:
      settings->needRoot = true;
      break;
    case SettingsTag::SetupCommand:
      return CheckCommand(walk, settings, length);
  }
  return WalkFault::None;
}

}  // namespace

WalkFault ReadSettings(PayloadWalk& walk, InstallerSettings* settings) {
  *settings = InstallerSettings{};
  walk.settingsProblem = SettingsProblem{};
  if (walk.sealVersion < SettingsSealVersion) return WalkFault::None;
  if (walk.sealVersion > SealVersion) return WalkFault::UnknownVersion;
  uint8_t head[SettingsHeaderSize];
  bool cut = false;
  if (!ReadWalkBytes(walk, head, SettingsHeaderSize, &cut)) return ReadFailed(walk, cut);
  if (std::memcmp(head, SettingsMarker, sizeof SettingsMarker) != 0)
    return Problem(walk, SettingsFault::NoMarker);
  uint32_t left = ReadLe32(head + sizeof SettingsMarker);
  if (left > SettingsFieldsMax) return Problem(walk, SettingsFault::LongRecord);
  uint8_t last = 0;
  while (left > 0) {
    uint8_t field[SettingsFieldHeaderSize];
    if (left < SettingsFieldHeaderSize) return Problem(walk, SettingsFault::PastEnd);
    if (!ReadWalkBytes(walk, field, SettingsFieldHeaderSize, &cut)) return ReadFailed(walk, cut);
    left -= SettingsFieldHeaderSize;
    const uint8_t tag = field[0];
    const uint32_t length = ReadLe32(field + 1);
    if (tag <= last || tag > SettingsTagLast)
      return Problem(walk, SettingsFault::UnknownField, tag);
    last = tag;
    if (length > left) return Problem(walk, SettingsFault::PastEnd, tag);
    if (length < Limits[tag - 1].least || length > Limits[tag - 1].most)
      return Problem(walk, SettingsFault::FieldLength, tag);
    left -= length;
    const WalkFault fault = ReadValue(walk, static_cast<SettingsTag>(tag), length, settings);
    if (fault != WalkFault::None) return fault;
  }
  settings->present = true;
  return WalkFault::None;
}

void DescribeSettingsProblem(const PayloadWalk& walk, LineBuffer& line) {
  const SettingsProblem& problem = walk.settingsProblem;
  AppendChars(line, "the settings record is malformed: ");
  AppendChars(line, FaultText[static_cast<int>(problem.fault)]);
  if (problem.tag == 0) return;
  AppendChars(line, " (field ");
  AppendUnsigned(line, problem.tag);
  AppendChar(line, ')');
}
