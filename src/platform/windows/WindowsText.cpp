/*
 * Converts between UTF-8 and UTF-16 in two passes, the first measuring the result and the second
 * filling a string of that size; empty input or a failed measurement gives an empty string.
 */
#include "platform/windows/WindowsText.h"

#include <algorithm>

#include "platform/windows/Win32.h"
#include "util/Text.h"

namespace platform::windows {

std::wstring Widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  // Text that is not UTF-8 came from a file written on Windows: ANSI.
  const UINT page = util::IsValidUtf8(utf8) ? CP_UTF8 : CP_ACP;
  // An explicit length is passed, so no terminating zero is counted and embedded zeros are
  // converted like other characters.
  int n = MultiByteToWideChar(page, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring out(std::size_t(std::max(n, 0)), L'\0');
  if (n > 0) MultiByteToWideChar(page, 0, utf8.data(), int(utf8.size()), out.data(), n);
  return out;
}

std::string Narrow(const wchar_t* utf16, int length) {
  if (!utf16 || length <= 0) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, utf16, length, nullptr, 0, nullptr, nullptr);
  std::string out(std::size_t(n), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, utf16, length, out.data(), n, nullptr, nullptr);
  return out;
}

std::string Narrow(const std::wstring& utf16) { return Narrow(utf16.data(), int(utf16.size())); }

}  // namespace platform::windows
