/*
 * Checks the text and the length a LineBuffer leaves in a plain char array after numbers,
 * characters and padding are appended. One test takes each form with room to spare, the other
 * fills a small array past its end.
 */
#include "text/line_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(LineBuffer, NumbersInEveryFormUsed) {
  const struct {
    const char* what;
    void (*append)(LineBuffer&);
    const char* expected;
  } cases[] = {
      {"zero", [](LineBuffer& l) { AppendUnsigned(l, 0); }, "0"},
      {"the largest", [](LineBuffer& l) { AppendUnsigned(l, UINT64_MAX); }, "18446744073709551615"},
      {"padded", [](LineBuffer& l) { AppendUnsigned(l, 42, 5); }, "   42"},
      {"wider than the width", [](LineBuffer& l) { AppendUnsigned(l, 123456, 3); }, "123456"},
      {"negative, padded", [](LineBuffer& l) { AppendSigned(l, -5, 4); }, "  -5"},
      {"the most negative", [](LineBuffer& l) { AppendSigned(l, INT64_MIN); },
       "-9223372036854775808"},
      {"positive", [](LineBuffer& l) { AppendSigned(l, 7, 3); }, "  7"},
      {"hex", [](LineBuffer& l) { AppendHex32(l, 0xABC); }, "00000abc"},
      {"hex, upper case", [](LineBuffer& l) { AppendHex32(l, 0xDEADBEEF, true); }, "DEADBEEF"},
      {"octal", [](LineBuffer& l) { AppendOctal(l, 0755, 4); }, "0755"},
      {"padded to a column",
       [](LineBuffer& l) {
         // Two characters are there, so padding to column 5 adds three blanks and the bar lands at
         // offset 5.
         AppendChars(l, "ab");
         PadToColumn(l, 5);
         AppendChar(l, '|');
       },
       "ab   |"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    char buffer[64];
    LineBuffer line = LineInto(buffer);
    c.append(line);
    EXPECT_EQ(c.expected, std::string(buffer));
    // The length leaves out the ending zero.
    EXPECT_EQ(std::string(c.expected).size(), line.length);
  }
}

// Eight bytes hold seven characters and the ending zero. "abcde" leaves room for two, so 12345 is
// cut to its leading "12", and the padding and the 'z' then add nothing.
TEST(LineBuffer, WhatDoesNotFitIsDroppedAndTheTextEnds) {
  char buffer[8];
  LineBuffer line = LineInto(buffer);
  AppendChars(line, "abcde");
  AppendUnsigned(line, 12345);
  PadToColumn(line, 40);
  AppendChar(line, 'z');
  EXPECT_EQ("abcde12", std::string(buffer));
  EXPECT_EQ(7u, line.length);
}

}  // namespace
