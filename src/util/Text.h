// Small text helpers over ANSI strings: case folding (ASCII letters only, as
// the engine's data files are ANSI), prefix and suffix tests, integer parsing
// with the data file's rules, the case-insensitive position search of the
// feed code and the UTC-to-local conversion of feed dates.
// Standard library only.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace util {

std::string LowerCase(std::string_view s);
std::string UpperCase(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);
// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates
// or values beyond U+10FFFF). Text written by this engine is UTF-8; data
// files, readmes and names written on Windows may hold ANSI text instead.
bool IsValidUtf8(std::string_view s);
bool StartsWith(std::string_view s, std::string_view prefix);
bool EndsWith(std::string_view s, std::string_view suffix);
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);
// Removes blanks and control characters (<= ' ') from both ends.
std::string_view Trim(std::string_view s);

// Parses a signed 32-bit integer: optional leading blanks, an optional sign,
// then decimal digits, or hexadecimal digits after "0x", "0X" or "$"
// (hexadecimal values up to FFFFFFFF wrap into the negative range). Anything
// else, trailing text included, or a value out of range fails.
bool TryStrToInt(std::string_view s, std::int32_t& value);
std::int32_t StrToIntDef(std::string_view s, std::int32_t def);

// 1-based position of `needle` in `text`, both lower-cased first; 0 when
// absent (an empty needle is absent too).
int PosNoCase(std::string_view needle, std::string_view text);

// The local calendar time of `t`, thread-safe.
std::tm LocalTime(std::time_t t);

// The base bias of the current time zone in minutes, as Windows defines it:
// UTC = local time + bias, daylight saving left out (so Berlin gives -60 in
// summer and in winter).
int TimeZoneBaseBias();
// `value` (days, as a date-time number) minus bias / 1440.
double UtcToLocal(double value, int baseBiasMinutes);
// The same with the current time zone's base bias.
double UtcToLocal(double value);

}  // namespace util
