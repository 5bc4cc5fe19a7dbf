// The news during a show on the headless backend: the feed list blended over
// the picture, the feed keys passing the show window's hook, the pause
// holding the show, and the page files gone when the show ends.
#include <gtest/gtest.h>

#include <memory>

#include "ShowTestSupport.h"
#include "package/Package.h"
#include "package/WorkingFolders.h"
#include "platform/headless/HeadlessHttp.h"
#include "rss/FeedListForm.h"
#include "settings/SaverSettings.h"
#include "settings/Settings.h"
#include "show/SubsystemCalls.h"
#include "show/FullscreenFormP.h"
#include "show/ShowFeeds.h"
#include "util/Files.h"

namespace {

namespace msg = platform::msg;
namespace vk = platform::vk;

class ShowFeedsTest : public showtest::ShowFixture {
 protected:
  void SetUp() override {
    // The feed windows are reached through free functions, not through the form, so any left by an
    // earlier test must go before this one starts.
    show::DropFeedWindows();
    ShowFixture::SetUp();
    // Comes after the base SetUp, which sets a 160x120 monitor. The list reaches to x 449 and y
    // 301, so 640x400 leaves the point (600, 350) outside it.
    Win().SetMonitors({{{0, 0, 640, 400}, true}});
    rss::FeedsPaused = false;
    // Set only now because the base SetUp replaces the whole settings record.
    auto& s = settings::SaverSettings;
    s.UseFeed = true;
    s.BlogListShow = true;
    s.BlogListBlendValue = 200;
    s.KeyboardPress = true;
    DataFile("[feeds]\r\nOne=http://feeds.test/one\r\n");
    settings::BuildFeedList();
    platform::headless::ScriptedAnswer a;
    a.body = "<rss><channel><title>Local news</title>"
             "<item><title>First</title><link>http://example.test/1</link></item>"
             "<item><title>Second</title></item><item><title>Third</title></item></channel></rss>";
    platform::headless::RecordedHttpTraffic().answers["http://feeds.test/one"] = a;
    package::WorkDir = dir_.string() + "/";
    // UsePictures gives the first picture RGB(20, 235, 7); with no second one, frames taken at
    // different times can be compared.
    UsePictures({"a.bmp"});
  }
  void TearDown() override {
    form.reset();
    show::DropFeedWindows();
    rss::FeedsPaused = false;
    package::WorkDir.clear();
    ShowFixture::TearDown();
  }
  void Open() {
    form = std::make_unique<show::TFullscreenForm>();
    // Only counts: the form lives on until TearDown, so a test can still look at it after the show
    // has closed.
    form->OnCloseDone = [this] { ++closes; };
    form->FormShow();
    // Waits until a picture is chosen and the display is no longer busy, so a frame read next is
    // settled.
    ASSERT_TRUE(RunUntil([&] { return !form->Runner->CurrentPath.empty() && !form->Runner->Display->Busy(); }));
  }
  bool Send(std::uint32_t message, std::uint64_t wParam = 0) {
    return Win().Inject({form->Handle(), message, wParam, 0});
  }
  const gfx::Bitmap& Frame() {
    auto* rec = Win().Find(form->Handle());
    return rec->painter(gfx::Rect{0, 0, 640, 400});
  }

