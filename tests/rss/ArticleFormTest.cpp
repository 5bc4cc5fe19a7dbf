// The article window on the headless backend: its page, its placement and
// fitting with a seeded generator, its fades, its scrolling, and its picture
// (the recorded view's snapshot, or the article drawn as text where no HTML
// engine exists).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "package/WorkingFolders.h"
#include "platform/Service.h"
#include "platform/headless/HeadlessEventLoop.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/headless/HeadlessWeb.h"
#include "rss/ArticleForm.h"
#include "rss/RSSFontForm.h"
#include "settings/SaverSettings.h"
#include "util/Files.h"
#include "util/Random.h"

namespace {

namespace fs = std::filesystem;
using platform::headless::HeadlessEventLoop;
using platform::headless::RecordedWeb;
using Random = util::SharedRandom;

const char* const kBuiltInPage =
    "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><meta http-equiv=\"Content-Type\" "
    "content=\"text/html; charset=utf-8\" /></head><body bgcolor=\"#1B1B1B\" topmargin=\"6\" leftmargin=\"6\" "
    "rightmargin=\"6\" bottommargin=\"6\"><table border=\"1\" width=\"100%\" bordercolor=\"#A5A5A5\" "
    "cellspacing=\"0\" cellpadding=\"8\"><tr><td><h3 align=\"center\"><font color=\"#FFFFFF\">T &amp; <b>x</b>"
    "</font></h3><font color=\"#FFFFFF\">D <i>y</i></font><p align=\"right\"><span style=\"font-weight: 400\">"
    "<i><font size=\"1\" color=\"#7C7C7C\">NOW, Press Enter to read...</font></i></span></p></td></tr></table>"
    "</body></html>";

TEST(ArticlePage, BuiltInPageAndTemplateReplacements) {
  EXPECT_EQ(rss::BuildArticlePage(nullptr, "T &amp; <b>x</b>", "D <i>y</i>", "NOW"), kBuiltInPage);
  struct Case {
    std::string templ, expected;
  };
  const Case cases[] = {
      // Each placeholder once: the second ##title## stays.
      {"<h1>##title##</h1><h2>##title##</h2>##description##|##time##", "<h1>T</h1><h2>##title##</h2>D|NOW"},
      // Case-sensitive.
      {"##Title##|##TIME##|##description##", "##Title##|##TIME##|D"},
      // Missing placeholders leave the template as it is.
      {"<p>static</p>", "<p>static</p>"},
      // One after the other on the text as it then is: a title that holds a
      // placeholder gets it filled.
      {"##title##|##time##", "TD|NOW"},
  };
  for (const Case& c : cases) {
    const std::string title = c.templ == "##title##|##time##" ? "T##description##" : "T";
    EXPECT_EQ(rss::BuildArticlePage(&c.templ, title, "D", "NOW"), c.expected) << c.templ;
  }
}

TEST(ArticlePage, LargeArticles) {
  struct Case {
    std::string page;
    bool large;
  };
  const Case cases[] = {
      {std::string(999, 'a'), false},
      {std::string(1000, 'a'), true},
      // Characters, not bytes: 999 two-byte letters are still a small page.
      {[] {
         std::string s;
         for (int i = 0; i < 999; ++i) s += "\xC3\xA9";
         return s;
       }(),
       false},
      {"short <IMG src=x>", true},
      {"short <iMg", true},
      {"short <im g", false},
  };
  for (const Case& c : cases) EXPECT_EQ(rss::IsLargeArticle(c.page), c.large) << c.page.substr(0, 20);
}

TEST(ArticlePage, ScrollStepsNeedTwentyPixels) {
  struct Case {
    int scrollHeight, viewHeight, step, steps;
  };
  const Case cases[] = {
      {300, 281, 1, 0},    // 19 pixels beyond the view
      {300, 280, 1, 20},   // exactly 20
      {300, 275, 7, 3},    // 3 x 7 = 21
      {300, 281, 10, 0},   // one step of 10 is not enough
      {300, 300, 1, 0},    // nothing beyond
      {200, 300, 1, 0},    // shorter than the view
      {1000, 300, 0, 0},   // no step
  };
  for (const Case& c : cases)
    EXPECT_EQ(rss::ScrollSteps(c.scrollHeight, c.viewHeight, c.step), c.steps)
        << c.scrollHeight << " " << c.viewHeight << " " << c.step;
}

class ArticleWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::headless::Install();
    settings::SaverSettings = settings::TSaverSetting{};
    settings::RssTemplatePath.clear();
    rss::FeedsPaused = false;
    rss::ArticleRightOfList = false;
    rss::LastArticleHeight = 0;
    rss::LastArticleWidth = 500;
    work_ = fs::temp_directory_path() /
            ("imagesaver-article-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(work_);
    package::WorkDir = util::Utf8Of(work_) + "/";
    feed_.Items.clear();
    for (int i = 0; i < 3; ++i) {
      rss::FeedItem item;
      item.Title = "Title " + std::to_string(i);
      item.Description = "Some <b>news</b> of item " + std::to_string(i);
      item.Link = "http://news.test/" + std::to_string(i);
      item.PubDate = 45000.5;
      feed_.Items.push_back(item);
    }
    host_.feed = [this]() -> const rss::ParsedFeed& { return feed_; };
    host_.showVisible = [this] { return showVisible_; };
    host_.showSize = [this] { return show_; };
    host_.listRight = [this] { return listRight_; };
    host_.overlayChanged = [this] { ++changes_; };
    Random::Seed(1234);
  }
  void TearDown() override {
    form_.reset();
    rss::FeedsPaused = false;
    RecordedWeb().refuse = false;
    std::error_code ec;
    fs::remove_all(work_, ec);
    package::WorkDir.clear();
  }
  rss::TRssIEForm& Form() {
    if (!form_) form_ = std::make_unique<rss::TRssIEForm>(host_);
    return *form_;
  }
  platform::headless::RecordedWebView& View() { return *RecordedWeb().views.back(); }
  void Complete(int w, int h) { View().events.documentComplete("file:///tmp.htm", w, h); }
  std::string Page() {
    std::string bytes;
    util::ReadFileBytes(package::WorkDir + "tmp.htm", bytes);
    return bytes;
  }

