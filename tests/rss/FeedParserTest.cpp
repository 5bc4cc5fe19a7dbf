#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#ifdef _WIN32
#include <windows.h>
#endif

#include "rss/FeedDates.h"
#include "rss/FeedDocument.h"
#include "rss/FeedParser.h"
#include "util/Files.h"
#include "util/Text.h"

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

TEST(FeedParser, WhiteSpaceAndByteOrderMarkBeforeTheDeclaration) {
  const std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss><channel><title>Blank line</title>"
                           "<item><title>One</title></item></channel></rss>";
  for (const std::string& lead : {std::string("\n"), std::string("\r\n\r\n  \t"), std::string("\xEF\xBB\xBF"),
                                  std::string("\xEF\xBB\xBF\n ")}) {
    rss::ParsedFeed feed = Parse(lead + body);
    EXPECT_EQ(feed.Title, "Blank line");
    EXPECT_EQ(feed.Items.size(), 1u);
  }
  // A byte-order mark says UTF-8 whatever the declaration names.
  EXPECT_EQ(Parse("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><rss><channel><title>Caf\xC3\xA9"
                  "</title></channel></rss>")
                .Title,
            "Caf\xC3\xA9");
}

TEST(FeedParser, UndeclaredEncodingFromTheServerOrWindows1252) {
  // Not UTF-8 and no encoding declared: the HTTP charset, else Windows-1252.
  const std::string latin1 = "<rss><channel><title>Not\xED" "cias \x96 S\xE3o Paulo</title></channel></rss>";
  EXPECT_EQ(rss::ParseFeed(latin1, kNow).Title, "Not\xC3\xAD" "cias \xE2\x80\x93 S\xC3\xA3o Paulo");
  EXPECT_EQ(rss::ParseFeed(latin1, kNow, nullptr, "text/xml; charset=ISO-8859-1").Title,
            "Not\xC3\xAD" "cias \xE2\x80\x93 S\xC3\xA3o Paulo");
  // ISO-8859-2 from the server: 0xB9 is "\xC5\xA1" there (it is "\xC2\xB9" in Latin-1).
  const std::string latin2 = "<?xml version=\"1.0\"?><rss><channel><title>\xB9koda</title></channel></rss>";
  EXPECT_EQ(rss::ParseFeed(latin2, kNow, nullptr, "application/rss+xml; charset=\"iso-8859-2\"").Title,
            "\xC5\xA1koda");
  // A document that is UTF-8, or declares its encoding, is read as it says.
  EXPECT_EQ(rss::ParseFeed("<rss><channel><title>Caf\xC3\xA9</title></channel></rss>", kNow, nullptr,
                           "text/xml; charset=iso-8859-1")
                .Title,
            "Caf\xC3\xA9");
  EXPECT_EQ(rss::CharsetOfContentType("text/xml;Charset=\"UTF-8\" ; q=1"), "utf-8");
  EXPECT_EQ(rss::CharsetOfContentType("text/xml"), "");
  EXPECT_EQ(rss::Windows1252ToUtf8("\x80\x81\x9F\xFF"), "\xE2\x82\xAC\xC2\x81\xC5\xB8\xC3\xBF");
}

