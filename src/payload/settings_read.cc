/*
 * Reads the settings record at the front of a payload and turns it into an InstallerSettings.
 * ReadSettings checks the header, loads the fields into the static storedFields and hands them to
 * TakeFields, which checks order and lengths before TakeField stores each value. The licence and
 * arguments pointers lead into storedFields, so a later ReadSettings that loads fields overwrites
 * what they show. A fault is left in walk.settingsProblem, from which DescribeSettingsProblem
 * words the message.
 */
#include <cstring>

#include "payload/little_endian.h"
#include "payload/payload_walk.h"

namespace {

// The fields as read; the licence and the setup command are used where they
// stand.
uint8_t storedFields[SettingsHeldMax];
// A read of the record at most, as the file layer counts bytes.
constexpr uint32_t ReadPiece = 32768;

// The lengths each field may have, by tag from 1.
constexpr uint32_t FieldLeast[SettingsTagLast] = {1, 1, 0, 2};
constexpr uint32_t FieldMost[SettingsTagLast] = {LicenceMax, DestinationDefaultMax, 0,
                                                 SetupArgumentsMax};

// By fault; the field's tag follows when the fault is in one.
constexpr const char* FaultText[] = {
    "",
    "no ZSET marker",
    "cut off",
    "over its length limit",
    "a field past its end",
    "an unknown or misplaced field",
    "a field of a wrong length",
    "a setup command without its last NUL",
    "a setup program outside the tree",
    "",
};

// The program must name a file below the destination, as the packer found it.
bool InsideTree(const uint8_t* program) {
  // Reads up to a NUL, so TakeField must first have seen that the value ends in one. Only the
  // program is checked, not the arguments after it.
  if (program[0] == 0 || program[0] == '/') return false;
  for (const uint8_t* c = program; *c != 0; ++c) {
    const bool starts = c == program || c[-1] == '/';
    // Only a whole component counts: "a/../b" is refused, "a/..b" passes.
    if (starts && c[0] == '.' && c[1] == '.' && (c[2] == 0 || c[2] == '/')) return false;
  }
  return true;
}

SettingsFault TakeField(SettingsTag tag, const uint8_t* value, uint32_t length,
                        InstallerSettings* settings) {
  switch (tag) {
    case SettingsTag::Licence:
      settings->licence = value;
      settings->licenceSize = length;
      break;
    case SettingsTag::Destination:
      std::memcpy(settings->destination.chars, value, length);
      settings->destination.length = static_cast<uint8_t>(length);
      break;
    case SettingsTag::NeedRoot:
      settings->needRoot = true;
      break;
    case SettingsTag::SetupCommand:
      // FieldLeast gives this field at least 2 bytes, so length - 1 cannot wrap.
      if (value[length - 1] != 0) return SettingsFault::Unterminated;
      if (!InsideTree(value)) return SettingsFault::OutsideTree;
      settings->arguments = reinterpret_cast<const char*>(value);
      settings->argumentBytes = length;
      // One NUL ends each string: "bin/set", NUL, "-q", NUL counts 2, the program included.
      for (uint32_t i = 0; i < length; ++i) settings->argumentCount += value[i] == 0;
      break;
  }
  return SettingsFault::None;
}

// *tag: the field the fault is in, 0 for none.
SettingsFault TakeFields(const uint8_t* at, uint32_t left, InstallerSettings* settings,
                         uint8_t* tag) {
  // Starting at 0 also refuses a tag of 0, and demanding a larger tag each time refuses repeats.
  uint8_t last = 0;
  while (left > 0) {
    *tag = 0;
    if (left < SettingsFieldHeaderSize) return SettingsFault::PastEnd;
    *tag = at[0];
    const uint32_t length = ReadLe32(at + 1);
    at += SettingsFieldHeaderSize;
    left -= SettingsFieldHeaderSize;
    // Must come before the length tables are indexed with *tag - 1.
    if (*tag <= last || *tag > SettingsTagLast) return SettingsFault::UnknownField;
    last = *tag;
    // Compared with what is left rather than added to a position, so a huge length cannot
    // overflow.
    if (length > left) return SettingsFault::PastEnd;
    if (length < FieldLeast[*tag - 1] || length > FieldMost[*tag - 1])
      return SettingsFault::FieldLength;
    const SettingsFault fault = TakeField(static_cast<SettingsTag>(*tag), at, length, settings);
    if (fault != SettingsFault::None) return fault;
    at += length;
    left -= length;
  }
  return SettingsFault::None;
}

}  // namespace

WalkFault ReadSettings(PayloadWalk& walk, InstallerSettings* settings) {
  // Nothing is read here, so the walk stays where it was and settings keeps its defaults.
  if (walk.sealVersion < SettingsSealVersion) return WalkFault::None;
  if (walk.sealVersion > SealVersion) return WalkFault::UnknownVersion;
  SettingsProblem& problem = walk.settingsProblem;
  uint8_t head[SettingsHeaderSize];
  bool cut = false;
  if (!ReadWalkBytes(walk, head, SettingsHeaderSize, &cut)) {
    // A failed read that was not cut short also lands here; the ioResult test below then returns
    // ReadError instead.
    problem.fault = SettingsFault::Cut;
  } else if (std::memcmp(head, SettingsMarker, sizeof SettingsMarker) != 0) {
    problem.fault = SettingsFault::NoMarker;
  } else if (const uint32_t length = ReadLe32(head + sizeof SettingsMarker);
             length > SettingsFieldsMax) {
    problem.fault = SettingsFault::LongRecord;
  } else if (length > SettingsHeldMax) {
    problem.fault = SettingsFault::BeyondHost;
    problem.length = length;
  } else {
    for (uint32_t done = 0; done < length && !cut; done += ReadPiece) {
      // A piece must fit the uint16_t count: 40000 bytes are read as 32768 and then 7232.
      const uint32_t piece = length - done < ReadPiece ? length - done : ReadPiece;
      if (!ReadWalkBytes(walk, storedFields + done, static_cast<uint16_t>(piece), &cut) && !cut)
        return WalkFault::ReadError;
    }
    // A length of 0 is a valid record: no field is taken, and present still becomes true.
    problem.fault =
        cut ? SettingsFault::Cut : TakeFields(storedFields, length, settings, &problem.tag);
  }
  if (!cut && walk.ioResult != 0) return WalkFault::ReadError;
  // Fields before the faulty one may already be stored in settings, but present stays unset.
  if (problem.fault != SettingsFault::None) return WalkFault::BrokenSettings;
  settings->present = true;
  return WalkFault::None;
}

void DescribeSettingsProblem(const PayloadWalk& walk, LineBuffer& line) {
  const SettingsProblem& problem = walk.settingsProblem;
  if (problem.fault == SettingsFault::BeyondHost) {
    AppendChars(line, "its settings record takes ");
    AppendUnsigned(line, problem.length);
    AppendChars(line, " bytes, more than the ");
    AppendUnsigned(line, SettingsHeldMax);
    AppendChars(line, " bytes the installer can hold here");
    return;
  }
  AppendChars(line, "the settings record is malformed: ");
  AppendChars(line, FaultText[static_cast<int>(problem.fault)]);
  // A fault in the header, or in a field header cut short, has no tag to name.
  if (problem.tag == 0) return;
  AppendChars(line, " (field ");
  AppendUnsigned(line, problem.tag);
  AppendChar(line, ')');
}
