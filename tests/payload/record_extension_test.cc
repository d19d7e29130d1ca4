#include "payload/record_extension.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "payload/link_watch.h"
#include "payload/record_names.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

NameBytes Name(const char* s) {
  return {reinterpret_cast<const uint8_t*>(s), static_cast<int>(std::strlen(s))};
}

TEST(RecordExtension, FormatsTheDocumentedDirectoryRecord) {
  RecordExtension extension;
  extension.kind = RecordKind::Directory;
  extension.hasMode = true;
  extension.mode = 0755;
  uint8_t area[ExtensionAreaLargest];
  uint16_t length = 0;
  EXPECT_EQ(ModeBit | DirectoryBit, FormatRecordExtension(extension, area, &length));
  EXPECT_EQ((std::vector<uint8_t>{0xED, 0x01}), std::vector<uint8_t>(area, area + length));
  const ShortText name = ScrambleText(TextOf("\\BIN"));
  EXPECT_EQ((std::vector<uint8_t>{0x9B, 0x84, 0xDD, 0xD7}),
            std::vector<uint8_t>(name.chars, name.chars + name.length));
}

TEST(RecordExtension, RoundTripsEveryField) {
  RecordExtension extension;
  extension.kind = RecordKind::Link;
  extension.target = ScrambleText(TextOf("..\\lib\\libz.so.1"));
  extension.hasLongName = true;
  extension.longName = ScrambleText(TextOf(std::string(200, 'n').c_str()));
  uint8_t area[ExtensionAreaLargest];
  uint16_t length = 0;
  const uint32_t bits = FormatRecordExtension(extension, area, &length);
  EXPECT_EQ(LinkBit | LongNameBit, bits);
  EXPECT_EQ(1 + 16 + 1 + 200, length);
  RecordExtension back;
  ASSERT_EQ(ExtensionFault::None, ParseRecordExtension(bits, area, length, &back));
  EXPECT_EQ(RecordKind::Link, back.kind);
  EXPECT_FALSE(back.hasMode);
  EXPECT_TRUE(TextEquals(DescrambleText(back.target), "..\\lib\\libz.so.1"));
  EXPECT_EQ(200, DescrambleText(back.longName).length);

  const RecordExtension plain{};
  EXPECT_EQ(0u, FormatRecordExtension(plain, area, &length));
  EXPECT_EQ(0, length);
}

TEST(RecordExtension, FindsUnknownBitsAndBrokenAreas) {
  const struct {
    const char* what;
    uint32_t bits;
    std::string area;
    ExtensionFault fault;
  } cases[] = {
      {"a mode", ModeBit, "\xA4\x01", ExtensionFault::None},
      {"a directory alone", DirectoryBit, "", ExtensionFault::None},
      {"special bits are dropped", ModeBit, "\xED\x0F", ExtensionFault::None},
      {"bit 4", 1u << 4, "", ExtensionFault::UnknownBits},
      {"bit 31 beside known bits", ModeBit | 1u << 31, "\xA4\x01", ExtensionFault::UnknownBits},
      {"directory and link", DirectoryBit | LinkBit, "\x01X", ExtensionFault::Malformed},
      {"a mode of one byte", ModeBit, "\xA4", ExtensionFault::Malformed},
      {"a byte left over", DirectoryBit, "x", ExtensionFault::Malformed},
      {"an empty target", LinkBit, std::string(1, '\0'), ExtensionFault::Malformed},
      {"a target past the end", LinkBit,
       "\x05"
       "abc",
       ExtensionFault::Malformed},
      {"no target at all", LinkBit, "", ExtensionFault::Malformed},
      {"an empty long name", LongNameBit, std::string(1, '\0'), ExtensionFault::Malformed},
      {"a long name after the mode", ModeBit | LongNameBit, "\xA4\x01\x02\\A",
       ExtensionFault::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> area = Bytes(c.area);
    RecordExtension extension;
    EXPECT_EQ(c.fault, ParseRecordExtension(c.bits, area.data(), static_cast<uint16_t>(area.size()),
                                            &extension));
    if (c.fault == ExtensionFault::None && extension.hasMode) {
      EXPECT_EQ(0, extension.mode & ~0777);
    }
  }
}

TEST(RecordNames, ComponentsPassOverEmptyAndDotOnes) {
  const struct {
    const char* name;
    int count;
  } cases[] = {{"", 0},        {"\\", 0},           {"\\.\\", 0},   {"\\A", 1},
               {"A\\\\B/", 2}, {"\\.\\A\\.\\B", 2}, {"\\..\\A", 2}, {"...", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.count, CountComponents(Name(c.name)));
  }
}

// Each name before the next, as zerith-pack writes them.
TEST(RecordNames, RecordOrderPutsADirectoryAfterWhatItHolds) {
  const struct {
    const char* name;
    bool directory;
  } ordered[] = {
      {"\\A\\B", false},  {"\\A\\C\\X", false}, {"\\A\\C", true}, {"\\A", true},
      {"\\A.TXT", false}, {"\\AB", false},      {"\\B", false},   {"\\B\\X", false},
      {"\\a", false},     {"\\\xe9", false},
  };
  const int n = sizeof ordered / sizeof ordered[0];
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      SCOPED_TRACE(std::string(ordered[i].name) + " against " + ordered[j].name);
      const int c = CompareRecordNames(Name(ordered[i].name), ordered[i].directory,
                                       Name(ordered[j].name), ordered[j].directory);
      EXPECT_EQ(i < j, c < 0);
      EXPECT_EQ(i == j, c == 0);
    }
  }
  // Separators and dot components do not change a name's place.
  EXPECT_EQ(0, CompareRecordNames(Name("\\A\\.\\B"), false, Name("A/B"), false));
}

