/*
 * Checks two text helpers without any network: which addresses count as HTTP or HTTPS ones with a
 * host, and which bytes are dropped from status texts.
 */
#include <gtest/gtest.h>

#include "platform/HttpClient.h"

namespace {

TEST(HttpClient, OnlyHttpAndHttpsAddressesAreFetched) {
  struct Case {
    const char* url;
    bool ok;
  };
  const Case cases[] = {
      {"http://example.com/feed.xml", true}, {"HTTPS://example.com", true}, {"http://127.0.0.1:8080/x", true},
      {"http://", false},                    {"http:///etc/passwd", false}, {"file:///etc/passwd", false},
      {"ftp://example.com/", false},         {"javascript:alert(1)", false}, {"", false},
      {"example.com/feed", false},           {"httpx://example.com", false}, {" http://example.com", false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::IsHttpUrl(c.url), c.ok) << c.url;
}

TEST(HttpClient, StatusTextsLoseTheirControlCharacters) {
  EXPECT_EQ(platform::StripControlCharacters("Conn\x1b[31mected\r\n.\x7f\t"), "Conn[31mected.");
  // The literals are split before the e because it is a hex digit and would otherwise be read as
  // part of the \x9F escape.
  EXPECT_EQ(platform::StripControlCharacters("Gr\xC3\xBC\xC3\x9F" "e"), "Gr\xC3\xBC\xC3\x9F" "e");  // UTF-8 kept
}

}  // namespace
