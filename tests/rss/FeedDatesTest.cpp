/*
 * Turns feed dates into UTC day numbers and back into ISO text. Each table row passes through
 * Read, which parses and then formats, so a fault in either direction shows up as a wrong string.
 * The second test ties the numbers to known days, since a shift made equally in both directions
 * would cancel out in the table.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "rss/FeedDates.h"

namespace {

struct DateCase {
  const char* text;
  const char* utc;  // null: unreadable
};

std::string Read(const char* text) {
  auto v = rss::ParseFeedDate(text);
  return v ? rss::FormatUtcIso(*v) : std::string("unreadable");
}

TEST(FeedDates, Rfc822AndIso8601ToUtc) {
  // The zone offset is subtracted: 23:30 at -0130 becomes 01:00 on the next day. Two-digit years
  // fall on both sides of 2000, with 99 read as 1999 and 04 as 2004.
  const DateCase cases[] = {
      {"Tue, 10 Jun 2003 04:00:00 GMT", "2003-06-10T04:00:00Z"},
      {"Tue, 10 Jun 2003 04:00:00 +0200", "2003-06-10T02:00:00Z"},
      {"10 Jun 2003 23:30 -0130", "2003-06-11T01:00:00Z"},
      {"Sat, 01 Jan 2000 00:00:00 EST", "2000-01-01T05:00:00Z"},
      {"1 jan 99 12:00:00 PDT", "1999-01-01T19:00:00Z"},
      {"01 Feb 04 12:00:00 UT", "2004-02-01T12:00:00Z"},
      {"Thu, 29 Feb 2024 10:11:12 Z", "2024-02-29T10:11:12Z"},
      {"2003-06-10T04:00:00Z", "2003-06-10T04:00:00Z"},
      {"2003-06-10T06:00:00+02:00", "2003-06-10T04:00:00Z"},
      {"2003-06-10T00:30:00-01:00", "2003-06-10T01:30:00Z"},
      // A fraction of a second never rounds the whole seconds up.
      {"2003-12-31T23:59:59.6-00:30", "2004-01-01T00:29:59Z"},
      {"2007-04-23T13:25:47.5Z", "2007-04-23T13:25:47Z"},
      {"2007-04-23T13:25:47,999999+01:00", "2007-04-23T12:25:47Z"},
      {"2003-06-10", "2003-06-10T00:00:00Z"},
      {"2003-06-10 04:05:06", "2003-06-10T04:05:06Z"},
      {"  2003-06-10T04:05Z  ", "2003-06-10T04:05:00Z"},
      // Unreadable
      {"", nullptr},
      {"yesterday", nullptr},
      {"31 Feb 2003 10:00:00 GMT", nullptr},
      {"2003-02-29T10:00:00Z", nullptr},
      {"2003-13-01", nullptr},
      {"10 Jun 2003 25:00:00 GMT", nullptr},
      {"10 Foo 2003 10:00:00 GMT", nullptr},
      {"10 Jun 2003 10:00:00 XYZ", nullptr},
      {"2003-06-10T04:00:00+25:00", nullptr},
      {"2003-06-10T04:00:00Z trailing", nullptr},
  };
  for (const DateCase& c : cases) EXPECT_EQ(Read(c.text), c.utc ? c.utc : "unreadable") << c.text;
}

TEST(FeedDates, DateTimeNumbersCountDaysFrom1899) {
  EXPECT_DOUBLE_EQ(rss::DateTimeFromUtc(1899, 12, 30, 0, 0, 0), 0.0);
  // 1 January 1970 is day 25569, and noon adds half a day.
  EXPECT_DOUBLE_EQ(rss::DateTimeFromUtc(1970, 1, 1, 12, 0, 0), 25569.5);
  // One second past the largest signed 32-bit Unix time, 2147483647.
  EXPECT_EQ(rss::FormatUtcIso(rss::DateTimeFromUtc(2038, 1, 19, 3, 14, 8)), "2038-01-19T03:14:08Z");
  double now = rss::NowUtc();
  EXPECT_GT(now, rss::DateTimeFromUtc(2020, 1, 1, 0, 0, 0));
}

}  // namespace
