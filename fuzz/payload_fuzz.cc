// Random bytes as the records that follow the title block, design records and
// extended ones alike: the record walk and the extraction must end, by
// returning or by a stop, without touching memory out of bounds (the
// sanitizers watch), without creating anything outside the destination,
// without leaving a link there that leads out of it, and without leaving a
// staged file's temporary name behind. The walk of --list and --check then
// reads the same bytes, with and without decoding, and formats every line;
// the decoding walk takes them as a version 3 payload, a settings record
// first.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "extract/extract.h"
#include "extract/run_files.h"
#include "payload/payload_walk.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "screen/screen_model.h"

namespace {

struct Stopped {
  int code;
};

void ThrowOnExit(int code) {
  throw Stopped{code};
}

// Per process: /tmp/zerith-payload-fuzz-XXXXXX holding payload.bin and dest/.
std::string workDir;

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

// Directories the payload made read-only or closed are opened up first.
int OpenUpDirectory(const char* path, const struct stat* info, int type, struct FTW*) {
  if (type == FTW_D || type == FTW_DNR) chmod(path, (info->st_mode & 0777) | 0700);
  return 0;
}

void RemoveBelow(const std::string& path) {
  nftw(path.c_str(), OpenUpDirectory, 16, FTW_PHYS);
  nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

size_t destLength;

// Walks the link's own path below the destination, then its target, by
// name alone: ".." must never climb above the destination.
int CheckLink(const char* path, const struct stat*, int type, struct FTW*) {
  if (type != FTW_SL && type != FTW_SLN) return 0;
  char target[4096];
  const ssize_t n = readlink(path, target, sizeof target - 1);
  if (n <= 0) abort();
  target[n] = '\0';
  if (target[0] == '/') {
    fprintf(stderr, "absolute link %s -> %s\n", path, target);
    abort();
  }
  std::string walk = std::string(path + destLength);
  walk = walk.substr(0, walk.rfind('/') + 1) + target;
  int depth = 0;
  size_t at = 0;
  while (at <= walk.size()) {
    size_t end = walk.find('/', at);
    if (end == std::string::npos) end = walk.size();
    const std::string component = walk.substr(at, end - at);
    if (component == "..")
      --depth;
    else if (!component.empty() && component != ".")
      ++depth;
    if (depth < 0) {
      fprintf(stderr, "link leaving the destination: %s -> %s\n", path, target);
      abort();
    }
    at = end + 1;
  }
  return 0;
}

void CheckLinksStayInside(const std::string& dest) {
  destLength = dest.size();
  nftw(dest.c_str(), CheckLink, 16, FTW_PHYS);
}

void RemoveWorkDir() {
  RemoveBelow(workDir);
}

bool SetUpOnce() {
  char pattern[] = "/tmp/zerith-payload-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) abort();
  workDir = pattern;
  atexit(RemoveWorkDir);
  // The stop message of every run would drown the fuzzer's own output.
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0) dup2(null, 1);
  InitScreenModel();
  SetExitHookForTests(ThrowOnExit);
  return true;
}

// Only payload.bin and dest/ may exist in the work directory afterwards.
void CheckNothingOutsideDestination() {
  DIR* dir = opendir(workDir.c_str());
  if (dir == nullptr) abort();
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    if (strcmp(name, "payload.bin") == 0 || strcmp(name, "dest") == 0) continue;
    fprintf(stderr, "written outside the destination: %s\n", name);
    abort();
  }
  closedir(dir);
}

int CheckNotStaged(const char* path, const struct stat*, int, struct FTW* entry) {
  if (strncmp(path + entry->base, StagedNamePrefix, strlen(StagedNamePrefix)) == 0) {
    fprintf(stderr, "a staged file left behind: %s\n", path);
    abort();
  }
  return 0;
}

std::string DosPath(const std::string& hostPath) {
  std::string dos = "C:" + hostPath;
  for (char& c : dos) {
    if (c == '/') c = '\\';
  }
  return dos;
}

// The records as the title block would leave them, to their end or the first
// fault.
void WalkAndFormat(const std::string& path, bool decode) {
  static InstallerSettings settings;
  static char setupLine[SetupLineMax];
  static uint8_t input[ChunkBufferSize];
  static uint8_t output[ChunkBufferSize];
  DosFile file;
  OpenExisting(file, TextOf(DosPath(path).c_str()), 1);
  if (TakeIoResult() != 0) abort();
  PayloadWalk walk{.file = &file, .input = input, .output = output};
  walk.position = TitleBlockSize;
  WalkFault fault = WalkFault::None;
  if (decode) {
    walk.sealVersion = SettingsSealVersion;
    settings = InstallerSettings{};
    fault = ReadSettings(walk, &settings);
    LineBuffer setup = LineInto(setupLine);
    FormatSetupLine(settings, setup);
  }
  char text[PayloadLineMax];
  while (fault == WalkFault::None && !PayloadWalkEnded(walk)) {
    WalkedRecord record;
    fault = WalkRecord(walk, decode, &record);
    LineBuffer listed = LineInto(text);
    FormatListingLine(record, listed);
    LineBuffer checked = LineInto(text);
    FormatCheckLine(walk, fault, record, checked);
  }
  LineBuffer ended = LineInto(text);
  DescribeWalkFault(walk, fault, ended);
  CloseFile(file);
  TakeIoResult();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SetUpOnce();
  (void)ready;
  const std::string payload = workDir + "/payload.bin";
  const std::string dest = workDir + "/dest";
  FILE* file = fopen(payload.c_str(), "wb");
  if (file == nullptr) abort();
  if (size > 0 && fwrite(data, 1, size, file) != size) abort();
  fclose(file);
  mkdir(dest.c_str(), 0777);

  OpenExisting(InstallerFile, TextOf(DosPath(payload).c_str()), 1);
  if (TakeIoResult() != 0) abort();
  AssignText(DestinationPath, TextOf((DosPath(dest) + "\\").c_str()));
  SetWindow(14, 11, 79, 18);
  SetCursor(14, 11);
  CurrentAttribute = 7;
  try {
    ExtractAll();
  } catch (const Stopped&) {
  }
  // Every ending closes the installer file; a descriptor left open would
  // exhaust them over a long run.
  if (InstallerFile.handle >= 0) abort();
  TakeIoResult();

  for (const bool decode : {false, true}) WalkAndFormat(payload, decode);

  CheckNothingOutsideDestination();
  CheckLinksStayInside(dest);
  nftw(dest.c_str(), CheckNotStaged, 16, FTW_PHYS);
  RemoveBelow(dest);
  return 0;
}
