// Text for GLib, GTK and Pango, which take UTF-8 only. The engine's text is
// UTF-8, but data files, readmes and names written on Windows may be ANSI.
#pragma once

#include <string>

namespace platform::linuxos {

// The text itself when it is valid UTF-8; otherwise read as Windows-1252
// (the ANSI code page of Western Windows), whose every byte has a meaning.
std::string ToUtf8(const std::string& text);

}  // namespace platform::linuxos
