#include <gtest/gtest.h>

#include "rss/FeedDates.h"
#include "rss/FeedParser.h"

namespace {

constexpr double kNow = 45000.25;  // the "current time" handed to the parser

rss::ParsedFeed Parse(const std::string& doc, rss::FeedFormat* format = nullptr) {
  return rss::ParseFeed(doc, kNow, format);
}

const char* const kRss2 = R"(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0" xmlns:dc="http://purl.org/dc/elements/1.1/">
 <channel>
  <title>Example News</title>
  <link>http://example.com/</link>
  <description>All the news &amp; more</description>
  <image><title>not the channel title</title></image>
  <item>
   <title>First &lt;b&gt;story&lt;/b&gt;</title>
   <link>http://example.com/1</link>
   <description><![CDATA[<p>Hello <img src="x.png"></p>]]></description>
   <pubDate>Tue, 10 Jun 2003 04:00:00 +0200</pubDate>
  </item>
  <item>
   <title>Second</title>
   <link>http://example.com/2</link>
   <dc:date>2003-06-11T10:00:00Z</dc:date>
  </item>
  <item><title>No date</title></item>
  <item><title>Bad date</title><pubDate>someday</pubDate></item>
 </channel>
</rss>)";

TEST(FeedParser, Rss2ChannelAndItems) {
  rss::FeedFormat format;
  rss::ParsedFeed feed = Parse(kRss2, &format);
  EXPECT_EQ(format, rss::FeedFormat::Rss);
  EXPECT_EQ(feed.Title, "Example News");
  EXPECT_EQ(feed.Description, "All the news & more");
  ASSERT_EQ(feed.Items.size(), 4u);
  EXPECT_EQ(feed.Items[0].Title, "First <b>story</b>");
  EXPECT_EQ(feed.Items[0].Link, "http://example.com/1");
  EXPECT_EQ(feed.Items[0].Description, "<p>Hello <img src=\"x.png\"></p>");
  EXPECT_TRUE(feed.Items[0].DateRead);
  EXPECT_EQ(rss::FormatUtcIso(feed.Items[0].PubDate), "2003-06-10T02:00:00Z");
  EXPECT_EQ(rss::FormatUtcIso(feed.Items[1].PubDate), "2003-06-11T10:00:00Z");
  EXPECT_EQ(feed.Items[1].Description, "");
  // Missing and unreadable dates: the current time, and known as unread.
  for (int i : {2, 3}) {
    EXPECT_FALSE(feed.Items[std::size_t(i)].DateRead);
    EXPECT_DOUBLE_EQ(feed.Items[std::size_t(i)].PubDate, kNow);
  }
}

TEST(FeedParser, Rss1RdfWithItemsBesideTheChannel) {
  const char* doc = R"(<?xml version="1.0"?>
<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns="http://purl.org/rss/1.0/"
         xmlns:dc="http://purl.org/dc/elements/1.1/">
 <channel rdf:about="http://example.org/">
  <title>RDF Site</title><link>http://example.org/</link><description>An RSS 1.0 feed</description>
  <items><rdf:Seq><rdf:li resource="http://example.org/a"/></rdf:Seq></items>
 </channel>
 <item rdf:about="http://example.org/a">
  <title>Item A</title><link>http://example.org/a</link><description>About A</description>
  <dc:date>2004-01-02T03:04:05-05:00</dc:date>
 </item>
 <item rdf:about="http://example.org/b"><title>Item B</title><link>http://example.org/b</link></item>
</rdf:RDF>)";
  rss::FeedFormat format;
  rss::ParsedFeed feed = Parse(doc, &format);
  EXPECT_EQ(format, rss::FeedFormat::Rdf);
  EXPECT_EQ(feed.Title, "RDF Site");
  EXPECT_EQ(feed.Description, "An RSS 1.0 feed");
  ASSERT_EQ(feed.Items.size(), 2u);
  EXPECT_EQ(feed.Items[0].Title, "Item A");
  EXPECT_EQ(feed.Items[0].Description, "About A");
  EXPECT_EQ(rss::FormatUtcIso(feed.Items[0].PubDate), "2004-01-02T08:04:05Z");
  EXPECT_EQ(feed.Items[1].Link, "http://example.org/b");
  EXPECT_FALSE(feed.Items[1].DateRead);
}

