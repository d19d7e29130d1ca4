// A Windows installer signed as its maker signs it for Windows users and
// their virus scanners: osslsigncode with a certificate made for the test.
// Signed, it installs, checks and lists under wine and in zerith-pack as
// before; anything else after the payload is still refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "payload/format.h"
#include "support/child_process.h"
#include "support/pe_fixture.h"
#include "support/sample_tree.h"
#include "support/temp_dir.h"

namespace {

constexpr int RunTimeoutMs = 30000;

class SignedInstallerTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    for (const StoredFile& f : SampleFiles()) {
      ASSERT_TRUE(WriteWholeFile(PathOf("tree/") + f.path, f.bytes));
    }
    ASSERT_TRUE(WriteWholeFile(PathOf("win/.keep"), ""));
    unsignedInstaller = PathOf("setup.exe");
    ASSERT_NO_FATAL_FAILURE(
        Run({ZERITH_PACK_PATH, "--title", "Signed Product", "--stub", ZERITH_WINDOWS_STUB_PATH,
             "-o", unsignedInstaller, PathOf("tree")}));
    // A throwaway self-signed certificate: the installer's reading of the
    // signature does not depend on whom it names.
    ASSERT_NO_FATAL_FAILURE(Run({ZERITH_OPENSSL_PATH, "req", "-x509", "-newkey", "rsa:2048",
                                 "-nodes", "-keyout", PathOf("key.pem"), "-out", PathOf("cert.pem"),
                                 "-days", "2", "-subj", "/CN=Zerith test signer"}));
    signedInstaller = PathOf("signed.exe");
    ASSERT_NO_FATAL_FAILURE(Run({ZERITH_OSSLSIGNCODE_PATH, "sign", "-certs", PathOf("cert.pem"),
                                 "-key", PathOf("key.pem"), "-n", "Signed Product", "-in",
                                 unsignedInstaller, "-out", signedInstaller}));
  }

  static void Run(const std::vector<std::string>& argv) {
    const ProgramResult result = RunProgram(argv);
    ASSERT_EQ(0, result.exitCode) << argv[0] << ": " << DescribeResult(result);
  }

  // The installer under wine, in the work directory "win".
  ProgramResult UnderWine(const std::string& installer, const std::vector<std::string>& args) {
    ProgramRun run;
    run.child.argv = {ZERITH_WINE_PATH, installer};
    run.child.argv.insert(run.child.argv.end(), args.begin(), args.end());
    run.child.workingDir = PathOf("win");
    run.child.environment = {"WINEPREFIX=" ZERITH_WINE_PREFIX, "WINEDEBUG=-all"};
    run.child.unsetEnvironment = {"DISPLAY", "WAYLAND_DISPLAY"};
    run.timeoutMs = RunTimeoutMs;
    return RunProgram(run);
  }

  std::string unsignedInstaller;
  std::string signedInstaller;
};