  fs::path work_;
  rss::ParsedFeed feed_;
  rss::ArticleHost host_;
  bool showVisible_ = true;
  gfx::Point show_{1024, 768};
  int listRight_ = 449;
  int changes_ = 0;
  std::unique_ptr<rss::TRssIEForm> form_;
};

TEST_F(ArticleWindow, ShowsTheItemInOneSafeViewPerProcess) {
  // Nothing for -1 or past the last item: not even the window.
  Form().ShowArticle(-1);
  Form().ShowArticle(3);
  EXPECT_FALSE(Form().Created());
  EXPECT_TRUE(RecordedWeb().views.empty());

  Form().ShowArticle(1);
  ASSERT_TRUE(Form().Created());
  ASSERT_EQ(RecordedWeb().views.size(), 1u);
  const platform::WebViewOptions& o = View().options;
  EXPECT_FALSE(o.scripts);
  EXPECT_FALSE(o.plugins);
  EXPECT_FALSE(o.popups);
  EXPECT_TRUE(o.silent);
  EXPECT_TRUE(o.blockNavigationAway);
  EXPECT_EQ(Form().Link(), "http://news.test/1");
  const std::string page = Page();
  EXPECT_NE(page.find("<h3 align=\"center\"><font color=\"#FFFFFF\">Title 1</font></h3>"), std::string::npos);
  EXPECT_NE(page.find("Some <b>news</b> of item 1"), std::string::npos);
  EXPECT_EQ(View().calls.back(), "LoadLocalPage " + package::WorkDir + "tmp.htm");

  Form().ShowArticle(2);
  EXPECT_EQ(RecordedWeb().views.size(), 1u);
  EXPECT_EQ(Form().Link(), "http://news.test/2");
  EXPECT_NE(Page().find("Title 2"), std::string::npos);

  // The show window hidden: the article hides and keeps its page.
  showVisible_ = false;
  Form().ShowArticle(0);
  EXPECT_FALSE(Form().Overlay().visible);
  EXPECT_EQ(Form().Link(), "http://news.test/2");
}

