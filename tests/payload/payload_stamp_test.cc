#include "payload/payload_stamp.h"

#include <gtest/gtest.h>

#include <string>

#include "payload/little_endian.h"

namespace {

const std::string Marker = PayloadStampMarker;
const std::string Value("\x34\x12\x00\x00", 4);

const uint8_t* BytesOf(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

TEST(FindPayloadStamp, FindsEachMarkerWithItsFourValueBytes) {
  struct Case {
    const char* what;
    std::string file;
    size_t first;  // NoPayloadStamp when none
    int count;
  } const cases[] = {
      {"empty", "", NoPayloadStamp, 0},
      {"no marker", std::string(100, 'Z'), NoPayloadStamp, 0},
      {"at the start", Marker + Value, 16, 1},
      {"after other bytes", "ELF.." + Marker + Value + "tail", 21, 1},
      {"value cut short", "x" + Marker + Value.substr(0, 3), NoPayloadStamp, 0},
      {"one byte of the marker off", "ZerithPayloadAt;" + Value, NoPayloadStamp, 0},
      {"twice", Marker + Value + "payload" + Marker + Value, 16, 2},
      {"second one cut short", Marker + Value + Marker + "\x01", 16, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.first, FindPayloadStamp(BytesOf(c.file), c.file.size()));
    EXPECT_EQ(c.count, CountPayloadStamps(BytesOf(c.file), c.file.size()));
  }
}

TEST(FindPayloadStamp, SearchesOnFromTheGivenPosition) {
  const std::string file = Marker + Value + "pp" + Marker + Value;
  const size_t first = FindPayloadStamp(BytesOf(file), file.size());
  ASSERT_EQ(16u, first);
  EXPECT_EQ(0x1234u, ReadLe32(BytesOf(file) + first));
  EXPECT_EQ(38u, FindPayloadStamp(BytesOf(file), file.size(), first));
  EXPECT_EQ(NoPayloadStamp, FindPayloadStamp(BytesOf(file), file.size(), 38));
  EXPECT_EQ(NoPayloadStamp, FindPayloadStamp(BytesOf(file), file.size(), file.size() + 5));
}

}  // namespace
