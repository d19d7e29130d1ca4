/*
 * Checks the pack settings and serialises them into one byte record. LicenceFromUtf8,
 * CheckDestinationDefault and MakeSetupCommand return false with a message in *error at the first
 * problem. FormatSettingsRecord checks nothing itself, so its values need to have passed them
 * before. The record is a marker and a length, then the tagged fields that AppendField writes; an
 * empty or false setting leaves no field.
 */
#include "pack/settings_writer.h"

#include <algorithm>
#include <cstdio>

#include "payload/little_endian.h"
#include "payload/settings.h"
#include "platform/cp437.h"
#include "text/text_helpers.h"
#include "text/utf8.h"

namespace {

constexpr uint32_t ByteOrderMark = 0xFEFF;
constexpr int TabWidth = 8;

// The value's size precedes it as 32 bits, little-endian, so a value may hold NULs or be empty.
void AppendField(SettingsTag tag, const std::string& value, std::vector<uint8_t>* out) {
  uint8_t head[SettingsFieldHeaderSize];
  head[0] = static_cast<uint8_t>(tag);
  WriteLe32(head + 1, static_cast<uint32_t>(value.size()));
  out->insert(out->end(), head, head + SettingsFieldHeaderSize);
  out->insert(out->end(), value.begin(), value.end());
}

std::string At(size_t line, size_t column) {
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

// True exactly when FormatSettingsRecord would write at least one field; a new setting has to be
// added to both.
bool HasSettings(const PackSettings& settings) {
  return !settings.licence.empty() || !settings.destination.empty() || settings.needRoot ||
         !settings.command.empty();
}

std::vector<uint8_t> FormatSettingsRecord(const PackSettings& settings) {
  std::vector<uint8_t> fields;
  if (!settings.licence.empty()) AppendField(SettingsTag::Licence, settings.licence, &fields);
  if (!settings.destination.empty())
    AppendField(SettingsTag::Destination, settings.destination, &fields);
  // The field's presence is the whole message, so its value has size 0.
  if (settings.needRoot) AppendField(SettingsTag::NeedRoot, "", &fields);
  if (!settings.command.empty()) {
    std::string strings;
    // Every argument ends in a NUL, the last one too: "a" and "bc" take 5 bytes. MakeSetupCommand
    // counts the same way.
    for (const std::string& argument : settings.command) strings += argument + '\0';
    AppendField(SettingsTag::SetupCommand, strings, &fields);
  }
  // Sized once: GCC 12 takes inserts after a 4-byte start for overflows.
  std::vector<uint8_t> record(SettingsHeaderSize + fields.size());
  std::copy(SettingsMarker, SettingsMarker + sizeof SettingsMarker, record.begin());
  // The length covers the fields only, not this header.
  WriteLe32(record.data() + sizeof SettingsMarker, static_cast<uint32_t>(fields.size()));
  std::copy(fields.begin(), fields.end(), record.begin() + SettingsHeaderSize);
  return record;
}

// On failure *codes keeps what was converted before the offending character.
bool LicenceFromUtf8(const std::string& utf8, std::string* codes, std::string* error) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
  codes->clear();
  size_t line = 1, column = 1;
  for (size_t at = 0; at < utf8.size();) {
    uint32_t c = 0;
    const int length = DecodeUtf8(bytes + at, utf8.size() - at, &c);
    if (length == 0) {
      char text[48];
      std::snprintf(text, sizeof text, ": byte 0x%02x is not UTF-8", bytes[at]);
      *error = "the licence, " + At(line, column) + text;
      return false;
    }
    at += size_t(length);
    // `at` is already past the character, so it equals `length` only for the first one. A leading
    // mark is dropped without taking a column; a later one goes through the code page lookup.
    if (c == ByteOrderMark && at == size_t(length)) continue;
    if (c == '\r' || c == '\n') {
      // CR LF counts as one line break, a lone CR as one too.
      if (c == '\r' && at < utf8.size() && bytes[at] == '\n') ++at;
      codes->push_back('\n');
      ++line;
      column = 1;
      continue;
    }
    if (c == '\t') {
      // Pads to the next tab stop, at least one space: from column 4 it writes 5 and leaves column
      // at 9, from column 8 just one.
      do codes->push_back(' ');
      while (column++ % TabWidth != 0);
      continue;
    }
    const int code = Cp437FromUnicode(c);
    if (code < 0) {
      char text[64];
      std::snprintf(text, sizeof text, ": U+%04X has no code page 437 character",
                    static_cast<unsigned>(c));
      *error = "the licence, " + At(line, column) + text;
      return false;
    }
    codes->push_back(static_cast<char>(code));
    ++column;
  }
  // Measured after conversion, so expanded tabs count in full and a text of only a byte order mark
  // is refused as empty.
  if (codes->empty() || codes->size() > LicenceMax) {
    *error = "the licence is " + std::to_string(codes->size()) + " bytes in code page 437, 1 to " +
             std::to_string(LicenceMax) + " fit";
    return false;
  }
  return true;
}

bool CheckDestinationDefault(const std::string& destination, std::string* error) {
  if (destination.empty() || destination.size() > size_t{DestinationDefaultMax}) {
    *error = "--destination: " + std::to_string(destination.size()) +
             " characters, the destination field takes 1 to " +
             std::to_string(DestinationDefaultMax);
    return false;
  }
  for (size_t i = 0; i < destination.size(); ++i) {
    if (IsPathCharacter(static_cast<uint8_t>(destination[i]))) continue;
    *error = "--destination: character " + std::to_string(i + 1) +
             " is not one the destination field takes (letters, digits and : \\ . - ~ ( ) $ ! #)";
    return false;
  }
  return true;
}

// Normalises the program's path, so "./bin//setup" is stored as "bin/setup", and requires it among
// the files to be packed.
bool MakeSetupCommand(const std::string& program, const std::vector<std::string>& arguments,
                      const std::vector<InputFile>& files, std::vector<std::string>* command,
                      std::string* error) {
  std::string stored;
  bool leaves = program.empty() || program[0] == '/';
  for (size_t at = 0; at <= program.size();) {
    size_t end = program.find('/', at);
    if (end == std::string::npos) end = program.size();
    const std::string part = program.substr(at, end - at);
    at = end + 1;
    if (part.empty() || part == ".") continue;
    // Any ".." is refused, even in "a/../b", which would stay inside the tree.
    if (part == "..") leaves = true;
    stored += (stored.empty() ? "" : "/") + part;
  }
  std::string storedName = "\\" + stored;
  // Stored names start with a backslash and use it as separator, so "bin/setup" is looked up as
  // "\bin\setup". The command itself keeps the forward slashes.
  for (char& c : storedName) c = c == '/' ? '\\' : c;
  bool found = false;
  for (const InputFile& file : files)
    found = found || (file.storedName == storedName && file.attributes.kind == RecordKind::File);
  if (leaves || !found) {
    *error = "the setup program " + program + " is not a regular file in the tree";
    return false;
  }
  // Set before the checks below, so *command is meaningful only when the result is true.
  command->assign(1, stored);
  command->insert(command->end(), arguments.begin(), arguments.end());
  size_t bytes = 0;
  for (const std::string& argument : *command) {
    // A NUL inside an argument would split it in two in the record, where NUL is the terminator.
    if (argument.find('\0') != std::string::npos) {
      *error = "a setup argument holds a NUL";
      return false;
    }
    // The terminator counts: "bin/setup" and "-q" take 10 + 3 = 13 bytes.
    bytes += argument.size() + 1;
  }
  if (bytes > SetupArgumentsMax) {
    *error = "the setup command takes " + std::to_string(bytes) + " bytes, at most " +
             std::to_string(SetupArgumentsMax) + " fit";
    return false;
  }
  return true;
}
