#include <gtest/gtest.h>

#include "rss/HtmlToText.h"

namespace {

struct Case {
  const char* in;
  const char* out;
};

TEST(HtmlToText, TableOfCases) {
  const Case cases[] = {
      {"<b>Breaking</b> news", "Breaking news"},
      {"a > b", " b"},              // a stray ">" takes what is before it
      {"x < y", "x "},              // a stray "<" takes what follows
      {"Tom &amp; Jerry", "Tom & Jerry"},
      {"&amp;amp;", "&amp;"},       // one pass only
      {"A&nbsp;B", "A;B"},
      {"A&NBSP;B", "A;B"},
      {"5 &gt; 3", "5 ; 3"},
      {"&lt;", "&lt;"},
      {"&quot;Hi&quot;", "\"Hi\""},
      {"", ""},
      // More than one pass of the bracket rule.
      {"a<b>c>d", "d"},             // the ">" after a removed tag still clears everything
      {"x>y<z", "y"},
      {"<<a>b>c", "c"},
      {"<i>it&#39;s</i>", "it's"},
      {"&QUOT;", "&QUOT;"},         // the decoded three are case-sensitive
      {"&quot&quot;", "&quot\""},
      {"&n&nbspbsp;", ";"},         // an occurrence formed by a cut goes too
      {"&Gt;&gT", ";"},
      {"&amp;quot;", "&quot;"},     // &quot; is decoded before &amp; makes a new one
  };
  for (const Case& c : cases) EXPECT_EQ(rss::HtmlToText(c.in), c.out) << "input: " << c.in;
}

TEST(HtmlToText, DeleteAllNoCaseRemovesUntilNoneIsLeft) {
  std::string text = "aBcABCabcxab";
  rss::DeleteAllNoCase("abc", text);
  EXPECT_EQ(text, "xab");
  text = "aabcbc";
  rss::DeleteAllNoCase("ABC", text);
  EXPECT_EQ(text, "");
  text = "unchanged";
  rss::DeleteAllNoCase("", text);
  EXPECT_EQ(text, "unchanged");
}

TEST(HtmlToText, LongInputStaysLinear) {
  // A title of megabytes made of brackets and entities ends quickly (a
  // pass-per-tag reduction would take minutes here).
  std::string big;
  for (int i = 0; i < 50000; ++i) big += "<b>x</b>&nbsp;";
  std::string out = rss::HtmlToText(big);
  EXPECT_EQ(out.size(), 100000u);
}

}  // namespace
