// What a user gets from a release: the tree `cmake --install` puts in place,
// the Debian package `cpack -G DEB` makes, the manual pages, and an installer
// packed by the installed zerith-pack without --stub.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "zerith_version.h"

namespace {

const char* const ManPages[] = {"zerith-pack.1", "zerith-installer.1"};

// What both the installed tree and the package hold, below the prefix.
const char* const ReleaseFiles[] = {"bin/zerith-pack", "lib/zerith/zerith-stub",
                                    "share/man/man1/zerith-pack.1.gz",
                                    "share/man/man1/zerith-installer.1.gz"};

// The stubs for other architectures that this build made and installs
// beside zerith-stub, each as built in the build directory.
std::vector<std::string> ExtraStubs() {
  std::vector<std::string> names;
  // Names are separated by white space; an empty list gives an empty vector.
  std::istringstream list(ZERITH_EXTRA_STUBS);
  for (std::string name; list >> name;) names.push_back(name);
  return names;
}

// Every file below the prefix: ReleaseFiles and the extra stubs.
std::vector<std::string> InstalledFiles() {
  std::vector<std::string> files(std::begin(ReleaseFiles), std::end(ReleaseFiles));
  for (const std::string& stub : ExtraStubs()) files.push_back("lib/zerith/" + stub);
  return files;
}

bool IsExecutable(const std::string& path) {
  struct stat info;
  // All three execute bits must be set: 0755 passes, 0744 does not. stat follows symbolic links,
  // so the file type tested is that of the target.
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0111) == 0111;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops the newline and adds no empty line for a final one: "a\n\nb\n" gives "a", "" and
  // "b".
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Gives each test a temporary directory with a small tree/ to pack: a text file, a binary table in
// a subdirectory and an empty file. The helpers take a prefix, so the same checks run on the
// installed tree and on the unpacked package.
class ReleaseTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_TRUE(WriteWholeFile(PathOf("tree/README.TXT"), "read me\n"));
    ASSERT_TRUE(WriteWholeFile(PathOf("tree/DATA/TABLE.BIN"), Table()));
    ASSERT_TRUE(WriteWholeFile(PathOf("tree/DATA/EMPTY.DAT"), ""));
  }

  static std::string Table() {
    std::string bytes;
    // The squares modulo 251, so i = 16 gives 256 % 251 = 5. The largest square, 49999 * 49999,
    // still fits in 32 bits. Being computed, the table can be built again to compare with the
    // extracted file.
    for (unsigned i = 0; i < 50000; ++i) bytes += static_cast<char>(i * i % 251);
    return bytes;
  }

  // Packs tree/ with the packer below prefix, without --stub, checks the
  // installer, runs it with the destination typed on standard input and
  // compares what it extracted with tree/.
  void PackAndInstallWith(const std::string& prefix) {
    // A failed ASSERT in here leaves only this function, not the test that called it. Both callers
    // make this their last step, so nothing runs on after such a failure.
    const std::string pack = prefix + "/bin/zerith-pack";
    const ProgramResult version = RunProgram({pack, "--version"});
    EXPECT_EQ(std::string("zerith-pack ") + ZerithVersion + "\n", version.out);

    const std::string installer = PathOf("product.run");
    const ProgramResult packed = RunProgram({pack, "-o", installer, PathOf("tree")});
    ASSERT_EQ(0, packed.exitCode) << DescribeResult(packed);
    const ProgramResult verified = RunProgram({pack, "--verify", installer});
    EXPECT_EQ(0, verified.exitCode) << DescribeResult(verified);

    // Puts a file into out/ so that the directory exists before the installer is pointed at it.
    // The name is taken out of the listing again below, since tree/ has no such file.
    ASSERT_TRUE(WriteWholeFile(PathOf("out/.keep"), ""));
    ProgramRun run;
    run.child.argv = {installer};
    // The carriage return is the Enter key that ends the typed path.
    run.stdinBytes = DosPath(PathOf("out")) + "\r";
    const ProgramResult installed = RunProgram(run);
    EXPECT_TRUE(installed.exited) << DescribeResult(installed);
    EXPECT_NE(std::string::npos, installed.out.find("All Done!"));
    std::vector<std::string> extracted = ListTree(PathOf("out"));
    extracted.erase(std::remove(extracted.begin(), extracted.end(), ".keep"), extracted.end());
    EXPECT_EQ(ListTree(PathOf("tree")), extracted);
    EXPECT_EQ(Table(), ReadWholeFile(PathOf("out/DATA/TABLE.BIN")));
    EXPECT_EQ("read me\n", ReadWholeFile(PathOf("out/README.TXT")));
  }

  // The stub below prefix is the build's own, byte for byte: installing must
  // not strip or otherwise change the stamped file.
  void ExpectTheBuiltStub(const std::string& prefix) {
    const std::string stub = prefix + "/lib/zerith/zerith-stub";
    EXPECT_TRUE(IsExecutable(stub));
    // Compares contents only; the mode is a separate matter, which is why IsExecutable is asked
    // first.
    EXPECT_EQ(ReadWholeFile(ZERITH_STUB_PATH), ReadWholeFile(stub));
    for (const std::string& extra : ExtraStubs()) {
      SCOPED_TRACE(extra);
      EXPECT_TRUE(IsExecutable(prefix + "/lib/zerith/" + extra));
      EXPECT_EQ(ReadWholeFile(ZERITH_BUILD_DIR "/" + extra),
                ReadWholeFile(prefix + "/lib/zerith/" + extra));
    }
  }
};

