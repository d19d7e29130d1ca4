#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include "support/child_process.h"
#include "support/dos_programs.h"
#include "support/dosbox_session.h"
#include "support/exec_plan.h"
#include "support/temp_dir.h"

namespace {

// The screen is read this often, and counts as settled after this many reads
// that show it unchanged: long enough to see the cursor's blink both ways.
constexpr int PollMs = 40;
constexpr int SettledPolls = 10;
constexpr int StartTimeoutMs = 20000;
// The displays tried for the X server, above those a desktop would use.
constexpr int FirstDisplay = 20;
constexpr int LastDisplay = 199;
constexpr int KeyDelayMs = 40;
constexpr int StopGraceMs = 2000;
constexpr int HighestExitCode = 255;
// An S3 card draws text cells 8 pixels wide.
constexpr int CellWidth = 8;
constexpr int PixelWidth = DosColumns * CellWidth;
constexpr int PixelHeight = DosRows * DosGlyphHeight;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SleepMs(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string DisplayName(const DosBoxSession& session) {
  return ":" + std::to_string(session.display);
}

// Starts a program in a process group of its own, its output into a log.
int Spawn(const ChildSetup& setup, const std::string& logPath) {
  const ExecPlan plan = PrepareExec(setup);
  const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (log < 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    dup2(devNull, 0);
    dup2(log, 1);
    dup2(log, 2);
    ExecPlanned(plan, -1);
  }
  close(log);
  return pid;
}

// Stops a process group: politely first, so that the X server removes its
// lock file and socket, then for good.
void EndProcess(int& pid) {
  if (pid < 0) return;
  kill(-pid, SIGTERM);
  const int64_t deadline = NowMs() + StopGraceMs;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (NowMs() >= deadline) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    SleepMs(10);
  }
  pid = -1;
}

ProgramResult Xdotool(const DosBoxSession& session, std::vector<std::string> args) {
  ProgramRun run;
  run.child.argv = {"xdotool"};
  run.child.argv.insert(run.child.argv.end(), args.begin(), args.end());
  run.child.environment = {"DISPLAY=" + DisplayName(session)};
  run.timeoutMs = 10000;
  return RunProgram(run);
}

// Whether an X server takes connections on the display's socket.
bool XServerListens(int display) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "/tmp/.X11-unix/X%d", display);
  const bool listens = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return listens;
}

// Whether the display's lock file names the process: X servers write their
// process id into it when they get the display.
bool HoldsXLock(int display, int pid) {
  const std::string text = ReadWholeFile("/tmp/.X" + std::to_string(display) + "-lock");
  return !text.empty() && std::atoi(text.c_str()) == pid;
}

// Starts the X server on one display. It ends at once when another server
// holds the display's lock file; the display is its own once the lock names
// it and its socket takes connections. Without -noreset the server would
// start anew each time its last client left, the probe of its socket
// included, and refuse the next meanwhile. (-displayfd would pick a display, but
// takes no lock, so two servers started at the same moment could share one.)
bool TryXServer(DosBoxSession& session, int display) {
  ChildSetup setup;
  setup.argv = {"Xvfb",
                ":" + std::to_string(display),
                "-screen",
                "0",
                std::to_string(PixelWidth) + "x" + std::to_string(PixelHeight) + "x24",
                "-fbdir",
                session.dir,
                "-nolisten",
                "tcp",
                "-nocursor",
                "-noreset"};
  session.xvfbPid = Spawn(setup, session.dir + "/xvfb.log");
  if (session.xvfbPid < 0) return false;
  const int64_t deadline = NowMs() + StartTimeoutMs;
  while (NowMs() < deadline) {
    if (waitpid(session.xvfbPid, nullptr, WNOHANG) != 0) {
      session.xvfbPid = -1;
      return false;
    }
    if (HoldsXLock(display, session.xvfbPid) && XServerListens(display)) {
      session.display = display;
      return true;
    }
    SleepMs(20);
  }
  EndProcess(session.xvfbPid);
  return false;
}

bool Exists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

// The first display that no X server has and no other session is trying:
// sessions take a lock of their own on a display before they start a server
// there, since an X server that fails to get a display's lock can still
// remove it as it ends, letting a third one take the display beside the
// first.
bool StartXServer(DosBoxSession& session) {
  for (int display = FirstDisplay; display <= LastDisplay; ++display) {
    const std::string name = std::to_string(display);
    const int lock = open(("/tmp/zerith-x-display-" + name + ".lock").c_str(),
                          O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock < 0) continue;
    if (flock(lock, LOCK_EX | LOCK_NB) == 0 && !Exists("/tmp/.X" + name + "-lock") &&
        !Exists("/tmp/.X11-unix/X" + name) && TryXServer(session, display)) {
      session.displayLock = lock;
      return true;
    }
    close(lock);
  }
  return false;
}

