// The feed list window on the headless backend: what it lists and
// highlights, its page turn in virtual time, the HTML rows and list page,
// its fades, and the keys and buttons that step through items and feeds.
#include <gtest/gtest.h>

#include <filesystem>

#include "package/Package.h"
#include "package/WorkingFolders.h"
#include "platform/Service.h"
#include "platform/headless/HeadlessConfigDialog.h"
#include "platform/headless/HeadlessEventLoop.h"
#include "platform/headless/HeadlessFoundation.h"
#include "platform/headless/HeadlessHttp.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/headless/HeadlessWeb.h"
#include "rss/FeedDates.h"
#include "rss/FeedListForm.h"
#include "settings/SaverSettings.h"
#include "settings/Settings.h"
#include "util/Files.h"
#include "util/IniDocument.h"
#include "util/Text.h"

namespace {

using platform::headless::HeadlessEventLoop;

// Stands in for the article window and logs its calls in order, with the index inside the string,
// so one vector comparison checks which calls came, for which item and in what sequence. Link and
// Overlay are not logged; a test sets the fields they return.
struct RecordingArticle : rss::ArticleWindow {
  std::vector<std::string> calls;
  std::string link;
  rss::FeedOverlay overlay;
  void ShowArticle(int index) override { calls.push_back("ShowArticle " + std::to_string(index)); }
  void ScrollToEnd() override { calls.push_back("ScrollToEnd"); }
  void FadeOut() override { calls.push_back("FadeOut"); }
  void Hide() override { calls.push_back("Hide"); }
  std::string Link() const override { return link; }
  const rss::FeedOverlay& Overlay() const override { return overlay; }
};

// Keeps the last value of each setter, so a test reads the state of the status line and not the
// calls that led to it.
struct RecordingStatus : rss::FeedStatus {
  std::string caption;
  int tag = 0;
  bool visible = false;
  void SetCaption(const std::string& c) override { caption = c; }
  int Tag() const override { return tag; }
  void SetTag(int t) override { tag = t; }
  void SetVisible(bool v) override { visible = v; }
};

// Titles count from 1 while indexes count from 0, so index 13 is "Item 14". Every item gets the
// same date; a test that cares which item's date is used has to change one.
rss::ParsedFeed Feed(int items, const std::string& title = "News", const std::string& description = "") {
  rss::ParsedFeed feed;
  feed.Title = title;
  feed.Description = description;
  for (int i = 0; i < items; ++i) {
    rss::FeedItem item;
    item.Title = "Item " + std::to_string(i + 1);
    item.PubDate = 40000.5;
    feed.Items.push_back(item);
  }
  return feed;
}

platform::Message Key(int vk) {
  platform::Message m;
  m.message = platform::msg::KeyDown;
  m.wParam = std::uint64_t(vk);
  return m;
}

class FeedList : public ::testing::Test {
 protected:
  // Settings, pause flags and the working folder are shared by the whole process, so each test
  // starts by putting them back to known values.
  void SetUp() override {
    platform::headless::Install();
    settings::SaverSettings = settings::TSaverSetting{};
    settings::SaverSettings.UseFeed = true;
    settings::RssListPath.clear();
    rss::FeedsPaused = false;
    rss::FeedsStopped = false;
    // The cast is unchecked and relies on Install having put the headless services in place first.
    auto& paths = static_cast<platform::headless::SandboxPaths&>(platform::Service<platform::Paths>::Get());
    work_ = paths.Root() + "work/";
    std::filesystem::create_directories(work_);
    package::WorkDir = work_;
    // The order of the feeds matters to the tests that step left and right and wrap. The text has
    // to be set before BuildFeedList is called.
    std::string text = "[feeds]\r\nOne=http://feeds.test/one\r\nTwo=http://feeds.test/two\r\nThree=http://feeds.test/three\r\n";
    package::SaverDataFile().SetText(text);
    settings::BuildFeedList();
    // The list and the engine refer to each other: the list is built first, the engine takes it by
    // reference, and Attach then hands the engine back to the list.
    list_ = std::make_unique<rss::TFeedListForm>(article_, status_);
    // The blocking fade waits through this hook, so a test spends no real time on it and can count
    // the steps and their lengths.
    list_->Sleep = [this](std::uint32_t ms) { sleeps_.push_back(ms); };
    list_->OnChanged = [this](const gfx::Rect&, bool now) { nowRepaints_ += now ? 1 : 0; };
    engine_ = std::make_unique<rss::TRSSFontForm>(*list_, status_);
    list_->Attach(*engine_);
  }
  // The engine was built on the list, so it goes first.
  void TearDown() override {
    engine_.reset();
    list_.reset();
    rss::FeedsPaused = false;
    package::SaverDataFile().Clear();
    package::WorkDir.clear();
    settings::RssListPath.clear();
  }
  // Puts a feed straight into the engine without any HTTP request. ShowItem returns only after a
  // page turn has finished, so a Load that lands on the tenth line of a block with more items
  // behind it runs the event loop for about seven virtual seconds.
  void Load(const rss::ParsedFeed& feed, int item = 0) {
    engine_->RSS = feed;
    engine_->ShowItem(item);
  }
  // A reference to the shared log, so a test clears it before the step whose requests it wants to
  // count.
  std::vector<std::string>& Requests() { return platform::headless::RecordedHttpTraffic().requests; }
  std::vector<std::string>& Opened() {
    return static_cast<platform::headless::RecordedProcess&>(platform::Service<platform::Process>::Get()).opened;
  }

