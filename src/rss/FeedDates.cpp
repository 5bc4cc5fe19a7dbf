/*
 * Reads feed date text into UTC date-time numbers and turns such numbers back into text.
 * ParseFeedDate tries the ISO reader, then the RFC 822 one; each walks the text with its own
 * Cursor, checks the fields as written, and subtracts the zone offset from the number
 * DateTimeFromUtc builds. In the other direction FormatUtcIso splits a number into date and time,
 * and ItemTimeText trims that text for display. Both directions meet in the day count from
 * 1970-01-01, moved by kUnixEpochDays. Text that does not fit yields nullopt; no state is kept
 * between calls.
 */
#include "rss/FeedDates.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cctype>

#include "util/Text.h"

namespace rss {
namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // Years are counted from March, so the leap day falls at the end of a year and needs no special
  // case. 1970-01-01 becomes day 306 of year 1969, and the final subtraction gives 0.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + (long long)doe - 719468;
}

// Inverse of DaysFromCivil, through the same March-based year: day 306 gives mp 10, hence month 1,
// day 1, and the year is raised by one again.
void CivilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  // Division truncates toward zero, so a negative count is lowered first to land in the era
  // before.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long yy = (long long)yoe + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  y = int(yy + (m <= 2));
}

constexpr long long kUnixEpochDays = 25569;  // 1970-01-01 as a date-time number

int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return days[m - 1];
}

bool ValidDate(int y, int m, int d, int h, int mi, double s) {
  // The month test must precede DaysInMonth, which indexes its table with m - 1. Second 60 passes
  // as a leap second; the parsers then lower it to 59.
  return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m) && h >= 0 && h <= 23 &&
         mi >= 0 && mi <= 59 && s >= 0 && s < 61;
}

// A small cursor over the text.
struct Cursor {
  std::string_view s;
  std::size_t i = 0;
  bool End() const { return i >= s.size(); }
  // The '\0' at the end lets Take and the digit tests fail there without a separate end check.
  char Peek() const { return End() ? '\0' : s[i]; }
  void SkipBlanks() {
    while (!End() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
  }
  bool Take(char c) {
    if (Peek() != c) return false;
    ++i;
    return true;
  }
  // Exactly `min`..`max` digits.
  bool Number(int& value, int min, int max) {
    // Digits beyond `max` stay unread for the next step to refuse; digits read before a failure
    // stay consumed.
    int n = 0;
    value = 0;
    while (!End() && n < max && std::isdigit(static_cast<unsigned char>(s[i]))) {
      value = value * 10 + (s[i] - '0');
      ++i;
      ++n;
    }
    return n >= min;
  }
  std::string Word() {
    std::string w;
    while (!End() && std::isalpha(static_cast<unsigned char>(s[i])))
      w += char(std::toupper(static_cast<unsigned char>(s[i++])));
    return w;
  }
};

// "+hhmm", "-hh:mm", "+hh"; minutes east of UTC.
bool NumericZone(Cursor& c, int& minutes) {
  char sign = c.Peek();
  if (sign != '+' && sign != '-') return false;
  ++c.i;
  int h = 0, m = 0;
  if (!c.Number(h, 2, 2)) return false;
  // The colon is optional, so "+0530" and "+05:30" both give 330.
  c.Take(':');
  if (!c.End() && std::isdigit(static_cast<unsigned char>(c.Peek())) && !c.Number(m, 2, 2)) return false;
  if (h > 23 || m > 59) return false;
  minutes = (h * 60 + m) * (sign == '-' ? -1 : 1);
  return true;
}

}  // namespace