TEST_F(ArticleWindow, TemplateFromThePackageAndUnwritablePage) {
  const std::string templ = package::WorkDir + "rss_template.htm";
  ASSERT_TRUE(util::WriteFileBytes(templ, "<p>##title##</p><div>##description##</div><i>##time##</i>##title##"));
  settings::RssTemplatePath = templ;
  Form().ShowArticle(0);
  EXPECT_TRUE(Form().UsesTemplate());
  EXPECT_EQ(Page().substr(0, 27), "<p>Title 0</p><div>Some <b>");
  EXPECT_EQ(Page().substr(Page().size() - 13), "</i>##title##");

  // A page that cannot be written: the view is not sent anywhere new, the
  // window is still placed, the link is the new one.
  fs::remove(work_ / "tmp.htm");
  fs::create_directory(work_ / "tmp.htm");  // a folder where the file goes
  settings::RssTemplatePath.clear();
  const std::size_t calls = View().calls.size();
  Form().ShowArticle(1);
  EXPECT_FALSE(Form().UsesTemplate());
  EXPECT_EQ(Form().Link(), "http://news.test/1");
  for (std::size_t i = calls; i < View().calls.size(); ++i) EXPECT_NE(View().calls[i].rfind("LoadLocalPage", 0), 0u);
  EXPECT_TRUE(Form().Overlay().visible);
}

TEST_F(ArticleWindow, PlacementDrawsInOrder) {
  // A large article (a picture) on a 1024-wide show window with the list
  // ending at 449 cannot fit beside it: it goes 10..29 pixels right of the
  // list, as wide as what is left less 20.
  feed_.Items[0].Description = "<img src=\"a.jpg\">";
  Random::Seed(77);
  const int T1 = Random::Next(100) + 60;
  const int L1 = Random::Next(50) + 449 + 10;
  const int H2 = Random::Next(200) + 200;
  const int W2 = Random::Next(300) + 800;
  ASSERT_GT(L1 + W2, 1024 - 20);
  const int L3 = Random::Next(20) + 449 + 10;
  const int W3 = std::abs(1024 - L3 - 20);
  ASSERT_LE(T1 + H2, 768 - 20);
  const int T4 = Random::Next(768 - H2 - 10);
  Random::Seed(77);
  Form().ShowArticle(0);
  EXPECT_EQ(Form().Bounds(), (gfx::Rect{L3, T4, L3 + W3, T4 + H2}));

  // Over many draws: the ranges of each kind of article.
  struct Case {
    const char* description;
    gfx::Point show;
    int minW, maxW, minH, maxH;
  };
  const Case cases[] = {
      {"<IMG src=x>", {1024, 768}, 1024 - 449 - 29 - 20, 1024 - 449 - 10 - 20, 200, 399},
      {"<img src=x>", {3000, 2000}, 800, 1099, 200, 399},
      {"short", {3000, 2000}, 400, 599, 100, 149},
  };
  for (const Case& c : cases) {
    show_ = c.show;
    feed_.Items[0].Description = c.description;
    for (std::uint32_t seed = 1; seed < 100; ++seed) {
      Random::Seed(seed);
      Form().ShowArticle(0);
      const gfx::Rect b = Form().Bounds();
      EXPECT_GE(b.Width(), c.minW) << c.description << " seed " << seed;
      EXPECT_LE(b.Width(), c.maxW) << c.description << " seed " << seed;
      EXPECT_GE(b.Height(), c.minH) << c.description << " seed " << seed;
      EXPECT_LE(b.Height(), c.maxH) << c.description << " seed " << seed;
      EXPECT_GT(b.Left, listRight_) << c.description;
      EXPECT_LE(b.Right, c.show.x - 10) << c.description;
      EXPECT_LE(b.Bottom, c.show.y) << c.description;
      EXPECT_GE(b.Top, 0) << c.description;
    }
  }
}