TEST(RecordNames, AtOrBelow) {
  EXPECT_TRUE(IsAtOrBelow(Name("\\L"), Name("\\L")));
  EXPECT_TRUE(IsAtOrBelow(Name("\\L\\X"), Name("\\L")));
  EXPECT_TRUE(IsAtOrBelow(Name("\\.\\L//X"), Name("\\L")));
  EXPECT_FALSE(IsAtOrBelow(Name("\\LX"), Name("\\L")));
  EXPECT_FALSE(IsAtOrBelow(Name("\\L.TXT"), Name("\\L")));
  EXPECT_FALSE(IsAtOrBelow(Name("\\A"), Name("\\A\\B")));
}

TEST(RecordNames, ContainedLinkTargets) {
  const struct {
    const char* name;
    std::string target;
    bool contained;
  } cases[] = {
      {"\\L", "X", true},
      {"\\L", ".", true},
      {"\\L", "SUB\\MISSING", true},
      {"\\A\\L", "..\\X", true},
      {"\\A\\L", "../X", true},
      {"\\A\\B\\L", "..\\..", true},
      {"\\A\\L", ".\\..\\.\\X", true},
      {"\\L", "..", false},
      {"\\A\\L", "..\\..\\X", false},
      {"\\L", "\\X", false},
      {"\\L", "/etc/passwd", false},
      {"\\A\\L", "B\\..\\X", false},
      {"\\L", "", false},
      {"\\L", std::string("X\0Y", 3), false},
      {"\\", "X", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " -> " + c.target);
    const NameBytes target = {reinterpret_cast<const uint8_t*>(c.target.data()),
                              static_cast<int>(c.target.size())};
    EXPECT_EQ(c.contained, IsContainedLinkTarget(Name(c.name), target));
  }
}

TEST(LinkWatch, ClearUntilALinkIsMadeThenInOrderAndNotBelowIt) {
  LinkWatch watch;
  EXPECT_EQ(LinkVerdict::Clear, CheckAgainstLinks(watch, Name("\\Z"), false));
  NoteRecord(watch, Name("\\Z"), false, false);
  EXPECT_EQ(LinkVerdict::Clear, CheckAgainstLinks(watch, Name("\\A"), false));  // no link yet
  NoteRecord(watch, Name("\\L"), false, true);
  EXPECT_EQ(LinkVerdict::BelowLink, CheckAgainstLinks(watch, Name("\\L\\X"), false));
  EXPECT_EQ(LinkVerdict::BelowLink, CheckAgainstLinks(watch, Name("\\L"), true));
  EXPECT_EQ(LinkVerdict::OutOfOrder, CheckAgainstLinks(watch, Name("\\A"), false));
  EXPECT_EQ(LinkVerdict::Clear, CheckAgainstLinks(watch, Name("\\L.TXT"), false));
  NoteRecord(watch, Name("\\L.TXT"), false, false);
  EXPECT_EQ(LinkVerdict::BelowLink, CheckAgainstLinks(watch, Name("\\L\\X"), false));
  NoteRecord(watch, Name("\\M"), false, true);
  EXPECT_EQ(LinkVerdict::OutOfOrder, CheckAgainstLinks(watch, Name("\\L\\X"), false));
}

}  // namespace