  std::string work_;
  RecordingArticle article_;
  RecordingStatus status_;
  std::unique_ptr<rss::TFeedListForm> list_;
  std::unique_ptr<rss::TRSSFontForm> engine_;
  std::vector<std::uint32_t> sleeps_;
  int nowRepaints_ = 0;
};

TEST_F(FeedList, HeaderNamesTheFeedItsFirstItemsTimeAndTheCount) {
  // An empty title becomes "No Title", while an empty description drops out together with its
  // comma.
  struct Case {
    std::string title, description;
    std::vector<std::string> header;
  };
  const std::string time = rss::ItemTimeText(40000.5);
  const std::vector<Case> cases = {
      {"", "", {"<Title1>No Title", "<Text2> - " + time + ", 3 Posts", "<line>"}},
      {"World", "Daily news", {"<Title1>World", "<Text2> - " + time + ", Daily news, 3 Posts", "<line>"}},
  };
  for (const Case& c : cases) {
    rss::ParsedFeed feed = Feed(3, c.title, c.description);
    // The changed item is also the current one, so a header that took its date from the current
    // item would fail.
    feed.Items[1].PubDate = 41000;  // only the first item's date counts
    Load(feed, 1);
    EXPECT_EQ(list_->HeaderLines(), c.header) << c.title;
    EXPECT_FALSE(list_->HtmlMode());
  }
}

TEST_F(FeedList, ItemTimeShowsTheDateAloneAtMidnight) {
  // The date-time numbers here are local times already when the zone has no
  // bias; the text tests the format only through a round trip.
  const std::string noon = rss::ItemTimeText(40000.5);
  EXPECT_EQ(noon.size(), 19u) << noon;
  // The bias is in minutes and a day has 1440 of them. With a bias of 60 the number is 40000.0417,
  // which the formatter's shift to local time brings back to exactly 40000, the midnight of
  // 2009-07-06.
  const double localMidnight = 40000.0 + util::TimeZoneBaseBias() / 1440.0;
  EXPECT_EQ(rss::ItemTimeText(localMidnight), "2009-07-06");
}

TEST_F(FeedList, ListsTheBlockOfTheCurrentItemToTheEndWithTheCurrentLineHighlighted) {
  struct Case {
    int items, item;
    std::string first, last, highlighted;
    std::size_t lines;
  };
  // Blocks hold ten items and the list starts at the current one's block: index 13 lies in the
  // block from index 10, so the first line is number 11 and 15 of 25 lines remain. No index here
  // is the tenth of its block, because that would start a page turn.
  const std::vector<Case> cases = {
      {25, 13, "<text1>11. Item 11", "<text1>25. Item 25", "<text3>14. Item 14", 15},
      {25, 4, "<text1>1. Item 1", "<text1>25. Item 25", "<text3>5. Item 5", 25},
      {25, 20, "<text3>21. Item 21", "<text1>25. Item 25", "<text3>21. Item 21", 5},
      {8, 7, "<text1>1. Item 1", "<text3>8. Item 8", "<text3>8. Item 8", 8},
  };
  for (const Case& c : cases) {
    Load(Feed(c.items), c.item);
    const auto& lines = list_->ListLines();
    ASSERT_EQ(lines.size(), c.lines) << c.item;
    EXPECT_EQ(lines.front(), c.first);
    EXPECT_EQ(lines.back(), c.last);
    int highlighted = 0;
    // The whole list is searched, so a highlight left behind on another line fails as well.
    for (const auto& line : lines) {
      if (line.rfind("<text3>", 0) == 0) {
        ++highlighted;
        EXPECT_EQ(line, c.highlighted);
      }
    }
    EXPECT_EQ(highlighted, 1);
    EXPECT_EQ(engine_->ItemIndex, c.item);
    EXPECT_EQ(article_.calls.back(), "ShowArticle " + std::to_string(c.item));
  }
}

// Index 9 is the tenth line of its block and two items follow, so ShowItem scrolls and waits
// before it lists those two. None of them is highlighted, since the current item is no longer
// among the lines, and the article is not shown a second time.
TEST_F(FeedList, PageTurnScrollsForItsWaitThenListsTheRestUnhighlighted) {
  auto& loop = HeadlessEventLoop::Current();
  std::vector<bool> activeDuringWait;
  // Load does not return until the turn is over, so only a timer that fires inside the wait can
  // see the list active.
  const platform::TimerId probe = loop.SetTimer(1000, [&] { activeDuringWait.push_back(list_->ListActive()); });
  const std::uint64_t start = loop.Now();
  Load(Feed(12), 9);
  const std::uint64_t waited = loop.Now() - start;
  // The callback refers to local variables of this test, so the timer must not outlive it.
  loop.KillTimer(probe);
  EXPECT_GE(waited, 7050u);
  EXPECT_LT(waited, 7200u);
  ASSERT_FALSE(activeDuringWait.empty());
  for (bool active : activeDuringWait) EXPECT_TRUE(active);
  EXPECT_FALSE(list_->ListActive());
  EXPECT_EQ(list_->ListLines(), (std::vector<std::string>{"<text1>11. Item 11", "<text1>12. Item 12"}));
  EXPECT_EQ(article_.calls, (std::vector<std::string>{"ShowArticle 9"}));
}

// The key arrives two seconds into the wait, while the outer ShowItem(9) is still running, and
// moves to index 10 from within it. When the outer call resumes it must go by the new index: the
// rest then begins at number 12, where the old index would give 11.
TEST_F(FeedList, AnItemChangeDuringThePageTurnIsFollowedByTheRestAfterTheNewItem) {
  auto& loop = HeadlessEventLoop::Current();
  platform::TimerId key = 0;
  key = loop.SetTimer(2000, [&] {
    // Killed before the key is handled, so Down is pressed once however long the wait goes on.
    loop.KillTimer(key);
    list_->HandleFeedInput(Key(platform::vk::Down));  // stops the scrolling, shows item 10
  });
  Load(Feed(14), 9);
  EXPECT_EQ(engine_->ItemIndex, 10);
  EXPECT_EQ(list_->ListLines(),
            (std::vector<std::string>{"<text1>12. Item 12", "<text1>13. Item 13", "<text1>14. Item 14"}));
}

TEST_F(FeedList, AFeedOfManyItemsListsOnlyTheLinesThatCanComeIntoView) {
  // 200,000 items: every item change builds and measures a bounded number
  // of lines, the block of the current item and the two after it.
  const rss::ParsedFeed feed = Feed(200000);
  struct Case {
    int item;
    std::string first, last;
  };
  // Three blocks of ten make at most 30 lines. Index 123456 lies in the block from 123450, so the
  // numbers run from 123451 to 123480; index 199995 is in the last block and has only its ten
  // lines.
  for (const Case& c : std::vector<Case>{{4, "<text1>1. Item 1", "<text1>30. Item 30"},
                                         {123456, "<text1>123451. Item 123451", "<text1>123480. Item 123480"},
                                         {199995, "<text1>199991. Item 199991", "<text1>200000. Item 200000"}}) {
    engine_->RSS = feed;
    engine_->ShowItem(c.item);
    const auto& lines = list_->ListLines();
    ASSERT_LE(lines.size(), 30u) << c.item;
    EXPECT_EQ(lines.front(), c.first);
    EXPECT_EQ(lines.back(), c.last);
  }
  // The page turn's follow-up list is bounded the same way.
  engine_->RSS = feed;
  // The tenth line of its block again, so this goes through the page turn, and the follow-up list
  // starts at index 100, which is number 101.
  engine_->ShowItem(99);
  EXPECT_FALSE(list_->ListActive());
  ASSERT_EQ(list_->ListLines().size(), 30u);
  EXPECT_EQ(list_->ListLines().front(), "<text1>101. Item 101");
}

TEST_F(FeedList, AnEndOfTheShowEndsThePageTurnAtOnce) {
  // The show closing (its feeds stopped) and an end asked from outside
  // (a signal) each end the page turn's wait; the follow-up list is not
  // written.
  for (bool bySignal : {false, true}) {
    // Both ways of ending leave the feeds or the loop stopped, so each pass builds its own
    // fixture. The framework runs SetUp and TearDown around the test as well; the last TearDown
    // then finds empty pointers, which reset accepts.
    SetUp();
    auto& loop = HeadlessEventLoop::Current();
    platform::TimerId end = 0;
    end = loop.SetTimer(1000, [&] {
      loop.KillTimer(end);
      if (bySignal) loop.RequestEnd();
      else engine_->StopFeeds();
    });
    const std::uint64_t start = loop.Now();
    Load(Feed(12), 9);
    const std::uint64_t waited = loop.Now() - start;
    // The timer fires at 1000 ms and the wait has to end within the next 100, against more than
    // 7050 for a full turn.
    EXPECT_GE(waited, 1000u) << bySignal;
    EXPECT_LT(waited, 1100u) << bySignal;
    EXPECT_NE(list_->ListLines(), (std::vector<std::string>{"<text1>11. Item 11", "<text1>12. Item 12"}));
    TearDown();
  }
}

TEST_F(FeedList, LongTitlesAreShortenedToTheListWidth) {
  struct Case {
    int windowWidth;
    std::size_t titleLength;
    std::size_t shown;  // characters before "...", or the whole title when 0
  };
  // The list is 14 pixels narrower than the window. With room for 70 characters, a title of up to
  // 68 stays whole; a longer one keeps 65 and gets three dots, which makes 68 again. At 71
  // characters both limits move up by one.
  const std::vector<Case> cases = {
      {429, 100, 65}, {429, 68, 0}, {429, 69, 65},  // list 415 wide: 70 characters
      {437, 100, 66}, {437, 69, 0},                 // 423 wide: 71.35 -> 71
  };
  for (const Case& c : cases) {
    list_->SetWidth(c.windowWidth);
    const std::string title(c.titleLength, 'x');
    const std::string line = list_->ItemLineText(title);
    if (c.shown == 0) {
      EXPECT_EQ(line, title) << c.windowWidth << " " << c.titleLength;
    } else {
      EXPECT_EQ(line, std::string(c.shown, 'x') + "...") << c.windowWidth << " " << c.titleLength;
    }
  }
  EXPECT_EQ(list_->ItemLineText("<b>Bold</b> &amp; more"), "Bold & more");
  // Characters, not bytes: a cut never splits a letter.
  list_->SetWidth(429);
  std::string umlauts;
  for (int i = 0; i < 80; ++i) umlauts += "\xC3\xA4";
  // 65 letters of two bytes each are 130 bytes. A cut after 65 bytes would fall inside the 33rd
  // letter.
  EXPECT_EQ(list_->ItemLineText(umlauts), umlauts.substr(0, 130) + "...");
}

TEST_F(FeedList, HtmlModeFillsTheListTemplateOnceAndShowsThePage) {
  const std::string templatePath = work_ + "rss_list.htm";
  // The list placeholder stands here twice, and the second has to survive in the page, because
  // each one is filled once.
  util::WriteFileBytes(templatePath, "<h1>##BlogName##</h1><p>##TimeTag##</p><table>##BlogList##</table>##BlogList##");
  settings::RssListPath = templatePath;
  // HTML mode needs this setting, a template that can be read and a web view; the next test takes
  // away the last two in turn.
  settings::SaverSettings.BlogListCustomized = true;
  rss::ParsedFeed feed = Feed(3, "Caf\xC3\xA9");
  Load(feed, 1);
  ASSERT_TRUE(list_->HtmlMode());
  const std::string rows =
      "<tr height=\"24\"><td nowrap>1. Item 1</td></tr>\r\n"
      "<tr height=\"24\"><td nowrap><b>2. Item 2</font></b></td></tr>\r\n"
      "<tr height=\"24\"><td nowrap>3. Item 3</td></tr>\r\n";
  EXPECT_EQ(list_->HtmlRows(), rows);
  std::string page;
  ASSERT_TRUE(util::ReadFileBytes(work_ + "tmp2.htm", page));
  // The date comes from the first item although the second is current, and the title's UTF-8 bytes
  // reach the page unchanged.
  EXPECT_EQ(page, "<h1>Caf\xC3\xA9</h1><p>" + rss::ItemTimeText(feed.Items[0].PubDate) + ", 3 Posts</p><table>" +
                      rows + "</table>##BlogList##");
  auto& views = platform::headless::RecordedWeb().views;
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0]->calls.back(), "LoadLocalPage " + work_ + "tmp2.htm");
  EXPECT_FALSE(views[0]->options.scripts);
  EXPECT_FALSE(views[0]->options.popups);
  EXPECT_TRUE(views[0]->options.blockNavigationAway);
  // Titles are not shortened in this mode.
  EXPECT_EQ(list_->ItemLineText(std::string(100, 'y')), std::string(100, 'y'));

  // The list has its own page file, tmp2.htm, beside the article's tmp.htm in the same working
  // folder.
  list_->DeletePageFiles();
  EXPECT_FALSE(util::FileExists(work_ + "tmp2.htm"));
}

