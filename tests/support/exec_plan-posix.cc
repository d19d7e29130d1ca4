/*
 * Splits the start of a program at the fork. PrepareExec does what needs memory: it finds the
 * program file, merges the environment and lays out the pointer arrays execve takes. ExecPlanned
 * then only walks that finished plan, turning it into system calls in a fixed order and handing
 * the first error to the parent through a descriptor.
 */
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "exec_plan.h"

extern char** environ;

namespace {

std::string NameOf(const std::string& assignment) {
  return assignment.substr(0, assignment.find('='));
}

// execve does not search PATH, and execvpe would do it after the fork.
std::string SearchPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  // The bound includes dirs.size(), so an empty PATH or a trailing colon still gives one empty
  // entry, tried as the current directory: with "/bin:" the second round has start 5, equal to the
  // size, and tries "./program".
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return program;
}

bool Changed(const ChildSetup& setup, const std::string& name) {
  for (const std::string& added : setup.environment) {
    if (NameOf(added) == name) return true;
  }
  for (const std::string& removed : setup.unsetEnvironment) {
    if (removed == name) return true;
  }
  return false;
}

int ResourceOf(LimitKind kind) {
  switch (kind) {
    case LimitKind::FileSize:
      return RLIMIT_FSIZE;
    case LimitKind::OpenFiles:
      return RLIMIT_NOFILE;
    case LimitKind::AddressSpace:
      return RLIMIT_AS;
    case LimitKind::CpuSeconds:
      return RLIMIT_CPU;
  }
  return RLIMIT_FSIZE;
}

}  // namespace

ExecPlan PrepareExec(const ChildSetup& setup) {
  ExecPlan plan;
  plan.setup = setup;
  plan.path = setup.argv.empty() ? std::string() : SearchPath(setup.argv[0]);
  plan.args = setup.argv;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // Inherited entries that setup names are dropped here, so an added value replaces the old one
    // instead of standing beside it.
    if (!Changed(setup, NameOf(*entry))) plan.env.push_back(*entry);
  }
  for (const std::string& added : setup.environment) plan.env.push_back(added);
  // The pointers aim into plan.args and plan.env, so both must be complete before this point: a
  // later push_back could move the strings. A copied plan would still point into the first one.
  for (std::string& arg : plan.args) plan.argv.push_back(arg.data());
  plan.argv.push_back(nullptr);
  for (std::string& entry : plan.env) plan.envp.push_back(entry.data());
  plan.envp.push_back(nullptr);
  return plan;
}

void ExecPlanned(const ExecPlan& plan, int errorFd) {
  // Ignored signals and the signal mask survive execve, so both are reset here. The calls for
  // SIGKILL and SIGSTOP fail, which does no harm.
  for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
  if (plan.setup.ignoreFileSizeSignal) signal(SIGXFSZ, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  bool ready = true;
  for (const ResourceLimit& limit : plan.setup.limits) {
    rlimit value{static_cast<rlim_t>(limit.value), static_cast<rlim_t>(limit.value)};
    // Once one step has failed, ready skips the later ones, so errno below still belongs to that
    // step.
    ready = ready && setrlimit(ResourceOf(limit.kind), &value) == 0;
  }
  if (ready && !plan.setup.workingDir.empty()) ready = chdir(plan.setup.workingDir.c_str()) == 0;
  if (ready) execve(plan.path.c_str(), plan.argv.data(), plan.envp.data());
  int error = errno;
  if (errorFd >= 0) {
    ssize_t ignored = write(errorFd, &error, sizeof error);
    (void)ignored;
  }
  // _exit runs no atexit handlers and flushes no stdio buffers, which the fork copied from the
  // parent.
  _exit(127);
}
