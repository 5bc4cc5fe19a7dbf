/*
 * Checks the text helpers: number parsing, searching, replacing, case, UTF-8 detection and time
 * zone arithmetic. Most tests are tables or single calls with fixed results. The time zone test is
 * the exception, as it changes the TZ variable of the whole process and must put it back before
 * other tests run.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "util/Text.h"

namespace {

TEST(TextTest, IntegersFollowTheDataFileRules) {
  struct Case {
    const char* text;
    bool ok;
    std::int32_t value;
  } cases[] = {
      {"42", true, 42},        {"-7", true, -7},           {"+7", true, 7},
      {"  12", true, 12},      {"0x1F", true, 31},         {"0XfF", true, 255},
      {"$10", true, 16},       {"0xFFFFFFFF", true, -1},   {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0}, {"12 ", false, 0},         {"1,2", false, 0},
      {"", false, 0},          {"0x", false, 0},           {"abc", false, 0},
      {"99999999999999999999", false, 0},                  {"0x100000000", false, 0},
  };
  for (const Case& c : cases) {
    std::int32_t v = 12345;
    // Blanks are accepted before a number but not after it. Hex may fill all 32 bits, so
    // 0xFFFFFFFF becomes -1, while 0x100000000 needs a 33rd bit and fails; decimals must fit the
    // signed range.
    EXPECT_EQ(util::TryStrToInt(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
    EXPECT_EQ(util::StrToIntDef(c.text, -99), c.ok ? c.value : -99) << c.text;
  }
}

TEST(TextTest, PosNoCaseIsOneBasedAndIgnoresCase) {
  // The ten characters of "c:\savers\" come first, so the match starts at position 11. 0 means not
  // found, and an empty search text also gives 0.
  EXPECT_EQ(util::PosNoCase("FLASH", "c:\\savers\\flash.scr"), 11);
  EXPECT_EQ(util::PosNoCase("c:", "C:\\x"), 1);
  EXPECT_EQ(util::PosNoCase("video", "c:\\savers\\flash.scr"), 0);
  EXPECT_EQ(util::PosNoCase("", "abc"), 0);
}

TEST(TextTest, UtcToLocalSubtractsTheBaseBiasInDays) {
  // Berlin: bias -60 minutes, so local time is one hour later.
  EXPECT_DOUBLE_EQ(util::UtcToLocal(45000.5, -60), 45000.5 + 1.0 / 24);
  // New York: bias 300.
  EXPECT_DOUBLE_EQ(util::UtcToLocal(45000.0, 300), 45000.0 - 300.0 / 1440);
  // The bias is in minutes and a day has 1440 of them, so local time is UTC minus bias / 1440; a
  // bias of -60 adds 1/24 of a day.
  EXPECT_DOUBLE_EQ(util::UtcToLocal(45000.0, 0), 45000.0);
}

#ifndef _WIN32  // TZ strings are the POSIX way to pick a zone
TEST(TextTest, BaseBiasLeavesDaylightSavingOut) {
  const char* old = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer from getenv. Afterwards old only tells
  // whether TZ was set at all, since unset and empty are different states to restore.
  std::string saved = old ? old : "";
  struct Zone {
    const char* tz;
    int bias;
  } zones[] = {{"UTC0", 0}, {"CET-1CEST,M3.5.0,M10.5.0/3", -60}, {"EST5EDT,M3.2.0,M11.1.0", 300}};
  for (const Zone& z : zones) {
    setenv("TZ", z.tz, 1);
    // Makes the C library take up the changed TZ.
    tzset();
    // The expected bias is the standard-time one whatever the date of the run: -60 for the CET
    // zone even in summer.
    EXPECT_EQ(util::TimeZoneBaseBias(), z.bias) << z.tz;
  }
  if (old) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}
#endif

TEST(TextTest, ReplaceAllAndCaseHelpers) {
  EXPECT_EQ(util::ReplaceAll("a**b**c", "**", "="), "a=b=c");
  // Replacement runs from left to right and does not overlap: the first two stars become "=", and
  // the third is left alone.
  EXPECT_EQ(util::ReplaceAll("***", "**", "="), "=*");
  EXPECT_EQ(util::LowerCase("AbC.JPG"), "abc.jpg");
  EXPECT_TRUE(util::EqualsNoCase("Set", "SET"));
  EXPECT_FALSE(util::EqualsNoCase("Set", "Sets"));
  EXPECT_EQ(util::Trim("  a b \t\r"), "a b");
}

TEST(TextTest, Utf8IsToldFromAnsi) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"plain ASCII", true},
      {"Caf\xc3\xa9", true},                  // é
      {"\xe2\x82\xac 5", true},               // €
      {"\xf0\x9f\x8e\x84", true},              // a four-byte letter
      {"Caf\xe9", false},                      // the same word in Windows-1252
      {"\xc3", false},                         // cut short
      {"\xc0\xaf", false},                     // overlong "/"
      {"\xe0\x80\xaf", false},                 // overlong "/" in three bytes
      {"\xed\xa0\x80", false},                 // a surrogate
      {"\xf4\x90\x80\x80", false},             // beyond U+10FFFF
      {"\x80 stray", false},                   // a continuation byte alone
  };
  // The refused sequences have the right shape but a wrong value: the payload bits of C0 AF give
  // 0x2F, which fits in one byte, ED A0 80 gives 0xD800, and F4 90 80 80 gives 0x110000.
  for (const auto& [text, valid] : cases) EXPECT_EQ(util::IsValidUtf8(text), valid) << text;
}

}  // namespace
