// The feed engine's ticks, loads and status texts on the headless backend:
// virtual time, scripted HTTP answers.
#include <gtest/gtest.h>

#include "package/Package.h"
#include "platform/Service.h"
#include "platform/headless/HeadlessEventLoop.h"
#include "platform/headless/HeadlessHttp.h"
#include "platform/headless/HeadlessPlatform.h"
#include "rss/RSSFontForm.h"
#include "settings/SaverSettings.h"
#include "settings/Settings.h"
#include "util/IniDocument.h"
#include "util/Random.h"

namespace {

using platform::headless::HeadlessEventLoop;
using platform::headless::RecordedHttpTraffic;
using platform::headless::ScriptedAnswer;

struct RecordingWindow : rss::FeedWindow {
  std::vector<std::string> calls;
  void ShowItem(int index) override { calls.push_back("ShowItem " + std::to_string(index)); }
  void FadeFeedWindow(bool fadeOut) override { calls.push_back(fadeOut ? "FadeOut" : "FadeIn"); }
  void PrepareItemChange() override { calls.push_back("ItemChange"); }
  void Hide() override { calls.push_back("Hide"); }
};

struct RecordingStatus : rss::FeedStatus {
  std::string caption;
  std::vector<std::string> captions;
  int tag = 1;
  bool visible = true;
  void SetCaption(const std::string& c) override {
    caption = c;
    captions.push_back(c);
  }
  int Tag() const override { return tag; }
  void SetTag(int t) override { tag = t; }
  void SetVisible(bool v) override { visible = v; }
};

std::string Rss(int items, const std::string& title = "Feed") {
  std::string doc = "<rss><channel><title>" + title + "</title>";
  for (int i = 0; i < items; ++i) doc += "<item><title>" + title + " " + std::to_string(i) + "</title></item>";
  return doc + "</channel></rss>";
}

class FeedRotation : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::headless::Install();
    settings::SaverSettings = settings::TSaverSetting{};
    settings::SaverSettings.UseFeed = true;
    settings::SaverSettings.RandomFeed = false;
    settings::SaverSettings.BlogInterval = 3;
    rss::FeedsPaused = false;
    Feeds({{"One", "http://feeds.test/one"}, {"Two", "http://feeds.test/two"}});
  }
  void TearDown() override {
    form_.reset();
    rss::FeedsPaused = false;
    package::SaverDataFile().Clear();
  }
  void Feeds(const std::vector<std::pair<std::string, std::string>>& feeds) {
    std::string text = "[feeds]\r\n";
    for (auto& [name, url] : feeds) text += name + "=" + url + "\r\n";
    package::SaverDataFile().SetText(text);
    settings::BuildFeedList();  // as the settings load does
  }
  void Answer(const std::string& url, const std::string& body, int status = 200) {
    ScriptedAnswer a;
    a.body = body;
    a.status = status;
    RecordedHttpTraffic().answers[url] = a;
  }
  rss::TRSSFontForm& Start() {
    form_ = std::make_unique<rss::TRSSFontForm>(window_, status_);
    form_->StartFeeds(2);
    return *form_;
  }
  void Advance(std::uint32_t ms) { HeadlessEventLoop::Current().AdvanceTime(ms); }
  std::vector<std::string>& Requests() { return RecordedHttpTraffic().requests; }
  // Each second's item change, as the window saw it, over `seconds` ticks.
  std::vector<std::string> Ticks(int seconds) {
    std::vector<std::string> seen;
    for (int i = 0; i < seconds; ++i) {
      window_.calls.clear();
      Advance(1000);
      std::string s;
      for (auto& c : window_.calls) s += (s.empty() ? "" : ", ") + c;
      seen.push_back(s);
    }
    return seen;
  }

  RecordingWindow window_;
  RecordingStatus status_;
  std::unique_ptr<rss::TRSSFontForm> form_;
};

TEST_F(FeedRotation, NothingStartsWithoutFeedsOrWithUseFeedOff) {
  settings::SaverSettings.UseFeed = false;
  Start();
  Advance(10000);
  EXPECT_TRUE(Requests().empty());
  EXPECT_FALSE(form_->Timer1Enabled());

  settings::SaverSettings.UseFeed = true;
  Feeds({});
  settings::SaverSettings.FeedList.clear();
  Start();
  Advance(10000);
  EXPECT_TRUE(Requests().empty());
}

