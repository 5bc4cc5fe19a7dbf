// Dates as the user's system writes them.
#pragma once

#include <memory>
#include <string>

#include "platform/Service.h"

namespace platform {

class DateFormat {
 public:
  virtual ~DateFormat() = default;
  // The date in the system's short date format (the user's LC_TIME locale on
  // Linux, the regional settings on Windows), e.g. "19/12/2026".
  virtual std::string ShortDate(int year, int month, int day) = 0;
};

inline std::string ShortDateText(int year, int month, int day) {
  return Service<DateFormat>::Get().ShortDate(year, month, day);
}

// The backends' formatters (each built only on its own system).
namespace linuxos {
std::unique_ptr<DateFormat> MakeDateFormat();
}
namespace windows {
std::unique_ptr<DateFormat> MakeDateFormat();
}

}  // namespace platform