TEST(FeedParser, AtomEntries) {
  const char* doc = R"(<?xml version="1.0" encoding="utf-8"?>
<feed xmlns="http://www.w3.org/2005/Atom">
 <title type="text">Atom Blog</title>
 <subtitle>Notes</subtitle>
 <updated>2005-07-31T12:29:29Z</updated>
 <entry>
  <title>Entry one</title>
  <link rel="edit" href="http://example.org/edit/1"/>
  <link rel="alternate" type="text/html" href="http://example.org/1"/>
  <updated>2005-07-31T12:29:29Z</updated>
  <published>2003-12-13T08:29:29-04:00</published>
  <summary type="html">&lt;p&gt;Short&lt;/p&gt;</summary>
  <content type="html">Long</content>
 </entry>
 <entry>
  <title>Entry two</title>
  <link href="http://example.org/2"/>
  <updated>2005-08-01T00:00:00Z</updated>
  <content type="xhtml"><div xmlns="http://www.w3.org/1999/xhtml">Only <b>text</b></div></content>
 </entry>
</feed>)";
  rss::FeedFormat format;
  rss::ParsedFeed feed = Parse(doc, &format);
  EXPECT_EQ(format, rss::FeedFormat::Atom);
  EXPECT_EQ(feed.Title, "Atom Blog");
  EXPECT_EQ(feed.Description, "Notes");
  ASSERT_EQ(feed.Items.size(), 2u);
  EXPECT_EQ(feed.Items[0].Link, "http://example.org/1");
  EXPECT_EQ(feed.Items[0].Description, "<p>Short</p>");
  EXPECT_EQ(rss::FormatUtcIso(feed.Items[0].PubDate), "2003-12-13T12:29:29Z");
  EXPECT_EQ(feed.Items[1].Link, "http://example.org/2");
  EXPECT_EQ(feed.Items[1].Description, "Only text");  // no summary: the content's text
  EXPECT_EQ(rss::FormatUtcIso(feed.Items[1].PubDate), "2005-08-01T00:00:00Z");
}

TEST(FeedParser, DeclaredEncodingsBecomeUtf8) {
  // "Café – Grüße": ISO-8859-1 has no en dash, so that one gets a
  // character reference there.
  std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><rss><channel><title>Caf\xE9 &#8211; Gr\xFC\xDF" "e</title></channel></rss>";
  EXPECT_EQ(Parse(latin1).Title, "Caf\xC3\xA9 \xE2\x80\x93 Gr\xC3\xBC\xC3\x9F" "e");
  std::string cp1252 = "<?xml version=\"1.0\" encoding=\"windows-1252\"?><rss><channel><title>Caf\xE9 \x96 Gr\xFC\xDF" "e \x80</title></channel></rss>";
  EXPECT_EQ(Parse(cp1252).Title, "Caf\xC3\xA9 \xE2\x80\x93 Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC");
  // UTF-16 little-endian with its byte-order mark.
  std::string ascii = "<?xml version=\"1.0\" encoding=\"UTF-16\"?><rss><channel><title>Wide \xE9</title></channel></rss>";
  std::string utf16 = "\xFF\xFE";
  for (unsigned char c : ascii) {
    utf16 += char(c);
    utf16 += '\0';
  }
  EXPECT_EQ(Parse(utf16).Title, "Wide \xC3\xA9");
}

TEST(FeedParser, DocumentsThatAreNotFeeds) {
  // Not XML: nothing, garbage, a broken tag, an unclosed document.
  for (const char* doc : {"", "garbage \x01\x02 not xml", "<rss><channel><title>x</title></chan></rss>",
                          "<rss><channel>"}) {
    EXPECT_THROW(Parse(doc), rss::NotXmlError) << doc;
  }
  // XML with another document element, in any form.
  for (const char* doc : {"<html><body>Not found</body></html>", "<?xml version=\"1.0\"?><channel/>",
                          "<rdf:Other xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/>"}) {
    EXPECT_THROW(Parse(doc), rss::NotAFeedError) << doc;
  }
  // The three document elements, with letter case as authors write it.
  EXPECT_NO_THROW(Parse("<RSS/>"));
  EXPECT_NO_THROW(Parse("<RDF:rdf xmlns:RDF=\"urn:x\"/>"));
  EXPECT_EQ(Parse("<feed xmlns=\"http://www.w3.org/2005/Atom\"/>").Items.size(), 0u);
}

TEST(FeedParser, NoDtdNoExternalEntityNoExpansionBlowUp) {
  // An external entity naming a local file: its content never appears.
  const char* external = R"(<?xml version="1.0"?>
<!DOCTYPE rss [ <!ENTITY secret SYSTEM "file:///etc/passwd"> ]>
<rss><channel><title>A&secret;B</title></channel></rss>)";
  rss::ParsedFeed feed;
  try {
    feed = Parse(external);
    EXPECT_EQ(feed.Title.find("root:"), std::string::npos);
  } catch (const rss::NotXmlError&) {
    // Refusing the document is as safe.
  }
  // An external DTD over the network is never fetched (no server runs on
  // that port; loading it would fail the parse or hang).
  const char* dtd = R"(<?xml version="1.0"?>
<!DOCTYPE rss SYSTEM "http://127.0.0.1:9/never.dtd">
<rss><channel><title>Plain</title></channel></rss>)";
  // (libxml2 reads on without it; XmlLite, with DTDs prohibited, refuses
  // the document.)
  try {
    EXPECT_EQ(Parse(dtd).Title, "Plain");
  } catch (const rss::NotXmlError&) {
  }
  // Nested entities that would expand to gigabytes.
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a0 \"lol\">";
  for (int i = 1; i < 10; ++i)
    laughs += "<!ENTITY a" + std::to_string(i) + " \"" + [&] {
      std::string s;
      for (int k = 0; k < 10; ++k) s += "&a" + std::to_string(i - 1) + ";";
      return s;
    }() + "\">";
  laughs += "]><rss><channel><title>&a9;</title></channel></rss>";
  try {
    feed = Parse(laughs);
    EXPECT_LT(feed.Title.size(), 1000000u);
  } catch (const rss::NotXmlError&) {
  }
}

}  // namespace