TEST_F(ReleaseTest, InstalledTreePacksWithoutNamingTheStub) {
  const std::string prefix = PathOf("prefix");
  // --prefix replaces the configured prefix for this run, so everything lands in the temporary
  // directory.
  const ProgramResult install =
      RunProgram({ZERITH_CMAKE_COMMAND, "--install", ZERITH_BUILD_DIR, "--prefix", prefix});
  ASSERT_EQ(0, install.exitCode) << DescribeResult(install);
  for (const std::string& file : InstalledFiles())
    EXPECT_TRUE(!ReadWholeFile(prefix + "/" + file).empty()) << file;
  EXPECT_TRUE(IsExecutable(prefix + "/bin/zerith-pack"));
  ExpectTheBuiltStub(prefix);
  PackAndInstallWith(prefix);
}

TEST_F(ReleaseTest, PackerWithoutAStubNamesWhereItLooked) {
  // Copies only the packer. Sitting directly in the temporary directory, it has no lib/zerith
  // beside its parent, so its search for a stub must fail.
  ASSERT_EQ(0, RunProgram({"cp", ZERITH_PACK_PATH, PathOf("alone")}).exitCode);
  const ProgramResult packed = RunProgram({PathOf("alone"), "-o", PathOf("x.run"), PathOf("tree")});
  EXPECT_EQ(1, packed.exitCode) << DescribeResult(packed);
  // The message is expected to hold the path as joined from the packer's own directory, with the
  // ".." still in it.
  EXPECT_NE(std::string::npos, packed.err.find(temp.path + "/../lib/zerith")) << packed.err;
  EXPECT_NE(std::string::npos, packed.err.find("--stub")) << packed.err;
}

