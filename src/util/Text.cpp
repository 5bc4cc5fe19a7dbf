/*
 * Implements text helpers that keep no state of their own. Case folding, trimming and number
 * parsing work byte by byte and leave bytes above 0x7F alone. The time functions build on one
 * another: a day count for calendar dates gives the local offset at a moment, two such offsets
 * give the base bias, and the bias shifts a date-time number from UTC to local time.
 */
#include "util/Text.h"

#include <algorithm>
#include <ctime>

namespace util {
namespace {
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
}  // namespace

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = Lower(c);
  return r;
}

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = Upper(c);
  return r;
}

bool IsValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int length;
    std::uint32_t cp;
    // Lead bytes 0xC0 and 0xC1 could only start overlong forms and 0x80 to 0xBF are continuation
    // bytes, so all of them fall through to the failure.
    if (c >= 0xC2 && c <= 0xDF) length = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) length = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) length = 4, cp = c & 0x07;
    else return false;
    if (i + length > s.size()) return false;
    for (int k = 1; k < length; ++k) {
      const unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    // The lead byte alone does not rule out every bad form: E0 80 80 decodes to 0, which is below
    // 0x800, and ED A0 80 decodes to the surrogate D800.
    if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += length;
  }
  return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  // An empty search text would be found at every position without moving pos, and the loop would
  // not end.
  if (from.empty()) return std::string(s);
  std::string r;
  r.reserve(s.size());
  size_t pos = 0;
  for (;;) {
    size_t hit = s.find(from, pos);
    if (hit == std::string_view::npos) break;
    r.append(s.substr(pos, hit - pos)).append(to);
    // The search goes on after the match, so inserted text is not searched again: replacing "aa"
    // by "a" in "aaa" gives "aa".
    pos = hit + from.size();
  }
  r.append(s.substr(pos));
  return r;
}

// The result is a view into the caller's text. Bytes are compared as unsigned, since with a signed
// char those from 0x80 up would be negative and be trimmed as well.
std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// The output is written only on success.
bool TryStrToInt(std::string_view s, std::int32_t& value) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  bool hex = false;
  if (i < s.size() && s[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // A sign or a prefix without digits, such as "-" or "0x", fails here.
  if (i >= s.size()) return false;
  std::uint64_t v = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * (hex ? 16 : 10) + std::uint64_t(d);
    // Checking after each digit keeps v within 32 bits before the next multiplication, so the
    // 64-bit value cannot overflow however long the text is.
    if (v > 0xFFFFFFFFull) return false;
  }
  std::int64_t result;
  if (hex) {
    // The bits are read as a signed number, so "$FFFFFFFF" gives -1. A minus sign applies after
    // that: "-$80000000" becomes 2147483648 and fails the range check.
    result = std::int64_t(std::int32_t(std::uint32_t(v)));
    if (negative) result = -result;
  } else {
    result = negative ? -std::int64_t(v) : std::int64_t(v);
  }
  if (result < INT32_MIN || result > INT32_MAX) return false;
  value = std::int32_t(result);
  return true;
}

std::int32_t StrToIntDef(std::string_view s, std::int32_t def) {
  std::int32_t v;
  return TryStrToInt(s, v) ? v : def;
}

int PosNoCase(std::string_view needle, std::string_view text) {
  if (needle.empty()) return 0;
  std::string n = LowerCase(needle), t = LowerCase(text);
  size_t p = t.find(n);
  return p == std::string::npos ? 0 : int(p) + 1;
}

std::tm LocalTime(std::time_t t) {
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  return local;
}

namespace {
// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day at the end of the year; January and
  // February belong to the year before.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years or 146097 days. For 1970-01-01 the era is 4 and doe is 135080: 584388 +
  // 135080 - 719468 = 0.
  return era * 146097 + std::int64_t(doe) - 719468;
}

// Offset east of UTC, in minutes, that the local clock shows at time t.
int LocalOffsetMinutes(std::time_t t) {
  const std::tm local = LocalTime(t);
  std::int64_t asUtc = DaysFromCivil(local.tm_year + 1900, unsigned(local.tm_mon + 1), unsigned(local.tm_mday)) * 86400 +
                       local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  // The local clock reading is counted as if it were UTC, so its distance from t is the offset. A
  // clock that shows 01:00 at 00:00 UTC gives 3600 / 60 = 60.
  return int((asUtc - std::int64_t(t)) / 60);
}
}  // namespace

int TimeZoneBaseBias() {
  // Daylight saving moves the clock forward, so the standard offset is the
  // smaller of the offsets in January and in July.
  std::time_t now = std::time(nullptr);
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &now);
#else
  gmtime_r(&now, &utc);
#endif
  std::int64_t jan = DaysFromCivil(utc.tm_year + 1900, 1, 1) * 86400;
  std::int64_t jul = DaysFromCivil(utc.tm_year + 1900, 7, 1) * 86400;
  // The smaller offset is right on both hemispheres. New York has -300 in January and -240 in
  // July, so the bias is 300.
  int offset = std::min(LocalOffsetMinutes(std::time_t(jan)), LocalOffsetMinutes(std::time_t(jul)));
  return -offset;
}

// A day has 1440 minutes. A bias of -60 adds 1/24 of a day, one hour.
double UtcToLocal(double value, int baseBiasMinutes) { return value - double(baseBiasMinutes) / 1440.0; }

double UtcToLocal(double value) { return UtcToLocal(value, TimeZoneBaseBias()); }

}  // namespace util
