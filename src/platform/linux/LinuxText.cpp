#include "platform/linux/LinuxText.h"

#include <glib.h>

#include "util/Text.h"

namespace platform::linuxos {

std::string ToUtf8(const std::string& text) {
  if (util::IsValidUtf8(text)) return text;
  gsize written = 0;
  // Windows-1252 leaves five bytes unassigned; Latin-1 gives those a meaning too.
  gchar* converted = g_convert(text.data(), gssize(text.size()), "UTF-8", "WINDOWS-1252", nullptr, &written, nullptr);
  if (!converted) converted = g_convert(text.data(), gssize(text.size()), "UTF-8", "ISO-8859-1", nullptr, &written, nullptr);
  if (!converted) return {};
  std::string out(converted, written);
  g_free(converted);
  return out;
}

}  // namespace platform::linuxos
