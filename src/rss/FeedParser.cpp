/*
 * Turns a downloaded document into a ParsedFeed in one forward pass over an XML pull reader.
 * ParseFeed takes the format from the document element, then passes the same reader down to
 * ReadChannel, ReadRssItem and ReadAtomEntry. The reader's position is the contract between them:
 * a helper is entered with the reader on a start tag and, unless the document ends first, leaves
 * it at the end of that element. Child elements are therefore consumed whole, either by
 * ElementText or by SkipElement, and reader errors reach the caller as NotXmlError.
 */
#include "rss/FeedParser.h"

#include <optional>

#include "platform/Service.h"
#include "platform/XmlReader.h"
#include "rss/FeedDates.h"
#include "rss/FeedDocument.h"
#include "util/Text.h"

namespace rss {
namespace {

using platform::XmlNode;
using platform::XmlPullReader;

// Compared as an exact string and never fetched, so the spelling matters down to the final slash.
constexpr std::string_view kDublinCore = "http://purl.org/dc/elements/1.1/";

std::string Trimmed(const std::string& s) { return std::string(util::Trim(s)); }

// The text inside the current element (reader on its start tag), with the
// text of nested elements; leaves the reader on its end tag.
std::string ElementText(XmlPullReader& r) {
  // An empty element has no end tag of its own. Reading on from here would consume the parent's
  // siblings and end tag instead.
  if (r.IsEmptyElement()) return {};
  std::string text;
  // Counts the open elements, the starting one included. For "a<b>c</b>d" the depth goes 1, 2, 1,
  // 0 and the result is "acd".
  int depth = 1;
  while (depth > 0 && r.Read()) {
    switch (r.Kind()) {
      case XmlNode::Element:
        if (!r.IsEmptyElement()) ++depth;
        break;
      case XmlNode::EndElement: --depth; break;
      case XmlNode::Text: text += r.Value(); break;
      default: break;
    }
  }
  // Trimming is done once, on the joined text, so spaces between nested pieces survive.
  return Trimmed(text);
}

// Skips the current element with everything inside it.
void SkipElement(XmlPullReader& r) {
  // The same rule as in ElementText: an empty element is already finished, so the reader must not
  // move.
  if (r.IsEmptyElement()) return;
  int depth = 1;
  while (depth > 0 && r.Read()) {
    if (r.Kind() == XmlNode::Element && !r.IsEmptyElement()) ++depth;
    else if (r.Kind() == XmlNode::EndElement) --depth;
  }
}

// Accepts the element by its namespace, or by the usual prefix when the feed binds that prefix to
// some other URI. The prefix may be in any letter case, but the local name must be exactly "date".
bool IsDcDate(XmlPullReader& r) {
  if (r.LocalName() != "date") return false;
  return r.NamespaceUri() == kDublinCore || util::EqualsNoCase(r.QualifiedName(), "dc:date");
}

// The namespaces of the feed format's own elements: none (RSS 0.9x/2.0),
// RSS 0.90/1.0, Netscape's and UserLand's RSS, and Atom 0.3 and 1.0.
bool IsFeedOwnNamespace(const std::string& ns, FeedFormat format) {
  if (ns.empty()) return true;
  if (ns.find("purl.org/rss/1.0") != std::string::npos || ns.find("netscape.com") != std::string::npos ||
      ns.find("userland.com") != std::string::npos || ns.find("channel.netscape.com/rdf/simple") != std::string::npos)
    return true;
  // The Atom namespaces count as own only for Atom and RDF documents. In an RSS document an Atom
  // title inside the channel is therefore not taken for the channel's title.
  if (format == FeedFormat::Atom || format == FeedFormat::Rdf)
    return ns == "http://www.w3.org/2005/Atom" || ns == "http://purl.org/atom/ns#";
  return false;
}

// The flags record that an element was met, not that it had text: an empty first title still
// counts, and a later one does not replace it.
struct ItemReader {
  FeedItem item;
  std::optional<std::string> date;  // the first date found
  bool haveTitle = false, haveLink = false, haveDescription = false;
};

// Reads the children of an RSS or RDF item (reader on its start tag).
FeedItem ReadRssItem(XmlPullReader& r, double now) {
  ItemReader it;
  std::string contentEncoded;
  if (!r.IsEmptyElement()) {
    for (;;) {
      if (!r.Read()) break;
      // Each child below is consumed up to its own end, so an end tag seen here can only be the
      // item's.
      if (r.Kind() == XmlNode::EndElement) break;
      if (r.Kind() != XmlNode::Element) continue;
      std::string name = r.LocalName();
      std::string ns = r.NamespaceUri();
      // Keeps extension elements that share a local name, such as a media title, from filling the
      // item's fields.
      bool plain = ns.empty() || ns.find("purl.org/rss/1.0") != std::string::npos ||
                   ns.find("netscape.com") != std::string::npos || ns.find("userland.com") != std::string::npos;
      if (plain && name == "title" && !it.haveTitle) {
        it.item.Title = ElementText(r);
        it.haveTitle = true;
      } else if (plain && name == "link" && !it.haveLink) {
        it.item.Link = ElementText(r);
        it.haveLink = true;
      } else if (plain && name == "description" && !it.haveDescription) {
        it.item.Description = ElementText(r);
        it.haveDescription = true;
      } else if (plain && name == "pubDate" && !it.date) {
        // Whichever of pubDate and the Dublin Core date comes first in the item is kept, and only
        // that one is parsed.
        it.date = ElementText(r);
      } else if (IsDcDate(r) && !it.date) {
        it.date = ElementText(r);
      } else {
        SkipElement(r);
      }
    }
  }
  if (it.date) {
    if (auto d = ParseFeedDate(*it.date)) {
      it.item.PubDate = *d;
      it.item.DateRead = true;
    }
  }
  // DateRead stays false here, which is how a caller tells this substitute from a date given by
  // the feed.
  if (!it.item.DateRead) it.item.PubDate = now;
  return it.item;
}

// Reads the children of an Atom entry (reader on its start tag).
FeedItem ReadAtomEntry(XmlPullReader& r, double now) {
  ItemReader it;
  std::string content, linkAny;
  std::optional<std::string> updated, published;
  bool haveContent = false;
  if (!r.IsEmptyElement()) {
    for (;;) {
      if (!r.Read()) break;
      if (r.Kind() == XmlNode::EndElement) break;
      if (r.Kind() != XmlNode::Element) continue;
      std::string name = r.LocalName();
      if (name == "title" && !it.haveTitle) {
        it.item.Title = ElementText(r);
        it.haveTitle = true;
      } else if (name == "link") {
        // The attributes must be read before SkipElement moves the reader off the start tag. A
        // link without rel counts as "alternate".
        std::string rel = r.Attribute("rel").value_or("alternate");
        std::string href = r.Attribute("href").value_or("");
        if (rel == "alternate" && !it.haveLink && !href.empty()) {
          it.item.Link = href;
          it.haveLink = true;
        } else if (linkAny.empty()) {
          // Remembers the first other address as a fallback. With rel "self" to A and then
          // "alternate" to B the item gets B; with the "self" link alone it gets A.
          linkAny = href;
        }
        SkipElement(r);
      } else if (name == "summary" && !it.haveDescription) {
        it.item.Description = ElementText(r);
        it.haveDescription = true;
      } else if (name == "content" && !haveContent) {
        content = ElementText(r);
        haveContent = true;
      } else if ((name == "updated" || name == "modified") && !updated) {
        updated = ElementText(r);
      } else if ((name == "published" || name == "issued") && !published) {
        published = ElementText(r);
      } else if (IsDcDate(r) && !it.date) {
        it.date = ElementText(r);
      } else {
        SkipElement(r);
      }
    }
  }
  if (!it.haveLink) it.item.Link = linkAny;
  // The content stands in only when there was no summary element at all; a summary that is present
  // but empty leaves the description empty.
  if (!it.haveDescription) it.item.Description = content;
  // The choice follows this ranking and not the order in the document: published, then updated,
  // then the Dublin Core date. Only the chosen text is parsed.
  std::optional<std::string> date = published ? published : updated ? updated : it.date;
  if (date) {
    if (auto d = ParseFeedDate(*date)) {
      it.item.PubDate = *d;
      it.item.DateRead = true;
    }
  }
  if (!it.item.DateRead) it.item.PubDate = now;
  return it.item;
}

// Reads a channel's (or Atom feed's) own title and description, and items
// nested inside it.
void ReadChannel(XmlPullReader& r, ParsedFeed& feed, FeedFormat format, double now, bool& haveTitle,
                 bool& haveDescription) {
  if (r.IsEmptyElement()) return;
  for (;;) {
    if (!r.Read()) return;
    if (r.Kind() == XmlNode::EndElement) return;
    if (r.Kind() != XmlNode::Element) continue;
    std::string name = r.LocalName();
    // The channel's own title and description: an extension's element of
    // the same local name (itunes:subtitle, media:title) is not one.
    const bool own = IsFeedOwnNamespace(r.NamespaceUri(), format);
    // The flags belong to ParseFeed and are shared by its calls, so the first title wins even
    // across several channel elements.
    if (own && name == "title" && !haveTitle) {
      feed.Title = ElementText(r);
      haveTitle = true;
    } else if (own && (name == "description" || name == "subtitle" || name == "tagline") && !haveDescription) {
      feed.Description = ElementText(r);
      haveDescription = true;
    } else if (format == FeedFormat::Atom && name == "entry") {
      feed.Items.push_back(ReadAtomEntry(r, now));
    } else if (format != FeedFormat::Atom && name == "item") {
      feed.Items.push_back(ReadRssItem(r, now));
    } else {
      SkipElement(r);
    }
  }
}

}  // namespace

ParsedFeed ParseFeed(std::string_view document, double now, FeedFormat* formatOut, std::string_view httpContentType) {
  std::unique_ptr<XmlPullReader> reader;
  try {
    reader = platform::Service<platform::XmlReaders>::Get().Open(PrepareFeedDocument(document, httpContentType));
  } catch (const platform::XmlError& e) {
    throw NotXmlError(e.what());
  }
  XmlPullReader& r = *reader;
  ParsedFeed feed;
  try {
    // The document element.
    do {
      // This exception is not an XmlError, so it passes the handler below unchanged.
      if (!r.Read()) throw NotXmlError("the document has no element");
    } while (r.Kind() != XmlNode::Element);
    std::string root = r.QualifiedName();
    FeedFormat format;
    // RDF is recognised by its full prefixed name, the other two by local name, so they may carry
    // a prefix. Letter case is ignored for all three.
    if (util::EqualsNoCase(root, "rdf:RDF")) format = FeedFormat::Rdf;
    else if (util::EqualsNoCase(r.LocalName(), "rss")) format = FeedFormat::Rss;
    else if (util::EqualsNoCase(r.LocalName(), "feed")) format = FeedFormat::Atom;
    else throw NotAFeedError("the document element <" + root + "> is not rss, rdf:RDF or feed");
    // Written before the content is read, so the caller has the format even if a later syntax
    // error makes the call throw.
    if (formatOut) *formatOut = format;

    bool haveTitle = false, haveDescription = false;
    if (format == FeedFormat::Atom) {
      ReadChannel(r, feed, format, now, haveTitle, haveDescription);
    } else if (!r.IsEmptyElement()) {
      // rss > channel > item (also items beside the channel, as RSS 1.0 has them).
      for (;;) {
        if (!r.Read()) break;
        if (r.Kind() == XmlNode::EndElement) break;
        if (r.Kind() != XmlNode::Element) continue;
        std::string name = r.LocalName();
        if (name == "channel") ReadChannel(r, feed, format, now, haveTitle, haveDescription);
        else if (name == "item") feed.Items.push_back(ReadRssItem(r, now));
        else SkipElement(r);
      }
    }
    // The rest must still be well-formed.
    while (r.Read()) {
    }
  } catch (const platform::XmlError& e) {
    // An error after some items were read discards them too: the caller gets a complete feed or an
    // exception.
    throw NotXmlError(e.what());
  }
  return feed;
}

}  // namespace rss