TEST_F(SignedInstallerTest, InstallsChecksAndListsAsUnsigned) {
  const std::string signedBytes = ReadWholeFile(signedInstaller);
  const std::string unsignedBytes = ReadWholeFile(unsignedInstaller);
  ASSERT_GT(signedBytes.size(), unsignedBytes.size());
  // What the tool signed, it verifies: the signature is a real one.
  const ProgramResult verified = RunProgram(
      {ZERITH_OSSLSIGNCODE_PATH, "verify", "-CAfile", PathOf("cert.pem"), "-in", signedInstaller});
  EXPECT_EQ(0, verified.exitCode) << DescribeResult(verified);

  const ProgramResult installed = UnderWine(signedInstaller, {"--target", "out"});
  EXPECT_EQ(0, installed.exitCode) << DescribeResult(installed);
  for (const StoredFile& f : SampleFiles()) {
    EXPECT_TRUE(ReadWholeFile(PathOf("win/out/") + f.path) == f.bytes) << f.path;
  }
  const ProgramResult check = UnderWine(signedInstaller, {"--check"});
  EXPECT_EQ(0, check.exitCode) << DescribeResult(check);
  EXPECT_EQ(0u, check.out.find("seal: ok, ")) << check.out;
  EXPECT_NE(std::string::npos, check.out.find("3 files, 2 directories ok")) << check.out;

  // Both listings are those of the installer before it was signed.
  const ProgramResult listedUnsigned = RunProgram({ZERITH_PACK_PATH, "--list", unsignedInstaller});
  const ProgramResult listed = RunProgram({ZERITH_PACK_PATH, "--list", signedInstaller});
  EXPECT_EQ(0, listed.exitCode) << DescribeResult(listed);
  EXPECT_EQ(listedUnsigned.out, listed.out);
  const ProgramResult ownList = UnderWine(signedInstaller, {"--list"});
  EXPECT_EQ(0, ownList.exitCode) << DescribeResult(ownList);
  EXPECT_EQ(listedUnsigned.out, ownList.out);
  const ProgramResult verify = RunProgram({ZERITH_PACK_PATH, "--verify", signedInstaller});
  EXPECT_EQ(0, verify.exitCode) << DescribeResult(verify);
  EXPECT_NE(std::string::npos, verify.out.find("\n3 files, 2 directories ok\n")) << verify.out;
}

// Only the table the header names, at the file's end, and its zero padding
// may follow the payload; the installer refuses anything else before it
// writes a byte, and zerith-pack --verify says the same of the seal.
TEST_F(SignedInstallerTest, AnythingElseAfterThePayloadIsRefused) {
  const std::string signedBytes = ReadWholeFile(signedInstaller);
  const size_t entry = SecurityEntryAt(signedBytes);
  const std::string entryBytes = signedBytes.substr(entry, 8);
  const size_t stubSize = ReadWholeFile(ZERITH_WINDOWS_STUB_PATH).size();
  auto tableNamed = [&](int64_t lengthChange) {
    std::string bytes = signedBytes;
    const auto* at = reinterpret_cast<const uint8_t*>(entryBytes.data());
    SetSecurityEntry(bytes, ReadLe32(at), static_cast<uint32_t>(ReadLe32(at + 4) + lengthChange));
    return bytes;
  };
  std::string changedPayload = signedBytes;
  changedPayload[stubSize + TitleBlockSize + 100] ^= 0x20;
  const std::string tableEnd = std::to_string(signedBytes.size());
  const struct {
    const char* what;
    std::string bytes;
    std::string damage;  // how the line after "Damaged installer: " begins
  } cases[] = {
      {"an unsigned installer with bytes appended", ReadWholeFile(unsignedInstaller) + "xyz",
       "the payload has "},
      {"a signed one with a byte of its payload changed", changedPayload,
       "the payload's CRC-32 is "},
      {"a table that ends before the file does", tableNamed(-8),
       "the certificate table the PE header names ends at byte " +
           std::to_string(signedBytes.size() - 8) + ", the file at byte " + tableEnd},
      {"a table past the file's end", tableNamed(8),
       "the certificate table the PE header names ends at byte " +
           std::to_string(signedBytes.size() + 8) + ", the file at byte " + tableEnd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string installer = PathOf("damaged.exe");
    ASSERT_TRUE(WriteWholeFile(installer, c.bytes));
    const ProgramResult run = UnderWine(installer, {"--target", "out"});
    EXPECT_EQ(2, run.exitCode) << DescribeResult(run);
    EXPECT_EQ(0u, run.err.find("Damaged installer: " + c.damage)) << run.err;
    EXPECT_EQ((std::vector<std::string>{".keep"}), ListTree(PathOf("win")));
    const ProgramResult verify = RunProgram({ZERITH_PACK_PATH, "--verify", installer});
    EXPECT_EQ(1, verify.exitCode) << DescribeResult(verify);
    EXPECT_NE(std::string::npos, verify.out.find("seal: " + c.damage)) << verify.out;
  }
}

}  // namespace
