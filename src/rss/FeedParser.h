// What the engine reads from a downloaded feed: the channel's title and
// description and, in document order, each item's title, link, description
// and date. RSS 0.9x/2.0 (document element "rss"), RSS 1.0 (RDF, "rdf:RDF")
// and Atom ("feed") are read; the XML itself is read by the platform's pull
// reader, so names and text arrive as UTF-8 whatever the declared encoding.
//
// Not a feed reader for every purpose: other elements, attributes and
// extensions are passed over; Atom's XHTML content keeps its text only.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace rss {

struct FeedItem {
  std::string Title, Link, Description;  // HTML allowed in them
  double PubDate = 0;                    // UTC date-time (days since 1899-12-30)
  bool DateRead = false;                 // false: missing or unreadable, PubDate is the time of parsing
};

struct ParsedFeed {
  std::string Title, Description;
  std::vector<FeedItem> Items;
};

enum class FeedFormat { Rss, Rdf, Atom };

// The document is not well-formed XML (or is empty).
class NotXmlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// Well-formed XML whose document element is none of the three.
class NotAFeedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses `document` with the installed XmlReaders service; `now` is the
// date given to items without a readable date; `httpContentType` is the
// Content-Type the document was served with ("" when unknown), whose
// charset reads a document that declares no encoding and is not UTF-8
// (rss/FeedDocument.h lists the faults of real feeds that are read).
// Throws NotXmlError or NotAFeedError.
ParsedFeed ParseFeed(std::string_view document, double now, FeedFormat* format = nullptr,
                     std::string_view httpContentType = {});

}  // namespace rss
