// Feeds arbitrary text to HtmlToText and compares it with the plain,
// slow reading of the same rules: remove the first bracketed part (or the
// text up to a first stray ">") again and again, then remove "&nbsp" and
// "&gt" in any letter case until none is left, then decode the three
// entities once each.
#include <cstddef>
#include <cstdint>
#include <string>

#include "rss/HtmlToText.h"
#include "util/Text.h"

namespace {

void EraseAllNoCase(const std::string& pattern, std::string& text) {
  for (;;) {
    std::string lower = util::LowerCase(text);
    std::size_t at = lower.find(pattern);
    if (at == std::string::npos) return;
    text.erase(at, pattern.size());
  }
}

std::string Reference(std::string text) {
  for (;;) {
    std::size_t lt = text.find('<');
    std::size_t gt = text.find('>');
    if (lt == std::string::npos && gt == std::string::npos) break;
    if (gt != std::string::npos && (lt == std::string::npos || gt < lt)) {
      text.erase(0, gt + 1);
      continue;
    }
    std::size_t close = text.find('>', lt + 1);
    if (close == std::string::npos) {
      text.resize(lt);
      break;
    }
    text.erase(lt, close - lt + 1);
  }
  EraseAllNoCase("&nbsp", text);
  EraseAllNoCase("&gt", text);
  text = util::ReplaceAll(text, "&quot;", "\"");
  text = util::ReplaceAll(text, "&#39;", "'");
  text = util::ReplaceAll(text, "&amp;", "&");
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  std::string text = rss::HtmlToText(input);
  if (text.size() > input.size()) __builtin_trap();
  if (text.find('<') != std::string::npos || text.find('>') != std::string::npos) __builtin_trap();
  // The reference is quadratic: compare on inputs of a size it reads quickly.
  if (size <= 4096 && text != Reference(input)) __builtin_trap();
  return 0;
}