TEST_F(FeedRotation, FirstLoadAfterTwoSecondsThenOneSecondTicks) {
  Answer("http://feeds.test/one", Rss(3));
  settings::SaverSettings.FeedList = {"stale"};  // StartFeeds rebuilds the list
  auto& form = Start();
  EXPECT_EQ(settings::SaverSettings.FeedList, (std::vector<std::string>{"One", "Two"}));
  EXPECT_EQ(form.Timer1Interval(), 2000u);
  Advance(1999);
  EXPECT_TRUE(Requests().empty());
  Advance(1);
  ASSERT_EQ(Requests(), (std::vector<std::string>{"http://feeds.test/one"}));
  EXPECT_EQ(form.Timer1Interval(), 1000u);
  // The scripted answer came through the event loop at the same moment.
  EXPECT_FALSE(form.FeedLoading);
  EXPECT_EQ(window_.calls, (std::vector<std::string>{"ShowItem 0", "FadeIn"}));
  EXPECT_EQ(form.RSS.Items.size(), 3u);
  EXPECT_EQ(form.CurrentFeedName, "One");
  // BlogInterval 3: the next item on the third tick, and so on; after the
  // last one, the next feed.
  Answer("http://feeds.test/two", Rss(1, "Other"));
  EXPECT_EQ(Ticks(7), (std::vector<std::string>{"", "", "ItemChange, ShowItem 1", "", "", "ItemChange, ShowItem 2", ""}));
  EXPECT_EQ(Ticks(2), (std::vector<std::string>{"", "FadeOut, ShowItem 0, FadeIn"}));
  EXPECT_EQ(Requests().back(), "http://feeds.test/two");
  EXPECT_EQ(form.FeedIndex, 1);
  // A feed with one item: it stays BlogInterval seconds, then the first feed again.
  EXPECT_EQ(Ticks(3), (std::vector<std::string>{"", "", "FadeOut, ShowItem 0, FadeIn"}));
  EXPECT_EQ(Requests().back(), "http://feeds.test/one");
  EXPECT_EQ(form.FeedIndex, 0);
}

TEST_F(FeedRotation, BlogIntervalZeroAndOneChangeTheItemEveryTick) {
  for (int interval : {0, 1}) {
    SCOPED_TRACE(interval);
    settings::SaverSettings.BlogInterval = interval;
    Answer("http://feeds.test/one", Rss(3));
    Start();
    Advance(2000);
    HeadlessEventLoop::Current().RunPending();
    EXPECT_EQ(Ticks(3), (std::vector<std::string>{"ItemChange, ShowItem 1", "ItemChange, ShowItem 2",
                                                  "FadeOut"}));  // feed two has no answer: the load fails
    EXPECT_EQ(form_->FeedIndex, 1);
    EXPECT_EQ(form_->RSS.Items.size(), 3u);  // a failed load keeps the items
  }
}

TEST_F(FeedRotation, RandomFeedWithOneFeedLoadsItAgainAtEachEnd) {
  Feeds({{"Only", "http://feeds.test/only"}});
  settings::SaverSettings.RandomFeed = true;
  settings::SaverSettings.BlogInterval = 2;
  Answer("http://feeds.test/only", Rss(1));
  util::SharedRandom::Seed(7);
  Start();
  Advance(2000);
  Advance(0);
  for (int round = 0; round < 3; ++round) Ticks(2);
  EXPECT_EQ(Requests(), (std::vector<std::string>(4, "http://feeds.test/only")));
}

TEST_F(FeedRotation, PauseHoldsTickCountAndTheFirstTickAfterItChangesTheItem) {
  settings::SaverSettings.BlogInterval = 5;
  Answer("http://feeds.test/one", Rss(4));
  auto& form = Start();
  Advance(2000);
  Advance(0);
  Ticks(2);
  rss::FeedsPaused = true;
  EXPECT_EQ(Ticks(600), std::vector<std::string>(600, ""));
  EXPECT_EQ(form.TickCount, 5);
  EXPECT_EQ(form.ItemIndex, 0);
  rss::FeedsPaused = false;
  EXPECT_EQ(Ticks(1), (std::vector<std::string>{"ItemChange, ShowItem 1"}));
}

TEST_F(FeedRotation, ItemsWrapAndIndexesClamp) {
  Answer("http://feeds.test/one", Rss(3));
  auto& form = Start();
  Advance(2000);
  Advance(0);
  form.PreviousItem();
  EXPECT_EQ(form.ItemIndex, 2);
  form.NextItem();
  EXPECT_EQ(form.ItemIndex, 0);
  form.ShowItem(-7);  // never out of range
  EXPECT_EQ(form.ItemIndex, 0);
  form.LoadFeed(-1);
  EXPECT_EQ(form.FeedIndex, 1);
  form.LoadFeed(2);
  EXPECT_EQ(form.FeedIndex, 0);
}

TEST_F(FeedRotation, TicksWaitForADownloadAndANewerLoadCancelsIt) {
  ScriptedAnswer hang;
  hang.neverAnswers = true;
  RecordedHttpTraffic().answers["http://feeds.test/one"] = hang;
  Answer("http://feeds.test/two", Rss(2, "Two"));
  auto& form = Start();
  Advance(2000);
  // The server never answers: ticks do nothing, for as long as it takes.
  EXPECT_EQ(Ticks(30), std::vector<std::string>(30, ""));
  EXPECT_TRUE(form.FeedLoading);
  EXPECT_TRUE(form.Connected());
  // The right key's load abandons the download and loads the next feed.
  form.LoadFeed(form.FeedIndex + 1);
  EXPECT_EQ(RecordedHttpTraffic().cancelled, 1);
  Advance(0);
  EXPECT_FALSE(form.FeedLoading);
  EXPECT_EQ(form.RSS.Title, "Two");
  EXPECT_EQ(form.CurrentFeedName, "Two");
}

