// Feeds arbitrary bytes to the feed parser (over libxml2's reader), and
// every title it yields to HtmlToText: no crash, no hang, and every date is
// a real date or the given current time.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Service.h"
#include "platform/linux/LinuxXml.h"
#include "rss/FeedParser.h"
#include "rss/HtmlToText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool installed = [] {
    platform::Service<platform::XmlReaders>::Install(platform::linuxos::MakeXmlReaders());
    return true;
  }();
  (void)installed;
  const double now = 45000.5;
  try {
    rss::ParsedFeed feed = rss::ParseFeed(std::string(reinterpret_cast<const char*>(data), size), now);
    for (const rss::FeedItem& item : feed.Items) {
      if (!item.DateRead && item.PubDate != now) __builtin_trap();
      if (item.DateRead && (item.PubDate < -700000 || item.PubDate > 3000000)) __builtin_trap();
      std::string text = rss::HtmlToText(item.Title);
      if (text.size() > item.Title.size()) __builtin_trap();  // it only ever shortens
    }
  } catch (const rss::NotXmlError&) {
  } catch (const rss::NotAFeedError&) {
  }
  return 0;
}
