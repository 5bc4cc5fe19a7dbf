// UTF-8 <-> UTF-16 conversions for the Windows backend: the engine speaks
// UTF-8, the wide Win32 functions speak UTF-16. Widen takes text that is not
// valid UTF-8 as ANSI (data files and readmes written on Windows are).
#pragma once

#include <string>

namespace platform::windows {

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);
std::string Narrow(const wchar_t* utf16, int length);

}  // namespace platform::windows
