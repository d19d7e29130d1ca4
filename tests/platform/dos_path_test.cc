/*
 * Checks how MapDosPath turns a DOS path into a host path, or refuses it with IoPathNotFound.
 * Drive C is the host's root, or its current directory when no separator follows the colon. Letter
 * case is kept, and runs of separators shrink to one.
 */
#include "platform/dos_path.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"

namespace {

TEST(MapDosPath, DrivesSeparatorsAndTheCurrentDirectory) {
  const struct {
    const char* dos;
    const char* host;
  } cases[] = {
      {"C:\\GAMES\\FOO", "/GAMES/FOO"},
      {"c:\\games\\foo", "/games/foo"},
      {"C:/mixed\\seps/x", "/mixed/seps/x"},
      {"\\ROOT\\FILE.TXT", "/ROOT/FILE.TXT"},
      {"C:\\", "/"},
      {"C:", "."},
      {"C:SUB\\F", "SUB/F"},
      {"SUB\\F", "SUB/F"},
      {"..\\UP", "../UP"},
      {"C:\\A\\\\B\\\\\\C", "/A/B/C"},
      {"C:\\DIR\\", "/DIR/"},
      {"DEST\\T%E%S%T", "DEST/T%E%S%T"},
      {"/proc/self/exe", "/proc/self/exe"},
      {"", ""},
      // A colon elsewhere is an ordinary character here.
      {"AB:C", "AB:C"},
      {"1:\\X", "1:/X"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dos);
    char host[HostPathMax];
    // The host text is compared only after a result of 0.
    ASSERT_EQ(0, MapDosPath(TextOf(c.dos), host));
    EXPECT_EQ(std::string(c.host), host);
  }
}

TEST(MapDosPath, OtherDrivesDoNotExist) {
  for (const char* dos : {"A:\\X", "d:", "Z:FILE", "D:\\"}) {
    SCOPED_TRACE(dos);
    char host[HostPathMax];
    EXPECT_EQ(IoPathNotFound, MapDosPath(TextOf(dos), host));
  }
}

TEST(MapDosPath, LongPathsAreNeverCut) {
  // Three characters of "C:\" and 247 of 'x' make 250; the drive and colon go, leaving 248.
  ShortText path = TextOf("C:\\");
  while (path.length < 250) path.chars[path.length++] = 'x';
  char host[HostPathMax];
  ASSERT_EQ(0, MapDosPath(path, host));
  EXPECT_EQ("/" + std::string(247, 'x'), std::string(host));
}

TEST(MapDosPath, BytesPassUnchanged) {
  char host[HostPathMax];
  ASSERT_EQ(0, MapDosPath(TextOf("\x82t\xe9"), host));
  EXPECT_EQ("\x82t\xe9", std::string(host));
}

TEST(MapDosPath, AnEmbeddedNulIsRefusedRatherThanCut) {
  // As a C string the result would end after 'A' and name a different file.
  uint8_t bytes[] = {'A', 0, 'B'};
  char host[HostPathMax];
  EXPECT_EQ(IoPathNotFound, MapDosPath(TextOfBytes(bytes, 3), host));
}

}  // namespace