std::string DosBoxConf(const DosBoxSetup& setup, const std::string& driveD) {
  return "[sdl]\nfullscreen=false\noutput=surface\nwindowresolution=original\n"
         "autolock=false\nusescancodes=false\nwaitonerror=false\npriority=normal,normal\n"
         "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
         "[render]\nframeskip=0\naspect=false\nscaler=none\n"
         "[cpu]\ncore=normal\ncputype=auto\ncycles=fixed " +
         std::to_string(setup.cycles) +
         "\n"
         "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\ntandy=off\n"
         "[sblaster]\nsbtype=none\n[gus]\ngus=false\n[midi]\nmpu401=none\n"
         "[dos]\nkeyboardlayout=none\n"
         "[autoexec]\nmount c \"" +
         setup.driveC + "\"\nmount d \"" + driveD + "\"\n" +
         (setup.readOnlyDriveE.empty() ? ""
                                       : "mount e \"" + setup.readOnlyDriveE + "\" -t cdrom\n") +
         "d:\\run.bat\n";
}

// The command, then its exit code from a descending chain of tests, one
// label per code.
std::string RunBatch(const DosBoxSetup& setup) {
  std::string batch = "@echo off\r\nc:\r\n" + setup.command + "\r\n";
  for (int code = HighestExitCode; code >= 1; --code) {
    batch += "if errorlevel " + std::to_string(code) + " goto e" + std::to_string(code) + "\r\n";
  }
  batch += "echo 0>d:\\rc.txt\r\ngoto end\r\n";
  for (int code = HighestExitCode; code >= 1; --code) {
    batch += ":e" + std::to_string(code) + "\r\necho " + std::to_string(code) +
             ">d:\\rc.txt\r\ngoto end\r\n";
  }
  batch += ":end\r\n";
  if (setup.holdScreen) batch += "d:\\hold.com\r\n";
  return batch + "exit\r\n";
}

bool FindWindow(DosBoxSession& session) {
  const int64_t deadline = NowMs() + StartTimeoutMs;
  while (NowMs() < deadline) {
    const ProgramResult found = Xdotool(session, {"search", "--name", "DOSBox"});
    if (found.exitCode == 0 && !found.out.empty()) {
      session.window = found.out.substr(0, found.out.find('\n'));
      // Keys go to the focused window; the pointer in it too, should focus
      // follow the pointer.
      Xdotool(session,
              {"mousemove", std::to_string(PixelWidth / 2), std::to_string(PixelHeight / 2)});
      return Xdotool(session, {"windowfocus", session.window}).exitCode == 0;
    }
    if (waitpid(session.dosboxPid, nullptr, WNOHANG) != 0) return false;
    SleepMs(100);
  }
  return false;
}

std::string Tail(const std::string& path) {
  const std::string text = ReadWholeFile(path);
  constexpr size_t shown = 2000;
  return text.size() > shown ? text.substr(text.size() - shown) : text;
}

bool SameBlock(const DosFrame& a, const DosFrame& b, int cell) {
  const int left = cell % DosColumns * CellWidth;
  const int top = cell / DosColumns * DosGlyphHeight;
  for (int y = top; y < top + DosGlyphHeight; ++y) {
    for (int x = left; x < left + CellWidth; ++x) {
      if (a.pixels[y * a.width + x] != b.pixels[y * b.width + x]) return false;
    }
  }
  return true;
}

// The cells whose pixels differ, at most two (more say no less).
std::vector<int> ChangedCells(const DosFrame& a, const DosFrame& b) {
  std::vector<int> changed;
  for (int cell = 0; cell < DosColumns * DosRows && changed.size() < 2; ++cell) {
    if (!SameBlock(a, b, cell)) changed.push_back(cell);
  }
  return changed;
}

// Whether on is off with the cursor drawn over it: a band of whole pixel
// rows, all in one colour, the cell's foreground unless the cell is blank.
bool ShowsCursorOver(const DosGlyphs& glyphs, const DosFrame& off, const DosFrame& on, int cell) {
  const int column = cell % DosColumns;
  const int row = cell / DosColumns;
  const DosCell under = DecodeCell(glyphs, off, column, row);
  if (under.code < 0) return false;
  auto at = [&](int x, int y) {
    return static_cast<size_t>(row * DosGlyphHeight + y) * on.width + column * CellWidth + x;
  };
  int first = -1;
  int last = -1;
  for (int y = 0; y < DosGlyphHeight; ++y) {
    bool differs = false;
    for (int x = 0; x < CellWidth; ++x)
      differs = differs || on.pixels[at(x, y)] != off.pixels[at(x, y)];
    if (!differs) continue;
    if (last >= 0 && last != y - 1) return false;
    if (first < 0) first = y;
    last = y;
    for (int x = 0; x < CellWidth; ++x) {
      if (on.pixels[at(x, y)] != on.pixels[at(0, first)]) return false;
    }
  }
  if (first < 0) return false;
  return under.code == 32 || on.pixels[at(0, first)] == glyphs.palette[under.fg];
}

