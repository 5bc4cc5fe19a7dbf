// saverkit feed: what the engine reads from a feed (a file or an http or
// https address), for authors checking theirs: the channel's title and
// description and every item's title, link, description and date in UTC.
#include <cstdio>
#include <stdexcept>

#include "Command.h"
#include "platform/EventLoop.h"
#include "platform/HttpClient.h"
#include "platform/Service.h"
#include "rss/FeedDates.h"
#include "rss/FeedParser.h"
#include "util/Files.h"

namespace saverkit {
namespace {

// Reads a feed from a file or a web address, parses it with the engine's parser and prints it as
// text or as one JSON object. The whole source is fetched into memory before parsing starts, and
// nothing is printed until parsing has succeeded. Bad arguments, unreadable sources and documents
// that are not feeds all leave as exceptions with a message naming the usage or the source.
std::string JsonString(const std::string& s) {
  std::string out = "\"";
  // Unsigned, so that the bytes of a UTF-8 sequence stay above 0x7F and are copied through
  // unchanged; as a signed char, 0xC3 would be -61 and pass the control character test.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += char(c);
        }
    }
  }
  return out + "\"";
}

std::string Download(const std::string& url) {
  auto& loop = platform::Service<platform::EventLoop>::Get();
  auto connection = platform::Service<platform::HttpClient>::Get().CreateConnection();
  platform::HttpResult result;
  platform::HttpEvents events;
  events.onDone = [&](platform::HttpResult r) {
    result = std::move(r);
    loop.Quit();
  };
  connection->Get(url, std::move(events));
  // Blocks until onDone calls Quit. The callback holds references to result and loop, so this
  // function must not return before the loop has ended.
  loop.Run();
  if (!result.ok) throw std::runtime_error(url + " could not be downloaded: " + result.error);
  // The move is spelt out because a member of a local is not moved implicitly on return; without
  // it the body would be copied.
  return std::move(result.body);
}

int Feed(const Args& args) {
  bool json = false;
  std::string source;
  for (const std::string& a : args) {
    if (a == "--json") json = true;
    else if (source.empty()) source = a;
    else throw std::runtime_error("usage: saverkit feed FILE-or-URL [--json]");
  }
  if (source.empty()) throw std::runtime_error("usage: saverkit feed FILE-or-URL [--json]");

  std::string bytes;
  if (source.find("://") != std::string::npos) {
    if (!platform::IsHttpUrl(source)) throw std::runtime_error(source + ": only http and https addresses are read");
    bytes = Download(source);
  } else if (!util::ReadFileBytes(source, bytes)) {
    throw std::runtime_error(source + " cannot be read");
  }

  rss::ParsedFeed feed;
  rss::FeedFormat format;
  try {
    // The variable format has no initial value; it is read only further down, since both handlers
    // throw.
    feed = rss::ParseFeed(bytes, rss::NowUtc(), &format);
  } catch (const rss::NotXmlError& e) {
    throw std::runtime_error(source + " is not a feed: it is not well-formed XML (" + e.what() + ")");
  } catch (const rss::NotAFeedError& e) {
    throw std::runtime_error(source + " is not a feed: " + e.what());
  }

  if (json) {
    std::string out = "{\"channel\": {\"title\": " + JsonString(feed.Title) +
                      ", \"description\": " + JsonString(feed.Description) + "}, \"items\": [";
    for (std::size_t i = 0; i < feed.Items.size(); ++i) {
      const rss::FeedItem& it = feed.Items[i];
      out += i ? ", " : "";
      out += "{\"title\": " + JsonString(it.Title) + ", \"link\": " + JsonString(it.Link) +
             ", \"description\": " + JsonString(it.Description) +
             ", \"date\": " + (it.DateRead ? JsonString(rss::FormatUtcIso(it.PubDate)) : std::string("null")) + "}";
    }
    out += "]}\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
  }
  // Indexed by the numeric value of rss::FeedFormat, so the order must follow that enum and a new
  // format needs an entry here.
  static const char* const formats[] = {"RSS 0.9x/2.0", "RSS 1.0 (RDF)", "Atom"};
  std::printf("%s feed: %s\n", formats[int(format)], feed.Title.empty() ? "(no title)" : feed.Title.c_str());
  if (!feed.Description.empty()) std::printf("  %s\n", feed.Description.c_str());
  std::printf("%zu items\n", feed.Items.size());
  for (std::size_t i = 0; i < feed.Items.size(); ++i) {
    const rss::FeedItem& it = feed.Items[i];
    // The temporary string behind c_str() lives until the end of the whole printf statement, so
    // the pointer stays valid for the call.
    std::printf("%zu. %s\n   %s\n   %s\n", i + 1, it.Title.c_str(), it.Link.c_str(),
                it.DateRead ? rss::FormatUtcIso(it.PubDate).c_str() : "(date could not be read)");
  }
  return 0;
}

SaverkitCommand feedCommand(
    "feed", "feed FILE-or-URL [--json]", &Feed,
    "Reads a news feed (RSS 0.9x/2.0, RSS 1.0 or Atom) from a file or an http(s)\n"
    "address as the engine reads it, and prints the channel and its items.\n"
    "--json prints {\"channel\": {\"title\", \"description\"}, \"items\": [{\"title\", \"link\",\n"
    "\"description\", \"date\"}]}, the date in UTC as YYYY-MM-DDTHH:MM:SSZ, or null\n"
    "where the feed's date could not be read. Exit code 1 when it is not a feed.");

}  // namespace
}  // namespace saverkit