TEST_F(FeedRotation, FailuresKeepOrClearTheItems) {
  Answer("http://feeds.test/one", Rss(2, "One"));
  Answer("http://feeds.test/two", "<html><body>Moved</body></html>");
  auto& form = Start();
  Advance(2000);
  Advance(0);
  ASSERT_EQ(form.RSS.Items.size(), 2u);
  // Unreadable XML and error statuses keep the previous feed's items.
  for (auto [body, status] : {std::pair<std::string, int>{"<rss><chan", 200}, {Rss(5), 404}, {Rss(5), 500}}) {
    Answer("http://feeds.test/one", body, status);
    window_.calls.clear();
    form.LoadFeed(0);
    Advance(0);
    EXPECT_FALSE(form.FeedLoading);
    EXPECT_EQ(form.RSS.Items.size(), 2u);
    EXPECT_TRUE(window_.calls.empty());  // no fade-in after a failed load
  }
  // Another document element leaves no items; three ticks later the next
  // feed is tried.
  form.LoadFeed(1);
  Advance(0);
  EXPECT_TRUE(form.RSS.Items.empty());
  std::size_t before = Requests().size();
  Ticks(2);
  EXPECT_EQ(Requests().size(), before);
  Ticks(1);
  EXPECT_EQ(Requests().size(), before + 1);
  EXPECT_EQ(Requests().back(), "http://feeds.test/one");
}

TEST_F(FeedRotation, EmptyAddressesAndOtherSchemesLoadNothing) {
  Feeds({{"Empty", ""}, {"Local", "file:///etc/passwd"}, {"Ftp", "ftp://feeds.test/x"}});
  // An empty value leaves the feed out of the list; set the list by hand to
  // reach the empty-address path too.
  auto& form = Start();
  settings::SaverSettings.FeedList = {"Empty", "Local", "Ftp"};
  for (int i = 0; i < 3; ++i) {
    form.LoadFeed(i);
    Advance(0);
    EXPECT_FALSE(form.FeedLoading);
    EXPECT_TRUE(form.RSS.Items.empty());
  }
  EXPECT_EQ(Requests(), (std::vector<std::string>{"file:///etc/passwd", "ftp://feeds.test/x"}));
}

TEST_F(FeedRotation, StatusTextsOfADownload) {
  std::string body = Rss(2);
  Answer("http://feeds.test/one", body);
  Start();
  Advance(2000);
  Advance(0);
  EXPECT_EQ(status_.captions, (std::vector<std::string>{"  [One] Connected.",
                                                        "  Progress: " + std::to_string(body.size()) + " of " +
                                                            std::to_string(body.size()),
                                                        "  [One] Disconnected."}));
  EXPECT_EQ(status_.tag, int(body.size()));
  EXPECT_FALSE(status_.visible);  // the end of the body hides the panel
  // While paused the panel stays.
  status_.visible = true;
  rss::FeedsPaused = true;
  form_->LoadFeed(0);
  Advance(0);
  EXPECT_TRUE(status_.visible);
}

TEST_F(FeedRotation, StopFeedsHidesAndStopsTheTicks) {
  Answer("http://feeds.test/one", Rss(3));
  auto& form = Start();
  Advance(2000);
  Advance(0);
  form.StopFeeds();
  EXPECT_TRUE(rss::FeedsStopped);
  EXPECT_EQ(window_.calls.back(), "Hide");
  window_.calls.clear();
  Advance(10000);
  EXPECT_TRUE(window_.calls.empty());
  // A later start begins a new cycle with its first delay.
  form.StartFeeds(2);
  EXPECT_FALSE(rss::FeedsStopped);
  EXPECT_EQ(form.ItemIndex, 0);
  EXPECT_EQ(form.Timer1Tag, 0);
}

TEST_F(FeedRotation, ADownloadStillRunningWhenTheFeedsStopReportsNothing) {
  // The show closes while its first feed is on the way: the late answer
  // neither shows an item nor brings the window back.
  Answer("http://feeds.test/one", Rss(3));
  Answer("http://feeds.test/two", Rss(2, "Two"));
  auto& form = Start();
  Advance(2000);
  form.LoadFeed(1);  // its answer is on the way, not yet delivered
  form.StopFeeds();
  window_.calls.clear();
  Advance(5000);
  EXPECT_TRUE(window_.calls.empty());
  EXPECT_EQ(form.RSS.Items.size(), 3u);
  // The next show loads afresh.
  form.StartFeeds(2);
  Advance(2000);
  Advance(0);
  EXPECT_EQ(window_.calls, (std::vector<std::string>{"ShowItem 0", "FadeIn"}));
}

}  // namespace