TEST(FeedParser, HtmlNamedEntitiesBecomeTheirCharacters) {
  rss::ParsedFeed feed = Parse(
      "<?xml version=\"1.0\"?><rss><channel><title>Caf&eacute;&nbsp;news</title>"
      "<description>A&mdash;B&hellip; &euro;5 &amp;&lt;&gt;&quot;&apos; &Omega;&thetasym;&diams;</description>"
      "<item><title>&ldquo;Quote&rdquo;</title><link>http://x/?a=1&amp;b=&copy;</link>"
      "<description><![CDATA[&nbsp;kept as written]]></description></item></channel></rss>");
  EXPECT_EQ(feed.Title, "Caf\xC3\xA9\xC2\xA0news");
  EXPECT_EQ(feed.Description,
            "A\xE2\x80\x94" "B\xE2\x80\xA6 \xE2\x82\xAC" "5 &<>\"' \xCE\xA9\xCF\x91\xE2\x99\xA6");
  ASSERT_EQ(feed.Items.size(), 1u);
  EXPECT_EQ(feed.Items[0].Title, "\xE2\x80\x9CQuote\xE2\x80\x9D");
  EXPECT_EQ(feed.Items[0].Link, "http://x/?a=1&b=\xC2\xA9");
  EXPECT_EQ(feed.Items[0].Description, "&nbsp;kept as written");
  // The whole HTML 4 set: 252 names, the Latin-1 range in order.
  EXPECT_EQ(rss::HtmlEntityCodePoint("nbsp"), 0xA0u);
  EXPECT_EQ(rss::HtmlEntityCodePoint("yuml"), 0xFFu);
  EXPECT_EQ(rss::HtmlEntityCodePoint("Yuml"), 0x178u);
  EXPECT_EQ(rss::HtmlEntityCodePoint("NBSP"), 0u);
  EXPECT_EQ(rss::HtmlEntityCodePoint("apos"), 0u);
  // Also where the document type declaration declares them, or names
  // Netscape's DTD for them (RSS 0.91): no DTD is read, on any platform.
  EXPECT_EQ(Parse("<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY nbsp \"&#160;\">]><rss><channel><title>a&nbsp;b"
                  "</title></channel></rss>")
                .Title,
            "a\xC2\xA0" "b");
  EXPECT_EQ(Parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!DOCTYPE rss PUBLIC \"-//Netscape Communications//DTD "
                  "RSS 0.91//EN\" \"http://127.0.0.1:9/rss-0.91.dtd\">\n<rss version=\"0.91\"><channel>"
                  "<title>S\xE3o&nbsp;Paulo &copy;</title></channel></rss>")
                .Title,
            "S\xC3\xA3o\xC2\xA0Paulo \xC2\xA9");
}

TEST(FeedParser, ChannelTitleAndDescriptionFromTheFeedsOwnElementsOnly) {
  const char* rss = R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd" xmlns:media="http://search.yahoo.com/mrss/">
<channel><itunes:title>iTunes title</itunes:title><media:title>Media title</media:title><title>Own title</title>
<itunes:subtitle/><itunes:subtitle>Subtitle</itunes:subtitle><description>Own description</description>
<item><title>One</title></item></channel></rss>)";
  rss::ParsedFeed feed = Parse(rss);
  EXPECT_EQ(feed.Title, "Own title");
  EXPECT_EQ(feed.Description, "Own description");
  // Only an extension's subtitle: no description.
  EXPECT_EQ(Parse(R"(<rss xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd"><channel><title>T</title>
<itunes:subtitle>Subtitle</itunes:subtitle></channel></rss>)")
                .Description,
            "");
  // Atom 1.0 and RSS 1.0 keep theirs.
  EXPECT_EQ(Parse(R"(<feed xmlns="http://www.w3.org/2005/Atom" xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd">
<itunes:subtitle>No</itunes:subtitle><title>Atom</title><subtitle>Yes</subtitle></feed>)")
                .Description,
            "Yes");
  EXPECT_EQ(Parse(R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns="http://purl.org/rss/1.0/">
<channel><title>RDF</title><description>Own</description></channel></rdf:RDF>)")
                .Title,
            "RDF");
}

