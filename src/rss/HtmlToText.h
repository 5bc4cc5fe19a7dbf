// The plain text of a feed title: a small reduction, not an HTML parser.
// It removes whatever lies between angle brackets (a stray bracket takes
// the text on its far side with it), drops "&nbsp" and "&gt" in any letter
// case (leaving a following ";"), and decodes "&quot;", "&#39;" and
// "&amp;" once each, left to right. Its results on odd input are part of
// what the feed list shows. Standard library only.
#pragma once

#include <string>
#include <string_view>

namespace rss {

std::string HtmlToText(std::string_view text);
// Removes every occurrence of `pattern` from `text`, comparing ASCII letters
// without regard to case, until none is left (an occurrence formed by a cut
// goes too).
void DeleteAllNoCase(std::string_view pattern, std::string& text);

}  // namespace rss