TEST_F(ArticleWindow, FittedSizeIsReusedRightOfTheList) {
  show_ = {1600, 1200};
  listRight_ = 300;
  Form().ShowArticle(0);
  // A short, narrow document: the window shrinks to it.
  Complete(320, 90);
  const gfx::Rect b = Form().Bounds();
  EXPECT_EQ(b.Width(), 320);
  EXPECT_EQ(b.Height(), 90);
  EXPECT_GT(b.Left, 300);
  EXPECT_TRUE(rss::ArticleRightOfList);
  EXPECT_EQ(rss::LastArticleHeight, 90);
  EXPECT_TRUE(rss::LastArticleWidth == 320 || rss::LastArticleWidth == 500);

  // A new feed's load clears the flag.
  rss::ArticleRightOfList = false;
  Form().ShowArticle(1);
  EXPECT_GE(Form().Bounds().Height(), 100);
}

TEST_F(ArticleWindow, LastFittedSizeIsReusedBesideTheList) {
  struct Case {
    gfx::Point show;
    int list, lastW, lastH;
    bool reused;
  };
  const Case cases[] = {
      {{1600, 1200}, 300, 520, 40, true},   // wider than 500
      {{800, 600}, 300, 450, 40, true},     // 450 of the 500 beside the list
      {{1600, 1200}, 300, 500, 40, false},  // neither
      {{1024, 768}, 449, 700, 900, true},   // too high and too wide: redrawn
  };
  for (const Case& c : cases) {
    show_ = c.show;
    listRight_ = c.list;
    for (std::uint32_t seed = 1; seed < 60; ++seed) {
      Random::Seed(seed);
      rss::ArticleRightOfList = true;
      rss::LastArticleWidth = c.lastW;
      rss::LastArticleHeight = c.lastH;
      Form().ShowArticle(0);
      const gfx::Rect b = Form().Bounds();
      const std::string what = std::to_string(c.lastW) + " seed " + std::to_string(seed);
      if (!c.reused) {
        EXPECT_GE(b.Height(), 100) << what;
        continue;
      }
      // The last size, or where it would reach out of the show window, a
      // place near the top left edge and the rest of the show window.
      if (b.Height() != c.lastH) {
        EXPECT_GE(b.Top, 5) << what;
        EXPECT_LE(b.Top, 44) << what;
        EXPECT_LE(b.Bottom, c.show.y) << what;
        EXPECT_GT(b.Bottom, c.show.y - 50) << what;
      }
      if (b.Width() != c.lastW) {
        EXPECT_GE(b.Left, 5) << what;
        EXPECT_LE(b.Left, 44) << what;
        EXPECT_LE(b.Right, c.show.x) << what;
        EXPECT_GT(b.Right, c.show.x - 30) << what;
      }
      if (c.lastH > c.show.y) {
        EXPECT_NE(b.Height(), c.lastH) << what;
      }
    }
  }
}

TEST_F(ArticleWindow, FitKeepsTheWindowOnTheShowWindow) {
  // Documents of every size on show windows of several sizes: the fitted
  // window stays right of the list and inside the show window.
  struct Case {
    gfx::Point show;
    int list;
  };
  // The last one is too low for any article: windows that reach below it
  // move up.
  const Case shows[] = {{{1024, 768}, 449}, {{1920, 1080}, 300}, {{800, 600}, 200}, {{1024, 40}, 300}};
  const gfx::Point docs[] = {{100, 40}, {480, 2000}, {3000, 300}, {2500, 2500}, {600, 700}};
  Form().ShowArticle(0);
  View().snapshot = gfx::Bitmap(64, 64, gfx::RGB(0x1B, 0x1B, 0x1B));
  for (const Case& s : shows) {
    show_ = s.show;
    listRight_ = s.list;
    for (std::uint32_t seed = 1; seed < 16; ++seed) {
      for (const gfx::Point& doc : docs) {
        Random::Seed(seed);
        rss::ArticleRightOfList = false;
        Form().ShowArticle(int(seed % 3));
        Complete(doc.x, doc.y);
        const gfx::Rect b = Form().Bounds();
        const std::string what = std::to_string(s.show.x) + " doc " + std::to_string(doc.x) + "x" +
                                 std::to_string(doc.y) + " seed " + std::to_string(seed);
        EXPECT_GT(b.Left, s.list) << what;
        EXPECT_LE(b.Right, s.show.x) << what;
        EXPECT_LE(b.Bottom, s.show.y) << what;
        EXPECT_LE(b.Width(), doc.x) << what;
        EXPECT_LE(b.Height(), doc.y) << what;
        // The picture is the window's size, at its place.
        EXPECT_EQ(Form().Overlay().bounds, b) << what;
        EXPECT_EQ(Form().Overlay().image.Width(), b.Width()) << what;
        EXPECT_EQ(Form().Overlay().image.Height(), b.Height()) << what;
      }
    }
  }
}