TEST_F(ReleaseTest, DebianPackageHoldsTheReleaseAndWorksFromAScratchRoot) {
  // -B sends the package to the temporary directory, while the configuration comes from the build
  // directory.
  const ProgramResult built =
      RunProgram({ZERITH_CPACK_COMMAND, "-G", "DEB", "-B", PathOf("package"), "--config",
                  ZERITH_BUILD_DIR "/CPackConfig.cmake"},
                 {}, 120000);
  ASSERT_EQ(0, built.exitCode) << DescribeResult(built);
  // dpkg ends its answer with a newline, which must go before the name becomes part of a file
  // name, as in zerith_VERSION_amd64.deb.
  std::string architecture = RunProgram({"dpkg", "--print-architecture"}).out;
  while (!architecture.empty() && architecture.back() == '\n') architecture.pop_back();
  const std::string debPath =
      PathOf("package/zerith_") + ZerithVersion + "_" + architecture + ".deb";
  ASSERT_FALSE(ReadWholeFile(debPath).empty()) << "no " << debPath << "\n" << built.out;

  // Its files: the release below /usr, and only directories besides.
  const ProgramResult contents = RunProgram({"dpkg-deb", "-c", debPath});
  ASSERT_EQ(0, contents.exitCode) << DescribeResult(contents);
  std::vector<std::string> files;
  for (const std::string& line : SplitLines(contents.out)) {
    // Each line reads like a tar listing: mode, owner/group, size, date, time, path. Taking what
    // follows the last space gives the path as long as no packaged name contains a space.
    const std::string path = line.substr(line.rfind(' ') + 1);
    if (line[0] == 'd') continue;
    files.push_back(path);
    // The stub is matched by the start of its path, so that extra stubs count as programs too. One
    // whose name did not begin with zerith-stub would be held to the mode of plain files below.
    if (path == "./usr/bin/zerith-pack" || path.rfind("./usr/lib/zerith/zerith-stub", 0) == 0) {
      // find() must give 0, so the line has to begin with this mode and owner. A symbolic link
      // would fail, as its line begins with "l".
      EXPECT_EQ(0u, line.find("-rwxr-xr-x root/root")) << line;
    } else {
      EXPECT_EQ(0u, line.find("-rw-r--r-- root/root")) << line;
    }
  }
  std::vector<std::string> expected;
  for (const std::string& file : InstalledFiles()) expected.push_back("./usr/" + file);
  // The archive's order need not be that of InstalledFiles(), so both lists are sorted. Comparing
  // whole vectors catches a missing file, an extra one and a duplicate alike.
  std::sort(files.begin(), files.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, files) << contents.out;

  // Its control fields.
  const ProgramResult fields =
      RunProgram({"dpkg-deb", "-f", debPath, "Package", "Version", "Section", "Priority",
                  "Maintainer", "Depends", "Description"});
  ASSERT_EQ(0, fields.exitCode) << DescribeResult(fields);
  // Asked for several fields, dpkg-deb prints each as "Name: value", the form the searches below
  // expect.
  const std::string& f = fields.out;
  EXPECT_NE(std::string::npos, f.find("Package: zerith\n")) << f;
  EXPECT_NE(std::string::npos, f.find(std::string("Version: ") + ZerithVersion + "\n")) << f;
  EXPECT_NE(std::string::npos, f.find("Section: utils\n")) << f;
  EXPECT_NE(std::string::npos, f.find("Priority: optional\n")) << f;
  EXPECT_NE(std::string::npos, f.find("Maintainer: ")) << f;
  EXPECT_NE(std::string::npos, f.find("Description: self-extracting installers")) << f;
#ifndef ZERITH_SANITIZED
  // zerith-pack's libraries; the static stub adds none.
  EXPECT_NE(std::string::npos, f.find("libc6")) << f;
  EXPECT_NE(std::string::npos, f.find("libstdc++6")) << f;
#endif

  const std::string root = PathOf("root");
  // -x only unpacks the files; it registers nothing with dpkg and runs no maintainer scripts, so
  // the test needs no root rights.
  const ProgramResult unpacked = RunProgram({"dpkg", "-x", debPath, root});
  ASSERT_EQ(0, unpacked.exitCode) << DescribeResult(unpacked);
  ExpectTheBuiltStub(root + "/usr");
  PackAndInstallWith(root + "/usr");
}