TEST_F(FeedList, WithoutTemplateOrHtmlEngineTheListIsText) {
  settings::SaverSettings.BlogListCustomized = true;
  settings::RssListPath = work_ + "missing.htm";
  Load(Feed(3), 0);
  EXPECT_FALSE(list_->HtmlMode());

  util::WriteFileBytes(work_ + "rss_list.htm", "##BlogList##");
  settings::RssListPath = work_ + "rss_list.htm";
  // The template is readable this time, so only the refused view can force the text list. The last
  // check makes sure no page file was written for a view that does not exist.
  platform::headless::RecordedWeb().refuse = true;
  Load(Feed(3), 0);
  EXPECT_FALSE(list_->HtmlMode());
  EXPECT_EQ(list_->ListLines().front(), "<text3>1. Item 1");
  EXPECT_FALSE(util::FileExists(work_ + "tmp2.htm"));
}

TEST_F(FeedList, FadesInToTheBlendValueAndOutInBlockingStepsOfThree) {
  struct Case {
    bool show;
    int blend;
    int alpha;  // where the fade-in stops
  };
  const std::vector<Case> cases = {{true, 200, 198}, {true, 255, 255}, {false, 200, 0}};
  for (const Case& c : cases) {
    settings::SaverSettings.BlogListShow = c.show;
    settings::SaverSettings.BlogListBlendValue = c.blend;
    list_->FadeFeedWindow(false);
    EXPECT_TRUE(list_->Overlay().visible);
    EXPECT_EQ(list_->Overlay().alpha, 0);
    EXPECT_EQ(list_->Overlay().bounds, (gfx::Rect{12, 12, 12 + list_->Width(), 12 + 289}));
    HeadlessEventLoop::Current().AdvanceTime(1000);
    EXPECT_FALSE(list_->FormShowTimerEnabled());
    // The fade moves in steps of 3 and may stop just short of the blend value: 200 is not a
    // multiple of 3, so 198 is accepted.
    EXPECT_GE(list_->Overlay().alpha, c.show ? c.blend - 3 : 0) << c.blend;
    EXPECT_LE(list_->Overlay().alpha, c.show ? c.blend : 0) << c.blend;
  }
  settings::SaverSettings.BlogListShow = true;
  // The fade-out starts from whatever level this fade-in reaches, so the expected number of steps
  // is worked out from that level.
  list_->FadeFeedWindow(false);
  HeadlessEventLoop::Current().AdvanceTime(1000);
  const int from = list_->Overlay().alpha;
  sleeps_.clear();
  nowRepaints_ = 0;
  list_->FadeFeedWindow(true);
  EXPECT_LE(list_->Overlay().alpha, 2);
  // One sleep for each step of 3: from 198 down to 0 that is 66 sleeps of 4 ms, or 264 ms in all.
  EXPECT_EQ(int(sleeps_.size()), (from - list_->Overlay().alpha) / 3);
  for (auto ms : sleeps_) EXPECT_EQ(ms, 4u);
  // The fade blocks its caller, so each step has to ask for an immediate repaint to be seen.
  EXPECT_EQ(nowRepaints_, int(sleeps_.size()));

  // Once the feeds are stopped, a fade-in must not bring a hidden window back.
  rss::FeedsStopped = true;
  list_->Hide();
  list_->FadeFeedWindow(false);
  EXPECT_FALSE(list_->Overlay().visible);
}