  std::unique_ptr<show::TFullscreenForm> form;
  int closes = 0;
};

TEST_F(ShowFeedsTest, TheListIsBlendedOverThePictureAfterTheFirstDelay) {
  Open();
  EXPECT_NE(show::FeedListWindow(), nullptr);
  EXPECT_FALSE(show::FeedListWindow()->Overlay().visible);
  // Read while the list is still hidden, as the reference for both pixel checks below.
  const gfx::Color picture = Frame().Pixel(600, 350);
  // The blend value is 200; 197 accepts the last steps towards it, and the checks below use the
  // alpha actually reached.
  ASSERT_TRUE(RunUntil([] { return show::FeedListWindow()->Overlay().alpha >= 197; }, 5000));
  const rss::FeedOverlay& list = show::FeedListWindow()->Overlay();
  EXPECT_EQ(list.bounds, (gfx::Rect{12, 12, 12 + 437, 12 + 289}));
  EXPECT_EQ(show::FeedEngine()->RSS.Title, "Local news");
  EXPECT_EQ(show::FeedListWindow()->ListLines().front(), "<text3>1. First");

  const gfx::Bitmap& frame = Frame();
  // Outside the list: the picture alone. Inside, where the list is black:
  // the picture through the list's alpha.
  EXPECT_EQ(frame.Pixel(600, 350), picture);
  const int a = list.alpha;
  const gfx::Color at = frame.Pixel(12 + 430, 12 + 280);
  // The formula below has no term for the list's own colour, so it holds only where that is black.
  // With alpha 200 and green 235 it gives (235 * 55 + 127) / 255 = 51; the 127 rounds to nearest.
  ASSERT_EQ(list.image.Pixel(430, 280), 0u);
  EXPECT_EQ(gfx::RedOf(at), (gfx::RedOf(picture) * (255 - a) + 127) / 255);
  EXPECT_EQ(gfx::GreenOf(at), (gfx::GreenOf(picture) * (255 - a) + 127) / 255);
  // The feed name is drawn: bright pixels in the header.
  int bright = 0;
  // At alpha 197 a picture green of 235 shines through as 53, so a value above 150 has to come
  // from the list.
  for (int y = 12; y < 12 + 40; ++y)
    for (int x = 12; x < 12 + 200; ++x) bright += gfx::GreenOf(frame.Pixel(x, y)) > 150 ? 1 : 0;
  EXPECT_GT(bright, 20);
}

TEST_F(ShowFeedsTest, FeedKeysActWithoutEndingTheShowAndSpacePausesIt) {
  Open();
  // Space acts as a feed key only once an article is shown; before that it ends the show, as the
  // next test checks.
  ASSERT_TRUE(RunUntil([] { return show::FeedListWindow()->ArticleShown(); }, 5000));
  Send(msg::KeyDown, vk::Down);
  EXPECT_EQ(show::FeedEngine()->ItemIndex, 1);
  Send(msg::MouseWheel, platform::WheelWParam(120));
  EXPECT_EQ(show::FeedEngine()->ItemIndex, 0);
  Send(msg::KeyDown, vk::Space);
  EXPECT_TRUE(show::FeedsPaused);
  EXPECT_TRUE(form->rssPanel().Visible);
  EXPECT_EQ(form->rssPanel().Caption, rss::PauseText);
  EXPECT_EQ(closes, 0);
  // While paused the items stay.
  Advance(30000);
  EXPECT_EQ(show::FeedEngine()->ItemIndex, 0);
  Send(msg::KeyDown, vk::Space);
  EXPECT_FALSE(show::FeedsPaused);
  EXPECT_FALSE(form->rssPanel().Visible);
  EXPECT_EQ(closes, 0);
  // Other keys still end the show.
  Send(msg::KeyDown, 'A');
  EXPECT_EQ(closes, 1);
}

TEST_F(ShowFeedsTest, BeforeTheFirstFeedKeysEndTheShowAsAlways) {
  Open();
  Send(msg::KeyDown, vk::Space);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(show::FeedsPaused);
}

TEST_F(ShowFeedsTest, EnterEndsTheShowAndTheEndDeletesThePageFiles) {
  Open();
  ASSERT_TRUE(RunUntil([] { return show::FeedListWindow()->ArticleShown(); }, 5000));
  for (const char* name : {"tmp.htm", "tmp2.htm"}) util::WriteFileBytes(package::WorkDir + name, "<html></html>");
  // Nothing advances the clock after this key, so closing, deleting the files and hiding the list
  // must all happen within the one message.
  Send(msg::KeyDown, vk::Return);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(util::FileExists(package::WorkDir + "tmp.htm"));
  EXPECT_FALSE(util::FileExists(package::WorkDir + "tmp2.htm"));
  EXPECT_FALSE(show::FeedListWindow()->Overlay().visible);
}

TEST_F(ShowFeedsTest, NoFeedWindowWithoutFeeds) {
  // SetUp has already built a feed list, so this switch alone must keep the window and the
  // requests away.
  settings::SaverSettings.UseFeed = false;
  Open();
  Advance(5000);
  EXPECT_EQ(show::FeedListWindow(), nullptr);
  EXPECT_TRUE(platform::headless::RecordedHttpTraffic().requests.empty());
}

}  // namespace
