// How a test starts a program (no shell), shared by the piped runner and the
// pseudo-terminal; the plan is prepared before the fork so the child only
// makes system calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class LimitKind { FileSize, OpenFiles, AddressSpace, CpuSeconds };

// Soft and hard limit both set to value (bytes, files or seconds).
struct ResourceLimit {
  LimitKind kind;
  uint64_t value;
};

struct ChildSetup {
  std::vector<std::string> argv;              // argv[0] is searched in PATH without '/'
  std::string workingDir;                     // empty: the test's own
  std::vector<std::string> environment;       // NAME=value added or replacing
  std::vector<std::string> unsetEnvironment;  // names removed
  std::vector<ResourceLimit> limits;
  // With a file size limit the kernel sends SIGXFSZ; ignored, the write fails
  // with EFBIG instead, as on a full disk.
  bool ignoreFileSizeSignal = false;
  // Piped runs only: no standard input at all (descriptor 0 closed), and a
  // session of its own, so that no terminal is the program's.
  bool closeStandardInput = false;
  bool newSession = false;
};

struct ExecPlan {
  std::string path;  // program file, PATH already searched
  std::vector<std::string> args;
  std::vector<std::string> env;  // the whole environment, NAME=value
  std::vector<char*> argv;       // pointers into args, null-terminated
  std::vector<char*> envp;       // pointers into env, null-terminated
  ChildSetup setup;
};

// The parent's environment with setup's changes applied.
ExecPlan PrepareExec(const ChildSetup& setup);

// In the child: signals back to default, limits, working directory, exec. On
// failure writes errno as an int to errorFd (when >= 0) and exits with 127.
[[noreturn]] void ExecPlanned(const ExecPlan& plan, int errorFd);