TEST_F(FeedList, KeysAndButtonsStepThroughItemsAndFeedsAndWrap) {
  // Nothing has been loaded, so the key is reported as not handled and stays free for others.
  EXPECT_FALSE(list_->HandleFeedInput(Key(platform::vk::Down))) << "no article window yet";
  Load(Feed(5), 0);
  // Load bypasses the feed list, so the index is set by hand to give the feed steps a known start.
  engine_->FeedIndex = 0;
  struct Case {
    const char* what;
    platform::Message message;
    bool handled;
    int item;       // ItemIndex after it (-1: unchanged)
    std::string request;  // the feed loaded, if any
  };
  auto Msg = [](std::uint32_t kind, std::uint64_t wParam) {
    platform::Message m;
    m.message = kind;
    m.wParam = wParam;
    return m;
  };
  // The rows run as one sequence, each starting where the last one ended: the item goes 0, 4, 0,
  // 1, 0, 1, 2 and the feed One, Three, One, Two, One. Moving a row changes what the later ones
  // expect. A wheel turn of -240 is still a single step, and an extra button with a modifier is
  // handled but loads nothing.
  const std::vector<Case> cases = {
      {"up on the first item", Key(platform::vk::Up), true, 4, ""},
      {"down on the last item", Key(platform::vk::Down), true, 0, ""},
      {"down", Key(platform::vk::Down), true, 1, ""},
      {"wheel away", Msg(platform::msg::MouseWheel, platform::WheelWParam(120)), true, 0, ""},
      {"wheel toward", Msg(platform::msg::MouseWheel, platform::WheelWParam(-240)), true, 1, ""},
      {"system key down", Msg(platform::msg::SysKeyDown, platform::vk::Down), true, 2, ""},
      {"a letter", Key('A'), false, 2, ""},
      {"key up", Msg(platform::msg::KeyUp, platform::vk::Down), false, 2, ""},
      {"left on the first feed", Key(platform::vk::Left), true, -1, "http://feeds.test/three"},
      {"right on the last feed", Key(platform::vk::Right), true, -1, "http://feeds.test/one"},
      {"second extra button", Msg(platform::msg::XButtonUp, platform::msg::XButton2), true, -1, "http://feeds.test/two"},
      {"first extra button", Msg(platform::msg::XButtonUp, platform::msg::XButton1), true, -1, "http://feeds.test/one"},
      {"extra button with a modifier", Msg(platform::msg::XButtonUp, platform::msg::XButton2 | 4), true, -1, ""},
  };
  for (const Case& c : cases) {
    Requests().clear();
    // Feed steps are expected to leave the item index as it was, which is what -1 stands for.
    const int before = engine_->ItemIndex;
    EXPECT_EQ(list_->HandleFeedInput(c.message), c.handled) << c.what;
    EXPECT_EQ(engine_->ItemIndex, c.item == -1 ? before : c.item) << c.what;
    if (c.request.empty()) {
      EXPECT_TRUE(Requests().empty()) << c.what;
    } else {
      ASSERT_EQ(Requests().size(), 1u) << c.what;
      EXPECT_EQ(Requests()[0], c.request) << c.what;
    }
  }
  Requests().clear();
  // The middle button has to cause exactly one request; which feed it asks for is not compared.
  EXPECT_TRUE(list_->HandleFeedInput(Msg(platform::msg::MButtonUp, 0)));
  EXPECT_EQ(Requests().size(), 1u);
}