TEST_F(ArticleWindow, FadesInUnlessPausedAndStaysInvisibleWithoutBlogShow) {
  auto& loop = HeadlessEventLoop::Current();
  settings::SaverSettings.BlogBlendValue = 200;
  Form().ShowArticle(0);
  EXPECT_TRUE(Form().Overlay().visible);
  EXPECT_EQ(Form().Alpha(), 0);
  EXPECT_TRUE(Form().FadingIn());
  loop.AdvanceTime(20);
  EXPECT_EQ(Form().Alpha(), 30);
  EXPECT_EQ(Form().Overlay().alpha, 30);
  loop.AdvanceTime(1000);
  // Up by 3 while below the target less 3.
  EXPECT_EQ(Form().Alpha(), 198);
  EXPECT_FALSE(Form().FadingIn());
  EXPECT_EQ(Form().ArticleBlendTarget(), 200);

  // Paused: at once at the blend value, and it stays there when the
  // document completes.
  rss::FeedsPaused = true;
  settings::SaverSettings.BlogBlendValue = 150;
  Form().ShowArticle(1);
  EXPECT_EQ(Form().Alpha(), 150);
  EXPECT_FALSE(Form().FadingIn());
  Complete(300, 100);
  EXPECT_EQ(Form().Alpha(), 200);  // the fade-in target reached last
  rss::FeedsPaused = false;

  // The item change fades it out.
  Form().FadeOut();
  EXPECT_EQ(Form().Alpha(), 2);

  // Without BlogShow the article is built, placed and linked, never seen.
  settings::SaverSettings.BlogShow = false;
  Form().ShowArticle(2);
  loop.AdvanceTime(1000);
  EXPECT_EQ(Form().Alpha(), 0);
  EXPECT_EQ(Form().Overlay().alpha, 0);
  EXPECT_EQ(Form().Link(), "http://news.test/2");
  EXPECT_NE(Page().find("Title 2"), std::string::npos);
  rss::FeedsPaused = true;
  Form().ShowArticle(1);
  EXPECT_EQ(Form().Alpha(), 0);
}

TEST_F(ArticleWindow, FirstArticleShownPausedTakesTheBlendValue) {
  settings::SaverSettings.BlogBlendValue = 180;
  rss::FeedsPaused = true;
  Form().ShowArticle(0);
  Complete(300, 100);
  EXPECT_EQ(Form().Alpha(), 180);
}

TEST_F(ArticleWindow, ScrollsTheDocumentStepByStep) {
  Form().ShowArticle(0);
  Complete(500, 5000);
  const int viewHeight = Form().Bounds().Height() - 2;  // inside the bevel
  const std::size_t before = View().calls.size();
  Form().ScrollDocument(50, 10);
  std::vector<std::string> scrolls(View().calls.begin() + std::ptrdiff_t(before), View().calls.end());
  const int steps = (5000 - viewHeight) / 50;
  ASSERT_EQ(int(scrolls.size()), steps);
  EXPECT_EQ(scrolls.front(), "ScrollTo 0 50");
  EXPECT_EQ(scrolls.back(), "ScrollTo 0 " + std::to_string(steps * 50));
  EXPECT_EQ(Form().ScrollTop(), steps * 50);

  // A new article starts at its top; a short one does not scroll.
  Form().ShowArticle(1);
  EXPECT_EQ(Form().ScrollTop(), 0);
  Complete(300, 60);
  const std::size_t now = View().calls.size();
  Form().ScrollToEnd();
  EXPECT_EQ(View().calls.size(), now);
}