TEST(ManPages, RenderWithoutWarningsAt80Columns) {
  for (const char* page : ManPages) {
    SCOPED_TRACE(page);
    ProgramRun run;
    run.child.argv = {"man", "-l", "--warnings", std::string(ZERITH_BUILD_DIR "/man/") + page};
    // The width is fixed so that the 80-column check below does not depend on the caller's
    // terminal. MAN_KEEP_FORMATTING could leave formatting codes in the piped text, and MANOPT
    // could add options of the user's own.
    run.child.environment = {"MANWIDTH=80"};
    run.child.unsetEnvironment = {"MAN_KEEP_FORMATTING", "MANOPT"};
    const ProgramResult shown = RunProgram(run);
    ASSERT_TRUE(shown.started) << "man not found: scripts/deps.sh installs man-db";
    EXPECT_EQ(0, shown.exitCode) << DescribeResult(shown);
    // Formatter warnings go to standard error and need not change the exit code, so that stream
    // has to be empty as well.
    EXPECT_EQ("", shown.err);
    EXPECT_NE(std::string::npos, shown.out.find("EXIT STATUS")) << shown.out;
    EXPECT_NE(std::string::npos, shown.out.find(std::string("Zerith ") + ZerithVersion))
        << "the version is not filled in";
    for (const std::string& line : SplitLines(shown.out)) {
      // Counts UTF-8 characters, not bytes, by skipping continuation bytes (binary 10xxxxxx). A
      // hyphen sent as the three bytes E2 80 90 counts as one column.
      const auto columns =
          std::count_if(line.begin(), line.end(), [](char c) { return (c & 0xC0) != 0x80; });
      EXPECT_LE(columns, 80) << line;
    }
  }
}

// The pages in the sources name the version of project() in CMakeLists.txt,
// so that `man -l docs/man/PAGE` from the repository shows it as well.
TEST(ManPages, CommittedPagesNameTheProjectsVersion) {
  for (const char* page : ManPages) {
    SCOPED_TRACE(page);
    const std::string text = ReadWholeFile(std::string(ZERITH_SOURCE_DIR "/docs/man/") + page);
    // Only the first line is examined, so the .TH request has to open the page, with no comment
    // lines before it.
    const std::string title = text.substr(0, text.find('\n'));
    EXPECT_EQ(0u, title.rfind(".TH ", 0)) << title;
    EXPECT_NE(std::string::npos, title.find(std::string(" \"Zerith ") + ZerithVersion + "\" "))
        << title << ": the version of project() is " << ZerithVersion;
  }
}

}  // namespace

namespace {

// Every option the installer's --help names, its manual page explains.
TEST(ManPages, TheInstallersPageHasEveryOptionOfItsHelp) {
  const ProgramResult help = RunProgram({ZERITH_STUB_PATH, "--help"});
  ASSERT_EQ(0, help.exitCode) << DescribeResult(help);
  ProgramRun run;
  run.child.argv = {"man", "-l", std::string(ZERITH_BUILD_DIR "/man/zerith-installer.1")};
  run.child.environment = {"MANWIDTH=80"};
  run.child.unsetEnvironment = {"MAN_KEEP_FORMATTING", "MANOPT"};
  const ProgramResult page = RunProgram(run);
  ASSERT_EQ(0, page.exitCode) << DescribeResult(page);
  // Searching from the OPTIONS heading on keeps a mention in the synopsis from passing as an
  // explanation. Without that heading, find() gives npos and substr() throws, which fails the
  // test.
  const std::string options = page.out.substr(page.out.find("\nOPTIONS\n"));
  int found = 0;
  for (const std::string& line : SplitLines(help.out)) {
    if (line.rfind("  -", 0) != 0) continue;
    const size_t at = line.find("--");
    // Cuts out the long name: in "  -h, --help  text" it starts at 6 and the next space is at 12,
    // giving "--help". Every option line of the help needs a long form, since substr() throws when
    // there is no "--".
    const std::string option = line.substr(at, line.find(' ', at) - at);
    ++found;
    // Where the page's item begins, alone or after its short form.
    const bool explained = options.find("\n       " + option) != std::string::npos ||
                           options.find(", " + option + "\n") != std::string::npos;
    EXPECT_TRUE(explained) << option;
  }
  // Guards against a change in the help's layout that would let the loop match nothing and pass.
  // The number has to follow when an option is added or removed.
  EXPECT_EQ(8, found) << help.out;
}

}  // namespace