TEST_F(FeedList, SpacePausesWithTheTextInTheStatusLineVisibleExactlyWhilePaused) {
  Load(Feed(2), 0);
  const std::string text =
      "  Pause scrolling: press spacebar to continue.  [UP key: Previous item;  DOWN: Next item; LEFT: Previous "
      "RSS feed; RIGHT: Next RSS feed]";
  // The same key pauses and resumes, so the second press has to undo both the flag and the visible
  // line.
  EXPECT_TRUE(list_->HandleFeedInput(Key(platform::vk::Space)));
  EXPECT_TRUE(rss::FeedsPaused);
  EXPECT_TRUE(status_.visible);
  EXPECT_EQ(status_.caption, text);
  EXPECT_TRUE(list_->HandleFeedInput(Key(platform::vk::Space)));
  EXPECT_FALSE(rss::FeedsPaused);
  EXPECT_FALSE(status_.visible);
}

TEST_F(FeedList, EnterOpensOnlyWebAndMailLinks) {
  Load(Feed(2), 0);
  struct Case {
    std::string link;
    bool opened;
  };
  // Only http, https and mailto pass, in upper or lower case. The link with a line break begins
  // like a good one and is still refused, so looking at the prefix alone is not enough.
  const std::vector<Case> cases = {
      {"http://example.test/a", true},
      {"HTTPS://example.test/b", true},
      {"mailto:news@example.test", true},
      {"javascript:alert(1)", false},
      {"JavaScript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"/etc/passwd", false},
      {"C:\\Windows\\notepad.exe", false},
      {"http://example.test/\nfile:///x", false},
      {"", false},
  };
  for (const Case& c : cases) {
    Opened().clear();
    article_.link = c.link;
    // Enter counts as handled even when the link is refused; only the log of opened links tells
    // the two apart.
    EXPECT_TRUE(list_->HandleFeedInput(Key(platform::vk::Return))) << c.link;
    if (c.opened) {
      EXPECT_EQ(Opened(), std::vector<std::string>{c.link});
    } else {
      EXPECT_TRUE(Opened().empty()) << c.link;
    }
  }
}

// Switching the list off affects only its alpha: the lines are still built and the keys still step
// through the items, so the index moves on behind an invisible window.
TEST_F(FeedList, BlogListShowOffBuildsTheListButKeepsItTransparent) {
  settings::SaverSettings.BlogListShow = false;
  Load(Feed(4), 0);
  list_->FadeFeedWindow(false);
  HeadlessEventLoop::Current().AdvanceTime(500);
  EXPECT_EQ(list_->Overlay().alpha, 0);
  EXPECT_EQ(list_->ListLines().size(), 4u);
  list_->PrepareItemChange();
  EXPECT_EQ(list_->Overlay().alpha, 0);
  EXPECT_TRUE(list_->HandleFeedInput(Key(platform::vk::Down)));
  EXPECT_EQ(engine_->ItemIndex, 1);
}

TEST_F(FeedList, ItemChangeFadesTheArticleAndAutoScrollEndsTheOldOneFirst) {
  struct Case {
    bool autoScroll;
    std::vector<std::string> calls;  // the article's, from the item change on
  };
  // With automatic scrolling the old article is run to its end before ShowArticle replaces it; the
  // fade-out comes first in both cases.
  const std::vector<Case> cases = {
      {false, {"FadeOut", "ShowArticle 1"}},
      {true, {"FadeOut", "ScrollToEnd", "ShowArticle 1"}},
  };
  for (const Case& c : cases) {
    settings::SaverSettings.BlogAutoScroll = c.autoScroll;
    settings::SaverSettings.BlogListBlendValue = 120;
    Load(Feed(3), 0);
    list_->FadeFeedWindow(false);
    HeadlessEventLoop::Current().AdvanceTime(1000);
    // Hidden on purpose: the item change has to make the list visible again at its full blend
    // value, with no virtual time passing for a fade-in.
    list_->Hide();
    // Load has already logged "ShowArticle 0", which does not belong to the item change.
    article_.calls.clear();
    list_->PrepareItemChange();
    engine_->ShowItem(1);
    EXPECT_EQ(article_.calls, c.calls) << c.autoScroll;
    EXPECT_TRUE(list_->Overlay().visible);
    EXPECT_EQ(list_->Overlay().alpha, list_->ListBlendTarget);
    EXPECT_EQ(list_->ListBlendTarget, 120);
  }
}

}  // namespace