void CopyBlock(const DosFrame& from, DosFrame& to, int cell) {
  const int left = cell % DosColumns * CellWidth;
  const int top = cell / DosColumns * DosGlyphHeight;
  for (int y = top; y < top + DosGlyphHeight; ++y) {
    for (int x = left; x < left + CellWidth; ++x)
      to.pixels[y * to.width + x] = from.pixels[y * from.width + x];
  }
}

}  // namespace

DosBoxSession::DosBoxSession(DosBoxSession&& other) noexcept {
  *this = std::move(other);
}

DosBoxSession& DosBoxSession::operator=(DosBoxSession&& other) noexcept {
  if (this != &other) {
    StopDosBox(*this);
    xvfbPid = std::exchange(other.xvfbPid, -1);
    dosboxPid = std::exchange(other.dosboxPid, -1);
    display = std::exchange(other.display, -1);
    displayLock = std::exchange(other.displayLock, -1);
    dir = std::move(other.dir);
    other.dir.clear();
    window = std::move(other.window);
    startError = std::move(other.startError);
    exited = other.exited;
  }
  return *this;
}

DosBoxSession::~DosBoxSession() {
  StopDosBox(*this);
}

DosBoxSession StartDosBox(const DosBoxSetup& setup) {
  DosBoxSession session;
  TempDir dir = MakeTempDir("dosbox");
  session.dir = dir.path;
  if (session.dir.empty()) {
    session.startError = "no temporary folder";
    return session;
  }
  const std::string driveD = session.dir + "/d";
  if (!WriteWholeFile(driveD + "/RUN.BAT", RunBatch(setup)) ||
      !WriteWholeFile(driveD + "/HOLD.COM", KeyWaitProgram()) ||
      !WriteWholeFile(session.dir + "/dosbox.conf", DosBoxConf(setup, driveD)) ||
      !WriteWholeFile(session.dir + "/home/.keep", "")) {
    session.startError = "cannot write the session's files in " + session.dir;
    return session;
  }
  if (!StartXServer(session)) {
    session.startError = "Xvfb did not start";
    return session;
  }
  ChildSetup dosbox;
  dosbox.argv = {"dosbox", "-conf", session.dir + "/dosbox.conf"};
  // Its own home, so that no settings of the user's are read or written.
  // X11 only: without it SDL would fall back to drawing in characters on
  // standard output when the display cannot be opened.
  dosbox.environment = {"DISPLAY=" + DisplayName(session), "HOME=" + session.dir + "/home",
                        "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"};
  session.dosboxPid = Spawn(dosbox, session.dir + "/dosbox.log");
  if (session.dosboxPid < 0 || !FindWindow(session)) {
    session.startError = "DOSBox's window did not appear";
  }
  return session;
}

void StopDosBox(DosBoxSession& session) {
  if (!session.exited) EndProcess(session.dosboxPid);
  session.dosboxPid = -1;
  EndProcess(session.xvfbPid);
  if (session.displayLock >= 0) close(session.displayLock);
  session.displayLock = -1;
  TempDir dir{session.dir};
  RemoveTempDir(dir);
  session.dir.clear();
}

bool TypeDosText(DosBoxSession& session, const std::string& text) {
  return Xdotool(session, {"type", "--delay", std::to_string(KeyDelayMs), "--", text}).exitCode ==
         0;
}

bool PressDosKeys(DosBoxSession& session, const std::string& keys) {
  std::vector<std::string> args = {"key", "--delay", std::to_string(KeyDelayMs)};
  size_t start = 0;
  while (start < keys.size()) {
    size_t end = keys.find(' ', start);
    if (end == std::string::npos) end = keys.size();
    if (end > start) args.push_back(keys.substr(start, end - start));
    start = end + 1;
  }
  return Xdotool(session, args).exitCode == 0;
}

bool ReadDosFrame(const DosBoxSession& session, DosFrame* frame, std::string* error) {
  return ReadXwdFrame(session.dir + "/Xvfb_screen0", frame, error);
}

