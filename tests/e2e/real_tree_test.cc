// Real trees through the whole chain: packed by zerith-pack, installed by the
// installer in a pseudo-terminal as a person installs, and compared with the
// tree they came from by the tools a person would use.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/pty_harness.h"
#include "support/sample_tree.h"
#include "support/temp_dir.h"

namespace {

constexpr int StartTimeoutMs = 10000;
constexpr int PackTimeoutMs = 240000;
constexpr int InstallTimeoutMs = 240000;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class RealTreeTest : public TempDirTest {
 protected:
  // Packs root into PathOf("setup"); the paths below root that the packer
  // reported as links it left out go to *leftOut.
  void Pack(const std::string& root, std::set<std::string>* leftOut) {
    const ProgramResult packed = RunProgram(
        {ZERITH_PACK_PATH, "--title", "Real Tree", "-o", PathOf("setup"), root}, {}, PackTimeoutMs);
    ASSERT_EQ(0, packed.exitCode) << DescribeResult(packed);
    const std::string prefix = "zerith-pack: " + root + "/";
    for (const std::string& line : Lines(packed.err)) {
      if (line.rfind(prefix, 0) != 0) continue;
      const size_t end = line.find(": symbolic link to ");
      ASSERT_NE(std::string::npos, end) << "left out, but not a link: " << line;
      leftOut->insert(line.substr(prefix.size(), end - prefix.size()));
    }
  }

  // Runs the installer in a terminal with the umask of a usual login, types
  // the destination, agrees to its creation and waits for the end.
  void Install(const std::string& destination) {
    ChildSetup setup;
    setup.argv = {"/bin/sh", "-c", "umask 022; exec \"$0\"", PathOf("setup")};
    setup.workingDir = temp.path;
    p = StartInPty(setup, TerminalRows + 1);
    ASSERT_EQ("", p.startError);
    ASSERT_TRUE(WaitUntil(p, FieldReady, StartTimeoutMs)) << DumpScreen(p);
    SendKeys(p, DosPath(destination));
    SendKeys(p, KeyEnter);
    ASSERT_TRUE(WaitForText(p, Question, StartTimeoutMs)) << DumpScreen(p);
    SendKeys(p, "y");
    ASSERT_TRUE(WaitForText(p, AllDone, InstallTimeoutMs)) << DumpScreen(p);
    SendKeys(p, " ");
    int code = -1;
    ASSERT_TRUE(WaitForExit(p, StartTimeoutMs, &code)) << DumpScreen(p);
    EXPECT_EQ(0, code);
  }

  PtyProcess p;
};

// What `find DIR -printf '%m %y %p\n'` prints, with DIR left off each path,
// sorted, less the lines of paths left out.
std::vector<std::string> FindListing(const std::string& root,
                                     const std::set<std::string>& leftOut) {
  const ProgramResult found = RunProgram({"find", root, "-mindepth", "1", "-printf", "%m %y %P\n"});
  EXPECT_EQ(0, found.exitCode) << DescribeResult(found);
  std::vector<std::string> lines;
  for (const std::string& line : Lines(found.out)) {
    const std::string path = line.substr(line.find(' ', line.find(' ') + 1) + 1);
    if (leftOut.count(path) == 0) lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The machine's own C headers as Debian ships them: thousands of files, names
// far over 40 bytes, links between them and a few out of the tree.
TEST_F(RealTreeTest, TheSystemHeadersInstallAsTheyAre) {
  const std::string headers = "/usr/include";
  if (access((headers + "/stdio.h").c_str(), R_OK) != 0)
    GTEST_SKIP() << "no " << headers << " with stdio.h on this machine";
#ifdef ZERITH_SANITIZED
  GTEST_SKIP() << "the sanitized packer takes minutes of every core for " << headers
               << "; the release build runs this test";
#endif
  std::set<std::string> leftOut;
  ASSERT_NO_FATAL_FAILURE(Pack(headers, &leftOut));
  const std::string dest = PathOf("headers");
  ASSERT_NO_FATAL_FAILURE(Install(dest));

  // diff reports each left-out link as missing from the copy, and nothing else.
  const ProgramResult diff =
      RunProgram({"diff", "-r", "--no-dereference", headers, dest}, {}, InstallTimeoutMs);
  std::set<std::string> missing;
  for (const std::string& line : Lines(diff.out)) {
    const std::string only = "Only in " + headers;
    ASSERT_EQ(0u, line.rfind(only, 0)) << line;
    const size_t colon = line.find(": ", only.size());
    std::string directory = line.substr(only.size(), colon - only.size());
    if (!directory.empty()) directory = directory.substr(1) + "/";
    missing.insert(directory + line.substr(colon + 2));
  }
  EXPECT_EQ(leftOut, missing);
  EXPECT_EQ(leftOut.empty() ? 0 : 1, diff.exitCode) << DescribeResult(diff);
  EXPECT_EQ(FindListing(headers, leftOut), FindListing(dest, {}));
}

// A product with a script, a library behind a link and an empty directory:
// after the install the script runs and finds what it needs.
TEST_F(RealTreeTest, APackedScriptRunsAfterTheInstall) {
  ASSERT_TRUE(WriteWholeFile(PathOf("product/bin/hello"),
                             "#!/bin/sh\n"
                             "here=$(dirname \"$0\")\n"
                             "cat \"$here/../lib/current/greeting.txt\"\n"
                             "test -d \"$here/../var/empty\" && echo empty directory there\n"));
  ASSERT_EQ(0, chmod(PathOf("product/bin/hello").c_str(), 0755));
  ASSERT_TRUE(WriteWholeFile(PathOf("product/lib/v1/greeting.txt"), "hello from the product\n"));
  ASSERT_EQ(0, symlink("v1", PathOf("product/lib/current").c_str()));
  ASSERT_EQ(0, mkdir(PathOf("product/var").c_str(), 0755));
  ASSERT_EQ(0, mkdir(PathOf("product/var/empty").c_str(), 0700));
  std::set<std::string> leftOut;
  ASSERT_NO_FATAL_FAILURE(Pack(PathOf("product"), &leftOut));
  EXPECT_TRUE(leftOut.empty());
  ASSERT_NO_FATAL_FAILURE(Install(PathOf("opt/product")));

  const ProgramResult ran = RunProgram({PathOf("opt/product/bin/hello")});
  EXPECT_EQ(0, ran.exitCode) << DescribeResult(ran);
  EXPECT_EQ("hello from the product\nempty directory there\n", ran.out);
  EXPECT_EQ(FindListing(PathOf("product"), {}), FindListing(PathOf("opt/product"), {}));
}

}  // namespace
