// The name rule every reader of an installer applies (payload/record_verdict.h);
// the verdicts as a whole are held against every reader in
// tests/e2e/record_verdict_test.cc.
#include "payload/record_verdict.h"

#include <gtest/gtest.h>

#include <string>

#include "payload/payload_walk.h"

namespace {

TEST(IsUnsafeName, FindsParentComponentsOnly) {
  const char* const unsafe[] = {"..",      "\\..",     "..\\X", "\\A\\..\\B",
                                "\\A\\..", "\\A/../X", "/../X", "\\A\\B\\..\\..\\..\\X"};
  const char* const safe[] = {"",          ".",        "...",    "\\...\\X",
                              "\\..X",     "\\X..",    "\\.\\X", "\\A.\\B",
                              "\\A\\B..C", "\\.. \\X", "\\A\\B", "\\A\\B\\F.EXT"};
  for (const char* name : unsafe) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(IsUnsafeName(TextOf(name)));
  }
  for (const char* name : safe) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(IsUnsafeName(TextOf(name)));
  }
}

WalkedRecord RecordNamed(const std::string& name, RecordKind kind = RecordKind::File) {
  WalkedRecord record{};  // the header zeroed: no kind bits unless set below
  record.name =
      TextOfBytes(reinterpret_cast<const uint8_t*>(name.data()), static_cast<int>(name.size()));
  record.extension.kind = kind;
  if (kind != RecordKind::File)
    record.header.reserved = kind == RecordKind::Link ? LinkBit : DirectoryBit;
  if (kind == RecordKind::Link) record.linkTarget = TextOf("X");
  return record;
}

// The rules where a kind or a neighbour changes the verdict; every verdict
// through every reader is in tests/e2e/record_verdict_test.cc.
TEST(JudgeRecord, NamesKindsAndNeighbours) {
  const std::string fits = "\\" + std::string(LongestFittingName - 1, 'n');
  const struct {
    const char* what;
    std::string before;  // a file noted first, when not empty
    RecordKind beforeKind;
    WalkedRecord record;
    RecordVerdict verdict;
  } cases[] = {
      {"the destination as a directory", "", RecordKind::File,
       RecordNamed("\\", RecordKind::Directory), RecordVerdict::Accepted},
      {"a directory with a trailing backslash", "", RecordKind::File,
       RecordNamed("\\A\\", RecordKind::Directory), RecordVerdict::Accepted},
      {"a link named by no last component", "", RecordKind::File,
       RecordNamed("\\A\\.", RecordKind::Link), RecordVerdict::UnsafeName},
      {"the longest name", "", RecordKind::File, RecordNamed(fits), RecordVerdict::Accepted},
      {"one byte more", "", RecordKind::File, RecordNamed(fits + "n"), RecordVerdict::NameTooLong},
      {"a directory right after a file of its name", "\\A", RecordKind::File,
       RecordNamed("\\A", RecordKind::Directory), RecordVerdict::KindClash},
      {"the same through a dot and a slash", "\\A", RecordKind::Directory,
       RecordNamed("/.\\A", RecordKind::Link), RecordVerdict::KindClash},
      {"a file after a file of its name", "\\A", RecordKind::File, RecordNamed("\\A"),
       RecordVerdict::Accepted},
      {"a directory after a file below it", "\\A\\B", RecordKind::File,
       RecordNamed("\\A", RecordKind::Directory), RecordVerdict::Accepted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PayloadWalk walk;
    if (!c.before.empty()) NoteAccepted(walk, RecordNamed(c.before, c.beforeKind), false);
    EXPECT_EQ(c.verdict, JudgeRecord(walk, c.record));
  }
  // A longer destination than the field's, as a caller may give, counts.
  PayloadWalk longer;
  longer.longestDestination = LongestDestination + 1;
  EXPECT_EQ(RecordVerdict::NameTooLong, JudgeRecord(longer, RecordNamed(fits)));
  // Extension bits under a seal of design records only.
  PayloadWalk sealedOld;
  sealedOld.sealVersion = 1;
  EXPECT_EQ(RecordVerdict::UnsealedExtension,
            JudgeRecord(sealedOld, RecordNamed("\\D", RecordKind::Directory)));
  EXPECT_EQ(RecordVerdict::Accepted, JudgeRecord(sealedOld, RecordNamed("\\F")));
}

}  // namespace
