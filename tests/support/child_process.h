// Runs a program with pipes for its standard streams and collects what it
// wrote and how it ended.
#pragma once

#include <string>
#include <vector>

#include "exec_plan.h"

struct ProgramRun {
  ChildSetup child;
  std::string stdinBytes;  // written, then standard input is closed
  int timeoutMs = 30000;   // then the program's process group is killed
};

struct ProgramResult {
  bool started = false;  // false: startError holds errno of the exec
  int startError = 0;
  bool exited = false;  // ended through exit; exitCode is valid
  int exitCode = -1;
  int signal = 0;  // the signal that ended it, or 0
  bool timedOut = false;
  std::string out;  // standard output
  std::string err;  // standard error
};

ProgramResult RunProgram(const ProgramRun& run);
ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& stdinBytes = {},
                         int timeoutMs = 30000);

// One line for failure messages: how it ended, then both streams.
std::string DescribeResult(const ProgramResult& result);
