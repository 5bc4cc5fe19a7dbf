// The short date of the user's LC_TIME locale (strftime's "%x"), read from
// the environment without changing the process's own locale.
#include "platform/DateFormat.h"

#include <clocale>
#include <ctime>

#include <locale.h>

#include <memory>

namespace platform::linuxos {
namespace {

class LocaleDateFormat : public DateFormat {
 public:
  std::string ShortDate(int year, int month, int day) override;
};

std::string LocaleDateFormat::ShortDate(int year, int month, int day) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = 12;
  char buf[64] = {};
  locale_t user = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  if (!user) user = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  const std::size_t n = user ? strftime_l(buf, sizeof buf, "%x", &tm, user) : std::strftime(buf, sizeof buf, "%x", &tm);
  if (user) freelocale(user);
  return std::string(buf, n);
}

}  // namespace

std::unique_ptr<DateFormat> MakeDateFormat() { return std::make_unique<LocaleDateFormat>(); }

}  // namespace platform::linuxos
