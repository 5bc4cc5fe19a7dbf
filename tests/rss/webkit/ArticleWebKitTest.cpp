// The article window over the real Linux HTML view on a virtual display:
// the built-in page loads from the working folder, the window fits it, and
// its picture is the page as WebKit drew it, while nothing of the view
// itself reaches the screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "package/WorkingFolders.h"
#include "platform/EventLoop.h"
#include "platform/Service.h"
#include "platform/linux/LinuxPlatform.h"
#include "rss/ArticleForm.h"
#include "rss/RSSFontForm.h"
#include "settings/SaverSettings.h"
#include "util/Files.h"

namespace {

namespace fs = std::filesystem;

bool RunUntil(const std::function<bool()>& done, std::uint32_t ms) {
  auto& loop = platform::Service<platform::EventLoop>::Get();
  const std::uint32_t start = loop.TickCount();
  while (!done()) {
    if (std::uint32_t(loop.TickCount() - start) > ms) return false;
    loop.ProcessMessages();
    usleep(5000);
  }
  return true;
}

TEST(ArticleWebKit, BuiltInPageIsPhotographedAtTheFittedSize) {
  char templ[] = "/tmp/imagesaver-article-XXXXXX";
  const std::string home = mkdtemp(templ);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  platform::linuxos::Install();
  settings::SaverSettings = settings::TSaverSetting{};
  settings::RssTemplatePath.clear();
  package::WorkDir = home + "/";

  rss::ParsedFeed feed;
  rss::FeedItem item;
  item.Title = "Loopback news";
  item.Description = "A short article with <b>some</b> text in it.";
  item.Link = "http://127.0.0.1/news";
  item.PubDate = 45000.5;
  feed.Items.push_back(item);
  rss::ArticleHost host;
  host.feed = [&]() -> const rss::ParsedFeed& { return feed; };
  host.showVisible = [] { return true; };
  host.showSize = [] { return gfx::Point{1024, 768}; };
  host.listRight = [] { return 300; };
  {
    rss::TRssIEForm form(host);
    form.ShowArticle(0);
    ASSERT_NE(form.Web(), nullptr) << "no HTML engine";
    const rss::FeedOverlay& o = form.Overlay();
    ASSERT_TRUE(RunUntil([&] { return !o.image.Empty(); }, 20000)) << "the document never completed";
    // The view's picture follows its new size shortly.
    RunUntil([] { return false; }, 1000);
    EXPECT_EQ(o.bounds, form.Bounds());
    EXPECT_EQ(o.image.Width(), o.bounds.Width());
    EXPECT_EQ(o.image.Height(), o.bounds.Height());
    // Inside the bevel and the page's margin: the page's background.
    EXPECT_EQ(o.image.Pixel(3, 3), gfx::RGB(0x1B, 0x1B, 0x1B));
    EXPECT_EQ(o.image.Pixel(o.image.Width() - 4, o.image.Height() - 4), gfx::RGB(0x1B, 0x1B, 0x1B));
    // The title and the text are drawn in white, the table's border in
    // greys; the bottom rows show the end of the table, not a cut page.
    int white = 0, border = 0, bottomBorder = 0;
    for (int y = 0; y < o.image.Height(); ++y)
      for (int x = 0; x < o.image.Width(); ++x) {
        const gfx::Color c = o.image.Pixel(x, y);
        if (c == gfx::RGB(255, 255, 255) && x > 1 && y > 1) ++white;
        const bool grey = gfx::RedOf(c) == gfx::GreenOf(c) && gfx::GreenOf(c) == gfx::BlueOf(c) &&
                          gfx::RedOf(c) > 0x60 && gfx::RedOf(c) < 0xF0;
        const bool inside = x > 1 && y > 1 && x < o.image.Width() - 1 && y < o.image.Height() - 1;
        if (grey && inside) ++border;
        if (inside && y > o.image.Height() - 10 && x > 10 && x < o.image.Width() - 10 &&
            c != gfx::RGB(0x1B, 0x1B, 0x1B))
          ++bottomBorder;
      }
    EXPECT_GT(white, 50);
    EXPECT_GT(border, 2 * o.image.Height());
    EXPECT_GT(bottomBorder, o.image.Width() / 2);
    // A short document: the window was fitted to it, not left at its place.
    EXPECT_LT(o.bounds.Height(), 200);
    EXPECT_GT(o.bounds.Left, 300);
  }
  package::WorkDir.clear();
  fs::remove_all(home);
}

// A feed's description that is HTML but not well-formed XML (a <br>, an
// unclosed <img>, &nbsp;, &mdash;) shows as the article, not as the
// engine's XML error box; the window fits the short text although the
// picture made it large at first; and while the next article loads the
// previous one's picture is not shown.
TEST(ArticleWebKit, HtmlThatIsNotXmlShowsAsTheArticleFittedToItsText) {
  char templ[] = "/tmp/imagesaver-article-XXXXXX";
  const std::string home = mkdtemp(templ);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  platform::linuxos::Install();
  settings::SaverSettings = settings::TSaverSetting{};
  settings::RssTemplatePath.clear();
  package::WorkDir = home + "/";

  rss::ParsedFeed feed;
  for (const char* description : {"First line<br>Second&nbsp;line &mdash; the end<img src=\"missing.png\">",
                                  "Another <p>short one<br>"}) {
    rss::FeedItem item;
    item.Title = "Not XML";
    item.Description = description;
    item.PubDate = 45000.5;
    feed.Items.push_back(item);
  }
  rss::ArticleHost host;
  host.feed = [&]() -> const rss::ParsedFeed& { return feed; };
  host.showVisible = [] { return true; };
  host.showSize = [] { return gfx::Point{1024, 768}; };
  host.listRight = [] { return 300; };
  {
    rss::TRssIEForm form(host);
    const rss::FeedOverlay& o = form.Overlay();
    for (int index : {0, 1}) {
      form.ShowArticle(index);
      ASSERT_NE(form.Web(), nullptr) << "no HTML engine";
      EXPECT_TRUE(o.image.Empty()) << "a picture shows before the page loaded (" << index << ")";
      ASSERT_TRUE(RunUntil([&] { return !o.image.Empty(); }, 20000)) << "the document never completed";
      RunUntil([] { return false; }, 1000);
      int pink = 0, white = 0;
      for (int y = 2; y < o.image.Height() - 2; ++y)
        for (int x = 2; x < o.image.Width() - 2; ++x) {
          const gfx::Color c = o.image.Pixel(x, y);
          if (gfx::RedOf(c) > 0xC0 && gfx::RedOf(c) > gfx::GreenOf(c) + 0x10 && gfx::RedOf(c) > gfx::BlueOf(c) + 0x10)
            ++pink;
          if (c == gfx::RGB(255, 255, 255)) ++white;
        }
      EXPECT_EQ(pink, 0) << "the XML error box shows (" << index << ")";
      EXPECT_GT(white, 50) << index;
      // Three short lines of text: far less than the view it was placed in.
      EXPECT_LT(o.bounds.Height(), 160) << index;
    }
  }
  package::WorkDir.clear();
  fs::remove_all(home);
}

}  // namespace
