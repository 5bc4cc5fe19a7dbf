// The dates of feed items: RFC 822 dates (RSS "pubDate") and ISO 8601 dates
// (Atom, Dublin Core "dc:date"), each with its time zone, turned into UTC
// date-time numbers (days since 1899-12-30, the fraction the time of day).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rss {

// "Tue, 10 Jun 2003 04:00:00 GMT", "10 Jun 03 04:00 +0200", ... Day name
// optional, seconds optional, two-digit years 50..99 in the 1900s and 00..49
// in the 2000s; zones UT, GMT, UTC, Z, the US zones and +hhmm / -hhmm.
std::optional<double> ParseRfc822Date(std::string_view text);
// "2003-06-10T04:00:00Z", "2003-06-10T06:00:00.5+02:00", "2003-06-10" (UTC
// midnight), "2003-06-10 04:00:00" (no zone: UTC).
std::optional<double> ParseIso8601Date(std::string_view text);
// Either form.
std::optional<double> ParseFeedDate(std::string_view text);

// Date-time numbers and calendar dates.
double DateTimeFromUtc(int year, int month, int day, int hour, int minute, double second);
// The current UTC time.
double NowUtc();
// "YYYY-MM-DDTHH:MM:SSZ" of a UTC date-time (seconds rounded to the nearest).
std::string FormatUtcIso(double value);
// A UTC date-time as the feed windows show it: local time by the time zone's
// base bias, "YYYY-MM-DD hh:mm:ss", the date alone at exactly midnight (the
// same on every platform).
std::string ItemTimeText(double utc);

}  // namespace rss