// Every real feed of the shared corpus reads with all of its items, and
// what it shows is what its XML says, without mojibake.
#ifdef FEED_CORPUS_DIR
std::size_t CountElements(const std::string& xml, const std::string& name) {
  // Start tags of `name` without a prefix, outside CDATA sections and comments.
  std::string text;
  for (std::size_t i = 0; i < xml.size();) {
    const bool cdata = xml.compare(i, 9, "<![CDATA[") == 0, comment = xml.compare(i, 4, "<!--") == 0;
    if (cdata || comment) {
      const std::size_t end = xml.find(cdata ? "]]>" : "-->", i);
      i = end == std::string::npos ? xml.size() : end + 3;
      continue;
    }
    text += xml[i++];
  }
  const std::regex tag("<" + name + "[\\s/>]");
  return std::size_t(std::distance(std::sregex_iterator(text.begin(), text.end(), tag), std::sregex_iterator()));
}

bool LooksLikeMojibake(const std::string& s) {
  // UTF-8 read as Latin-1 and encoded again ("\xC3\x83\xC2\xA9" for an e acute),
  // or U+FFFD.
  return s.find("\xC3\x83\xC2") != std::string::npos || s.find("\xC3\xA2\xC2\x80") != std::string::npos ||
         s.find("\xEF\xBF\xBD") != std::string::npos;
}

#ifdef _WIN32
bool RunsOnWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
#endif

TEST(FeedParser, EveryFeedOfTheCorpusReadsWithItsItems) {
  const std::filesystem::path dir(FEED_CORPUS_DIR);
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no feed corpus at " << dir;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.path().filename().string()[0] == '.') continue;
    if (entry.path().filename() == "README.md") continue;
    ++files;
    const std::string name = entry.path().filename().string();
    std::string bytes;
    ASSERT_TRUE(util::ReadFileBytes(entry.path().string(), bytes)) << name;
    rss::ParsedFeed feed;
    rss::FeedFormat format = rss::FeedFormat::Rss;
    // Wine's XmlLite loses its place in some long UTF-8 documents where a
    // letter falls across its buffers: it calls them malformed (the same
    // feed with one more blank before its channel reads) or garbles that
    // letter. That one reader is let off here, and says so; the items are
    // still counted.
    bool exactText = true;
#ifdef _WIN32
    exactText = !RunsOnWine();
    if (!exactText) {
      try {
        feed = rss::ParseFeed(bytes, kNow, &format);
      } catch (const rss::NotXmlError& e) {
        std::string shifted = bytes;
        shifted.insert(shifted.find("<", shifted.find("?>") + 2), " ");
        EXPECT_NO_THROW(rss::ParseFeed(shifted, kNow)) << name << ": " << e.what();
        std::printf("Wine's XmlLite refused %s (%s); one blank later it reads\n", name.c_str(), e.what());
        continue;
      }
    } else
#endif
    ASSERT_NO_THROW(feed = rss::ParseFeed(bytes, kNow, &format)) << name;
    const std::size_t expected =
        format == rss::FeedFormat::Atom ? CountElements(bytes, "entry") : CountElements(bytes, "item");
    EXPECT_EQ(feed.Items.size(), expected) << name;
    EXPECT_GT(feed.Items.size(), 0u) << name;
    EXPECT_FALSE(feed.Title.empty()) << name;
    EXPECT_TRUE(util::IsValidUtf8(feed.Title) && util::IsValidUtf8(feed.Description)) << name;
    if (exactText) {
      EXPECT_FALSE(LooksLikeMojibake(feed.Title + feed.Description)) << name << ": " << feed.Title;
    }
    for (const rss::FeedItem& item : feed.Items) {
      const std::string all = item.Title + item.Link + item.Description;
      EXPECT_TRUE(util::IsValidUtf8(all)) << name << ": " << item.Title;
      if (exactText) {
        EXPECT_FALSE(LooksLikeMojibake(all)) << name << ": " << item.Title;
      }
      EXPECT_EQ(item.Link.find_first_of(" \r\n\t"), std::string::npos) << name << ": " << item.Link;
      // A date the feed writes is read; the date fields are the ones the parser reads.
      if (item.DateRead) {
        EXPECT_GT(item.PubDate, 0) << name;
      }
    }
  }
  EXPECT_GE(files, 44);
}
#endif

}  // namespace
