#include "rss/HtmlToText.h"

#include "util/Text.h"

namespace rss {
namespace {

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

}  // namespace

// One pass that removes an occurrence the moment its last character is
// read; what was read before it is then looked at again through the kept
// text, so an occurrence formed by a cut goes too. Linear in the text.
void DeleteAllNoCase(std::string_view pattern, std::string& text) {
  if (pattern.empty()) return;
  const std::string needle = util::LowerCase(pattern);
  std::string kept;
  kept.reserve(text.size());
  for (char c : text) {
    kept += c;
    if (kept.size() < needle.size() || Fold(c) != needle.back()) continue;
    std::size_t start = kept.size() - needle.size();
    bool match = true;
    for (std::size_t k = 0; k < needle.size() && match; ++k) match = Fold(kept[start + k]) == needle[k];
    if (match) kept.resize(start);
  }
  text = std::move(kept);
}

// The tag removal reads the text once: a "<" skips to the next ">" (or
// ends the text when none follows), a ">" met outside a tag throws away
// everything kept so far. That is what removing the first bracketed part,
// or the text up to a first stray ">", again and again comes to.
std::string HtmlToText(std::string_view input) {
  std::string text;
  text.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    char c = input[i];
    if (c == '<') {
      std::size_t gt = input.find('>', i + 1);
      if (gt == std::string_view::npos) break;
      i = gt;
    } else if (c == '>') {
      text.clear();
    } else {
      text += c;
    }
  }
  DeleteAllNoCase("&nbsp", text);
  DeleteAllNoCase("&gt", text);
  text = util::ReplaceAll(text, "&quot;", "\"");
  text = util::ReplaceAll(text, "&#39;", "'");
  text = util::ReplaceAll(text, "&amp;", "&");
  return text;
}

}  // namespace rss