double DateTimeFromUtc(int year, int month, int day, int hour, int minute, double second) {
  // The fields are not checked here; the parsers call ValidDate first. 2003-06-10 04:00 gives
  // 37782 + 4/24.
  double days = double(DaysFromCivil(year, unsigned(month), unsigned(day)) + kUnixEpochDays);
  return days + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

double NowUtc() {
  using namespace std::chrono;
  double ms = double(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
  return double(kUnixEpochDays) + ms / 86400000.0;
}

std::string FormatUtcIso(double value) {
  // Rounding to whole seconds before the split hides the inexact day fraction and lets 23:59:59.7
  // carry into the next day.
  long long seconds = std::llround((value - double(kUnixEpochDays)) * 86400.0);
  // Rounds down for times before 1970 too: -1 second is day -1 with 86399 left, so `rest` is never
  // negative.
  long long days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  long long rest = seconds - days * 86400;
  int y, m, d;
  CivilFromDays(days, y, m, d);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", y, m, d, int(rest / 3600), int(rest / 60 % 60),
                int(rest % 60));
  return buf;
}

std::string ItemTimeText(double utc) {
  std::string text = FormatUtcIso(util::UtcToLocal(utc));  // "YYYY-MM-DDThh:mm:ssZ"
  // The fixed offsets rely on a four-digit year. Midnight is tested on the local, rounded time.
  if (text.compare(11, 8, "00:00:00") == 0) return text.substr(0, 10);
  text[10] = ' ';
  text.pop_back();
  return text;
}

std::optional<double> ParseRfc822Date(std::string_view text) {
  static const char* const months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                       "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  Cursor c{text};
  c.SkipBlanks();
  if (std::isalpha(static_cast<unsigned char>(c.Peek()))) {  // day name
    std::string day = c.Word();
    // The day name needs three letters but is not compared with the date.
    if (day.size() < 3) return std::nullopt;
    c.SkipBlanks();
    c.Take(',');
    c.SkipBlanks();
  }
  int d = 0, y = 0, h = 0, mi = 0, sec = 0;
  if (!c.Number(d, 1, 2)) return std::nullopt;
  c.SkipBlanks();
  c.Take('-');
  std::string mon = c.Word();
  int m = 0;
  for (int k = 0; k < 12; ++k)
    if (mon.size() >= 3 && mon.compare(0, 3, months[k]) == 0) m = k + 1;
  if (m == 0) return std::nullopt;
  c.SkipBlanks();
  c.Take('-');
  std::size_t yearStart = c.i;
  if (!c.Number(y, 2, 4)) return std::nullopt;
  std::size_t yearDigits = c.i - yearStart;
  // 49 becomes 2049 and 50 becomes 1950.
  if (yearDigits == 2) y += y < 50 ? 2000 : 1900;
  else if (yearDigits == 3) return std::nullopt;
  c.SkipBlanks();
  // A date alone means midnight UTC, but once anything follows, a time is required: "10 Jun 2003
  // GMT" fails.
  if (!c.End()) {
    if (!c.Number(h, 1, 2) || !c.Take(':') || !c.Number(mi, 2, 2)) return std::nullopt;
    if (c.Take(':') && !c.Number(sec, 2, 2)) return std::nullopt;
  }
  c.SkipBlanks();
  int zone = 0;
  if (!c.End()) {
    if (c.Peek() == '+' || c.Peek() == '-') {
      if (!NumericZone(c, zone)) return std::nullopt;
    } else {
      std::string z = c.Word();
      if (z == "GMT" || z == "UT" || z == "UTC" || z == "Z") zone = 0;
      else if (z == "EST") zone = -5 * 60;
      else if (z == "EDT") zone = -4 * 60;
      else if (z == "CST") zone = -6 * 60;
      else if (z == "CDT") zone = -5 * 60;
      else if (z == "MST") zone = -7 * 60;
      else if (z == "MDT") zone = -6 * 60;
      else if (z == "PST") zone = -8 * 60;
      else if (z == "PDT") zone = -7 * 60;
      else return std::nullopt;
    }
    c.SkipBlanks();
    if (!c.End()) return std::nullopt;
  }
  if (!ValidDate(y, m, d, h, mi, sec)) return std::nullopt;
  // Second 60 would otherwise roll into the next minute, and at 23:59 into the next day.
  if (sec == 60) sec = 59;
  // Zones count minutes east, so subtracting gives UTC: 06:00 +0200 becomes 04:00, and EST (-300)
  // adds five hours.
  return DateTimeFromUtc(y, m, d, h, mi, sec) - zone / 1440.0;
}

std::optional<double> ParseIso8601Date(std::string_view text) {
  Cursor c{text};
  c.SkipBlanks();
  int y = 0, m = 0, d = 0, h = 0, mi = 0;
  double sec = 0;
  if (!c.Number(y, 4, 4) || !c.Take('-') || !c.Number(m, 2, 2) || !c.Take('-') || !c.Number(d, 2, 2))
    return std::nullopt;
  int zone = 0;
  // A zone is read only after a time, so "2003-06-10Z" is refused below as leftover text.
  if (c.Peek() == 'T' || c.Peek() == 't' || c.Peek() == ' ') {
    ++c.i;
    if (!c.Number(h, 2, 2) || !c.Take(':') || !c.Number(mi, 2, 2)) return std::nullopt;
    if (c.Take(':')) {
      int whole = 0;
      if (!c.Number(whole, 2, 2)) return std::nullopt;
      sec = whole;
      // A fraction of a second is read and dropped: the item keeps its
      // whole seconds (47.5 shows as 47, never rounded up to 48).
      if (c.Take('.') || c.Take(',')) {
        int digits = 0;
        while (std::isdigit(static_cast<unsigned char>(c.Peek()))) {
          ++c.i;
          ++digits;
        }
        if (digits == 0) return std::nullopt;
      }
    }
    if (c.Take('Z') || c.Take('z')) zone = 0;
    else if (c.Peek() == '+' || c.Peek() == '-') {
      if (!NumericZone(c, zone)) return std::nullopt;
    }
  }
  c.SkipBlanks();
  if (!c.End()) return std::nullopt;
  if (!ValidDate(y, m, d, h, mi, sec)) return std::nullopt;
  if (sec >= 60) sec = 59;
  return DateTimeFromUtc(y, m, d, h, mi, sec) - zone / 1440.0;
}

std::optional<double> ParseFeedDate(std::string_view text) {
  // RFC 822 text cannot pass the ISO reader, which demands four digits and a '-' at the start.
  if (auto v = ParseIso8601Date(text)) return v;
  return ParseRfc822Date(text);
}

}  // namespace rss