bool WaitForDosFrame(DosBoxSession& session, const std::function<bool(const DosFrame&)>& done,
                     int timeoutMs, DosFrame* frame) {
  const int64_t deadline = NowMs() + timeoutMs;
  std::string error;
  do {
    if (ReadDosFrame(session, frame, &error) && done(*frame)) return true;
    SleepMs(PollMs);
  } while (NowMs() < deadline);
  return false;
}

bool WaitForSettledScreen(DosBoxSession& session, const DosGlyphs& glyphs, int timeoutMs,
                          DosScreen* screen) {
  const int64_t deadline = NowMs() + timeoutMs;
  DosFrame reference;
  int steady = -1;  // no reference yet
  int cursorCell = -1;
  std::string error;
  while (NowMs() < deadline) {
    DosFrame frame;
    if (!ReadDosFrame(session, &frame, &error) || !FrameFitsCells(frame, glyphs.cellWidth)) {
      steady = -1;
    } else if (steady < 0) {
      reference = std::move(frame);
      steady = 0;
      cursorCell = -1;
    } else {
      const std::vector<int> changed = ChangedCells(reference, frame);
      if (changed.empty()) {
        ++steady;
      } else if (changed.size() == 1 && (cursorCell < 0 || cursorCell == changed[0]) &&
                 ShowsCursorOver(glyphs, reference, frame, changed[0])) {
        cursorCell = changed[0];
        ++steady;
      } else if (changed.size() == 1 && (cursorCell < 0 || cursorCell == changed[0]) &&
                 ShowsCursorOver(glyphs, frame, reference, changed[0])) {
        // The reference keeps the cell as it is under the cursor.
        cursorCell = changed[0];
        CopyBlock(frame, reference, cursorCell);
        ++steady;
      } else {
        reference = std::move(frame);
        steady = 0;
        cursorCell = -1;
      }
    }
    if (steady >= SettledPolls) {
      *screen = DecodeScreen(glyphs, reference);
      screen->cursorColumn = cursorCell < 0 ? 0 : cursorCell % DosColumns + 1;
      screen->cursorRow = cursorCell < 0 ? 0 : cursorCell / DosColumns + 1;
      return true;
    }
    SleepMs(PollMs);
  }
  return false;
}

bool WaitForDosScreen(DosBoxSession& session, const DosGlyphs& glyphs,
                      const std::function<bool(const DosScreen&)>& done, int timeoutMs,
                      DosScreen* screen) {
  const int64_t deadline = NowMs() + timeoutMs;
  while (NowMs() < deadline) {
    const int left = static_cast<int>(deadline - NowMs());
    if (WaitForSettledScreen(session, glyphs, left, screen) && done(*screen)) return true;
  }
  return false;
}

bool WaitForDosText(DosBoxSession& session, const DosGlyphs& glyphs, const std::string& text,
                    int timeoutMs, DosScreen* screen) {
  return WaitForDosScreen(
      session, glyphs, [&](const DosScreen& s) { return DosScreenContains(s, text); }, timeoutMs,
      screen);
}

bool WaitForDosBoxExit(DosBoxSession& session, int timeoutMs) {
  if (session.exited) return true;
  if (session.dosboxPid < 0) return false;
  const int64_t deadline = NowMs() + timeoutMs;
  do {
    int status = 0;
    if (waitpid(session.dosboxPid, &status, WNOHANG) == session.dosboxPid) {
      session.exited = true;
      session.dosboxPid = -1;
      return true;
    }
    SleepMs(PollMs);
  } while (NowMs() < deadline);
  return false;
}

int DosExitCode(const DosBoxSession& session) {
  std::string text;
  if (!ReadWholeFile(session.dir + "/d/RC.TXT", &text) || text.empty()) return -1;
  return std::atoi(text.c_str());
}

bool WaitForDosExitCode(DosBoxSession& session, int timeoutMs, int* code) {
  const int64_t deadline = NowMs() + timeoutMs;
  do {
    *code = DosExitCode(session);
    if (*code >= 0) return true;
    SleepMs(PollMs);
  } while (NowMs() < deadline);
  return false;
}

std::string DescribeDosBox(const DosBoxSession& session) {
  std::string out = "DOSBox on display " + std::to_string(session.display) + ", " +
                    (session.exited ? "ended" : "running") + ", folder " + session.dir + "\n";
  if (!session.startError.empty()) out += "start: " + session.startError + "\n";
  out += "dosbox.log:\n" + Tail(session.dir + "/dosbox.log");
  out += "xvfb.log:\n" + Tail(session.dir + "/xvfb.log");
  return out;
}
