#include "platform/HttpClient.h"

#include <cctype>

namespace platform {

bool IsHttpUrl(std::string_view url) {
  auto startsNoCase = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    return true;
  };
  std::size_t rest = 0;
  if (startsNoCase("http://")) rest = 7;
  else if (startsNoCase("https://")) rest = 8;
  else return false;
  if (rest >= url.size()) return false;
  char first = url[rest];
  return first != '/' && first != '?' && first != '#' && static_cast<unsigned char>(first) > ' ';
}

std::string StripControlCharacters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) continue;
    out += c;
  }
  return out;
}

}  // namespace platform
