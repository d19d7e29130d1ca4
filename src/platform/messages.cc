#include "platform/messages.h"

#include <cstring>

#include "platform/write_all.h"

namespace {

constexpr int StandardOutput = 1;
constexpr int StandardError = 2;

const char* invokedName = "installer";
const char* programName = "installer";

}  // namespace

void SetProgramName(const char* invoked, const char* name) {
  if (invoked[0] == '\0' || name[0] == '\0') return;
  invokedName = invoked;
  programName = name;
}

const char* InvokedName() {
  return invokedName;
}

const char* ProgramName() {
  return programName;
}

bool PrintLine(const char* text) {
  const size_t length = std::strlen(text);
  return WriteAll(StandardOutput, text, length) == length && WriteAll(StandardOutput, "\n", 1) == 1;
}

void PrintError(const char* text) {
  const char* name = ProgramName();
  WriteAll(StandardError, name, std::strlen(name));
  WriteAll(StandardError, ": ", 2);
  PrintErrorLine(text);
}

void PrintErrorLine(const char* text) {
  WriteAll(StandardError, text, std::strlen(text));
  WriteAll(StandardError, "\n", 1);
}
