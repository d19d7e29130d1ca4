#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "pack/host.h"
#include "platform/write_all.h"

namespace {

// The temporary installer, for the signal handler; empty when none.
char PendingTempPath[PATH_MAX + 1];
// The signals that end a pack from outside: ^C, kill, a closed terminal.
constexpr int RemovingSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemovePendingAndDie(int signalNumber) {
  if (PendingTempPath[0] != 0) unlink(PendingTempPath);
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

EntryKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::RegularFile;
  if (S_ISDIR(mode)) return EntryKind::Directory;
  if (S_ISLNK(mode)) return EntryKind::SymbolicLink;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return EntryKind::Device;
  if (S_ISSOCK(mode)) return EntryKind::Socket;
  if (S_ISFIFO(mode)) return EntryKind::Fifo;
  return EntryKind::Other;
}

bool ReadLinkTarget(const std::string& path, std::string* target, std::string* error) {
  char buffer[PATH_MAX + 1];
  const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
  if (n < 0) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  // A target as long as the buffer may have been cut: none that long is
  // stored anyway, and the whole of one this long is not needed.
  target->assign(buffer, static_cast<size_t>(n));
  return true;
}

bool WalkDirectory(const std::string& root, const std::string& relative,
                   std::vector<TreeEntry>* entries, std::string* error) {
  const std::string path = relative.empty() ? root : root + "/" + relative;
  DIR* dir = opendir(path.c_str());
  if (!dir) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.push_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string below = relative.empty() ? name : relative + "/" + name;
    struct stat info;
    if (lstat((root + "/" + below).c_str(), &info) != 0) {
      *error = root + "/" + below + ": " + std::strerror(errno);
      return false;
    }
    const EntryKind kind = KindOf(info.st_mode);
    std::string target;
    if (kind == EntryKind::SymbolicLink && !ReadLinkTarget(root + "/" + below, &target, error))
      return false;
    entries->push_back({below,
                        kind,
                        kind == EntryKind::RegularFile ? uint64_t(info.st_size) : 0,
                        {uint64_t(info.st_dev), uint64_t(info.st_ino)},
                        static_cast<uint16_t>(info.st_mode & 0777),
                        target});
    if (kind == EntryKind::Directory && !WalkDirectory(root, below, entries, error)) return false;
  }
  return true;
}

}  // namespace

bool WalkTree(const std::string& root, std::vector<TreeEntry>* entries, std::string* error) {
  return WalkDirectory(root, "", entries, error);
}

bool CheckDirectory(const std::string& path, std::string* error) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    *error = std::strerror(ENOTDIR);
    return false;
  }
  return true;
}

bool IdentifyFile(const std::string& path, FileIdentity* identity) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return false;
  *identity = {uint64_t(info.st_dev), uint64_t(info.st_ino)};
  return true;
}

bool ResolvePath(const std::string& path, std::string* resolved, std::string* error) {
  char buffer[PATH_MAX + 1];
  if (!realpath(path.c_str(), buffer)) {
    *error = std::strerror(errno);
    return false;
  }
  *resolved = buffer;
  return true;
}

std::string ExecutableDirectory() {
  char buffer[PATH_MAX + 1];
  const ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
  if (n <= 0) return ".";
  std::string path(buffer, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool StandardErrorIsTerminal() {
  return isatty(STDERR_FILENO) == 1;
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  bytes->clear();
  uint8_t buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    bytes->insert(bytes->end(), buffer, buffer + n);
  }
  close(fd);
  return true;
}

bool OpenInput(const std::string& path, InputReader* reader, std::string* error) {
  reader->descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (reader->descriptor < 0) {
    *error = std::strerror(errno);
    return false;
  }
  return true;
}

bool InputSize(const InputReader& reader, uint64_t* size, std::string* error) {
  struct stat info;
  if (fstat(reader.descriptor, &info) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  *size = static_cast<uint64_t>(info.st_size);
  return true;
}

bool ReadInput(InputReader& reader, uint8_t* bytes, size_t count, size_t* got, std::string* error) {
  *got = 0;
  while (*got < count) {
    const ssize_t n = read(reader.descriptor, bytes + *got, count - *got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    *got += static_cast<size_t>(n);
  }
  return true;
}

void CloseInput(InputReader& reader) {
  if (reader.descriptor >= 0) close(reader.descriptor);
  reader.descriptor = -1;
}

bool BeginOutput(const std::string& finalPath, PendingOutput* output, std::string* error) {
  output->finalPath = finalPath;
  output->tempPath = finalPath + ".partial-XXXXXX";
  if (output->tempPath.size() > PATH_MAX) {
    *error = "path too long";
    return false;
  }
  std::vector<char> name(output->tempPath.begin(), output->tempPath.end());
  name.push_back(0);
  // Block the signals while the handler's path and the file come into being.
  sigset_t block, previous;
  sigemptyset(&block);
  for (const int number : RemovingSignals) sigaddset(&block, number);
  sigprocmask(SIG_BLOCK, &block, &previous);
  output->descriptor = mkstemp(name.data());
  const int saved = errno;
  if (output->descriptor >= 0) {
    output->tempPath = name.data();
    std::memcpy(PendingTempPath, name.data(), name.size());
    struct sigaction action = {};
    action.sa_handler = RemovePendingAndDie;
    sigemptyset(&action.sa_mask);
    for (const int number : RemovingSignals) {
      // A signal ignored by whoever started the pack (nohup) stays ignored.
      struct sigaction before;
      if (sigaction(number, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
        sigaction(number, &action, nullptr);
    }
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (output->descriptor < 0) {
    *error = std::strerror(saved);
    output->tempPath.clear();
    return false;
  }
  return true;
}

bool WriteOutput(PendingOutput& output, const uint8_t* bytes, size_t count, std::string* error) {
  if (WriteAll(output.descriptor, bytes, count) == count) return true;
  *error = std::strerror(errno);
  return false;
}

bool RewriteOutput(PendingOutput& output, uint64_t offset, const uint8_t* bytes, size_t count,
                   std::string* error) {
  while (count > 0) {
    const ssize_t n = pwrite(output.descriptor, bytes, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = std::strerror(n < 0 ? errno : ENOSPC);
      return false;
    }
    bytes += n;
    offset += static_cast<uint64_t>(n);
    count -= static_cast<size_t>(n);
  }
  return true;
}

bool FinishOutput(PendingOutput& output, std::string* error) {
  if (fchmod(output.descriptor, 0755) != 0 || close(output.descriptor) != 0) {
    *error = std::strerror(errno);
    output.descriptor = -1;
    return false;
  }
  output.descriptor = -1;
  if (rename(output.tempPath.c_str(), output.finalPath.c_str()) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  PendingTempPath[0] = 0;
  output.tempPath.clear();
  return true;
}

void AbandonOutput(PendingOutput& output) {
  if (output.descriptor >= 0) close(output.descriptor);
  output.descriptor = -1;
  if (!output.tempPath.empty()) unlink(output.tempPath.c_str());
  PendingTempPath[0] = 0;
  output.tempPath.clear();
}
