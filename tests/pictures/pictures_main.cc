// zerith-pictures: the pictures of the installer in docs/pictures/, made from
// a real run. It packs sample/ with a fixed title, runs the installer in the
// pseudo-terminal harness, types a destination and keys as a user would, and
// keeps the screen at three moments that come out the same on every run:
//
//   destination.svg  the destination screen, its animation over, with the
//                    destination typed
//   extraction.svg   every file extracted, each status line with its full
//                    progress bar, and the prompt for a key
//   closing.svg      the closing screen after the installer has ended
//
//   zerith-pictures DIR          writes the pictures into DIR
//   zerith-pictures --check DIR  makes them and compares them with DIR's
#include <cstdio>
#include <cstring>
#include <string>

#include "pictures/screen_svg.h"
#include "support/child_process.h"
#include "support/pty_harness.h"
#include "support/temp_dir.h"

namespace {

constexpr const char* Title = "Zerith Sample Collection";
constexpr const char* Destination = "ZERITH\\SAMPLE";  // below the working directory
constexpr int TimeoutMs = 20000;
constexpr int QuietMs = 500;  // no output for this long: the screen stands still

struct Picture {
  const char* file;
  std::string svg;
};

bool Fail(const std::string& message, const PtyProcess* p = nullptr) {
  std::fprintf(stderr, "zerith-pictures: %s\n", message.c_str());
  if (p) std::fprintf(stderr, "%s\n", DumpScreen(*p).c_str());
  return false;
}

bool Settle(PtyProcess& p, const char* text) {
  if (!WaitForText(p, text, TimeoutMs)) return Fail(std::string("no \"") + text + "\"", &p);
  if (!WaitForQuiet(p, QuietMs, TimeoutMs)) return Fail("the screen does not settle", &p);
  return true;
}

bool MakePictures(const TempDir& temp, Picture (&pictures)[3]) {
  const std::string installer = temp.path + "/sample.run";
  const ProgramResult packed = RunProgram(
      {ZERITH_PACK_PATH, "--title", Title, "-o", installer, ZERITH_SOURCE_DIR "/sample"});
  if (packed.exitCode != 0) return Fail("packing failed: " + DescribeResult(packed));
  if (!WriteWholeFile(temp.path + "/run/.keep", "")) return Fail("cannot make " + temp.path);

  ChildSetup setup;
  setup.argv = {installer};
  setup.workingDir = temp.path + "/run";
  // One row more than the picture, so the ending leaves the screen in place.
  PtyProcess p = StartInPty(setup, TerminalRows + 1);
  if (!p.startError.empty()) return Fail(p.startError);
  if (!Settle(p, "where to extract")) return false;
  SendKeys(p, Destination, 20);
  if (!Settle(p, "SAMPLE")) return false;
  pictures[0].svg = ScreenToSvg(p.screen);

  SendKeys(p, KeyEnter);
  if (!Settle(p, "create it?")) return false;
  SendKeys(p, "y");
  if (!Settle(p, "Press a key to continue")) return false;
  pictures[1].svg = ScreenToSvg(p.screen);

  SendKeys(p, KeyEnter);
  int exitCode = -1;
  if (!WaitForExit(p, TimeoutMs, &exitCode)) return Fail("the installer does not end", &p);
  if (!ScreenContains(p, "All Done!")) return Fail("no closing message", &p);
  pictures[2].svg = ScreenToSvg(p.screen);
  return true;
}

bool WritePictures(const std::string& directory, const Picture (&pictures)[3]) {
  for (const Picture& picture : pictures) {
    const std::string path = directory + "/" + picture.file;
    if (!WriteWholeFile(path, picture.svg)) return Fail("cannot write " + path);
    std::printf("%s\n", path.c_str());
  }
  return true;
}

bool CheckPictures(const std::string& directory, const Picture (&pictures)[3]) {
  bool same = true;
  for (const Picture& picture : pictures) {
    const std::string path = directory + "/" + picture.file;
    if (ReadWholeFile(path) != picture.svg) {
      same = Fail(path + " differs from the screen of this run; scripts/pictures.sh makes it anew");
    }
  }
  if (same) std::printf("zerith-pictures: the pictures in %s match this run\n", directory.c_str());
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
  if (argc != 2 && !check) {
    std::fprintf(stderr, "usage: zerith-pictures [--check] DIR\n");
    return 2;
  }
  const std::string directory = argv[argc - 1];
  Picture pictures[3] = {{"destination.svg", {}}, {"extraction.svg", {}}, {"closing.svg", {}}};
  TempDir temp = MakeTempDir("pictures");
  if (temp.path.empty()) return Fail("cannot make a temporary directory") ? 0 : 1;
  bool ok = MakePictures(temp, pictures);
  RemoveTempDir(temp);
  if (ok) ok = check ? CheckPictures(directory, pictures) : WritePictures(directory, pictures);
  return ok ? 0 : 1;
}
