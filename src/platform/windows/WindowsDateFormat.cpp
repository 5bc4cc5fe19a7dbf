// The short date of the user's regional settings.
#include "platform/DateFormat.h"

#include "platform/windows/Win32.h"
#include "platform/windows/WindowsText.h"

namespace platform::windows {
namespace {

// Formats a date in the user's short format through the system, and falls back to year-month-day
// with zero-padded month and day when that yields no text.
class RegionalDateFormat : public DateFormat {
 public:
  std::string ShortDate(int year, int month, int day) override;
};

std::string RegionalDateFormat::ShortDate(int year, int month, int day) {
  SYSTEMTIME t{};
  t.wYear = WORD(year);
  t.wMonth = WORD(month);
  t.wDay = WORD(day);
  wchar_t buf[80] = {};
  const int n = GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, buf, 80);
  // The count includes the terminating null, so 0 is failure and 1 an empty text; 2024, 3, 7 then
  // gives 2024-03-07.
  if (n <= 1) return std::to_string(year) + "-" + (month < 10 ? "0" : "") + std::to_string(month) + "-" +
                     (day < 10 ? "0" : "") + std::to_string(day);
  return Narrow(std::wstring(buf, std::size_t(n - 1)));
}

}  // namespace

std::unique_ptr<DateFormat> MakeDateFormat() { return std::make_unique<RegionalDateFormat>(); }

}  // namespace platform::windows
