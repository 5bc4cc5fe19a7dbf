/*
 * Makes caption text from a format with named fields. CaptionFieldsOf gathers the texts for one
 * picture from its path, EXIF data or file time, and ExpandCaptionFormat puts them into the
 * format.
 */
#include "show/CaptionFormat.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "platform/DateFormat.h"
#include "platform/PictureDecoder.h"
#include "util/Files.h"
#include "util/Text.h"

namespace show {

std::string ExpandCaptionFormat(const std::string& format, const CaptionFields& fields) {
  static const struct {
    const char* name;
    std::string CaptionFields::*field;
  } kFields[] = {{"%caption%", &CaptionFields::caption},
                 {"%name%", &CaptionFields::name},
                 {"%date%", &CaptionFields::date},
                 {"%folder%", &CaptionFields::folder}};
  std::string out;
  // A single pass from left to right: inserted text is not scanned again, so a caption that itself
  // contains "%name%" shows it literally.
  for (std::size_t i = 0; i < format.size();) {
    bool replaced = false;
    if (format[i] == '%') {
      for (const auto& f : kFields) {
        const std::size_t len = std::char_traits<char>::length(f.name);
        // Near the end of the format compare() sees only the characters left, so a trailing "%" as
        // in "100%" matches nothing and is copied.
        if (format.compare(i, len, f.name) == 0) {
          out += fields.*f.field;
          i += len;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += format[i++];
  }
  return out;
}

CaptionFields CaptionFieldsOf(const std::string& path, const std::string& caption) {
  namespace fs = std::filesystem;
  CaptionFields f;
  f.caption = caption;
  const fs::path p = util::PathOf(path);
  auto utf8 = [](const fs::path& part) {
    const std::u8string s = part.u8string();
    return std::string(s.begin(), s.end());
  };
  // Only the last extension goes: "a.b.jpg" gives "a.b".
  f.name = utf8(p.stem());
  f.folder = utf8(p.parent_path().filename());
  if (auto d = platform::ExifDateFromFile(path)) {
    f.date = platform::ShortDateText(d->year, d->month, d->day);
  } else {
    // With an error code the call does not throw, and an unreadable file leaves the date empty.
    std::error_code ec;
    const auto written = fs::last_write_time(p, ec);
    if (!ec) {
      const auto sys = std::chrono::file_clock::to_sys(written);
      const std::tm local = util::LocalTime(std::chrono::system_clock::to_time_t(sys));
      // std::tm counts years from 1900 and months from 0.
      f.date = platform::ShortDateText(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    }
  }
  return f;
}

}  // namespace show