TEST_F(ArticleWindow, PictureIsTheSnapshotInsideTheBevel) {
  Form().ShowArticle(0);
  View().snapshot = gfx::Bitmap(600, 400, gfx::RGB(200, 10, 10));
  View().snapshot.FillRect({0, 0, 4, 4}, gfx::RGB(1, 2, 3));
  Complete(450, 120);
  const rss::FeedOverlay& o = Form().Overlay();
  ASSERT_EQ(o.image.Width(), 450);
  ASSERT_EQ(o.image.Height(), 120);
  EXPECT_EQ(o.image.Pixel(0, 0), gfx::RGB(255, 255, 255));    // bevel, light
  EXPECT_EQ(o.image.Pixel(449, 119), gfx::RGB(160, 160, 160));  // bevel, shadow
  EXPECT_EQ(o.image.Pixel(1, 1), gfx::RGB(1, 2, 3));           // the snapshot's corner
  EXPECT_EQ(o.image.Pixel(100, 60), gfx::RGB(200, 10, 10));
  EXPECT_GT(changes_, 0);

  // A template page has no bevel.
  const std::string templ = package::WorkDir + "rss_template.htm";
  ASSERT_TRUE(util::WriteFileBytes(templ, "<p>##title##</p>"));
  settings::RssTemplatePath = templ;
  Form().ShowArticle(1);
  Complete(450, 120);
  EXPECT_EQ(Form().Overlay().image.Pixel(0, 0), gfx::RGB(1, 2, 3));
}

TEST_F(ArticleWindow, WithoutHtmlEngineTheArticleIsDrawnAsText) {
  RecordedWeb().refuse = true;
  feed_.Items[0].Description = "A line of plain news text that goes on for a while, <b>bold</b> &amp; more.";
  Form().ShowArticle(0);
  ASSERT_EQ(Form().Web(), nullptr);
  const rss::FeedOverlay& o = Form().Overlay();
  ASSERT_FALSE(o.image.Empty());
  EXPECT_EQ(o.bounds, Form().Bounds());
  EXPECT_EQ(o.image.Width(), o.bounds.Width());
  // Fitted to the text: short, not the placed height.
  EXPECT_LT(o.image.Height(), 150);
  int background = 0, white = 0, grey = 0, border = 0;
  for (int y = 1; y < o.image.Height() - 1; ++y)
    for (int x = 1; x < o.image.Width() - 1; ++x) {
      const gfx::Color c = o.image.Pixel(x, y);
      if (c == gfx::RGB(0x1B, 0x1B, 0x1B)) ++background;
      else if (c == gfx::RGB(0xA5, 0xA5, 0xA5)) ++border;
      else if (gfx::RedOf(c) > 200 && gfx::GreenOf(c) > 200 && gfx::BlueOf(c) > 200) ++white;
      else if (std::abs(gfx::RedOf(c) - gfx::BlueOf(c)) < 8 && gfx::RedOf(c) > 60 && gfx::RedOf(c) < 140) ++grey;
    }
  const int inner = (o.image.Width() - 2) * (o.image.Height() - 2);
  EXPECT_GT(background, inner / 2);  // mostly the page's background
  EXPECT_GT(white, 100);             // the title and the text
  EXPECT_GT(grey, 10);               // the time line
  EXPECT_GT(border, 2 * o.image.Width() - 60);
  EXPECT_EQ(o.image.Pixel(3, 3), gfx::RGB(0x1B, 0x1B, 0x1B));
  EXPECT_EQ(Form().Link(), "http://news.test/0");
}

TEST_F(ArticleWindow, HideDeletesThePageFile) {
  Form().ShowArticle(0);
  ASSERT_TRUE(util::FileExists(package::WorkDir + "tmp.htm"));
  Form().Hide();
  EXPECT_FALSE(Form().Overlay().visible);
  EXPECT_FALSE(Form().FadingIn());
  EXPECT_FALSE(util::FileExists(package::WorkDir + "tmp.htm"));
  // And the function the show calls when the feed window closes.
  Form().ShowArticle(1);
  rss::DeleteArticlePage(package::WorkDir);
  EXPECT_FALSE(util::FileExists(package::WorkDir + "tmp.htm"));
}

}  // namespace
