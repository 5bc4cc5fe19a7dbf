// The picture harvester on the headless backend: recorded browser views, a
// cache folder in the sandbox, the in-memory registry and the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/BrowserCache.h"
#include "platform/MemoryRegistry.h"
#include "platform/Registry.h"
#include "platform/Service.h"
#include "platform/headless/HeadlessEventLoop.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/headless/HeadlessWeb.h"
#include "platform/headless/HeadlessWindows.h"
#include "settings/SaverSettings.h"
#include "util/Files.h"
#include "util/Random.h"
#include "webpics/WebPictures.h"

namespace {

using platform::Service;
using platform::headless::RecordedWeb;
using webpics::WebImageForm;

class WebPicturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::headless::Install();
    settings::SaverSettings = settings::TSaverSetting{};
    settings::SaverSettings.ImageSequence = 0;
    wakes = 0;
    status.clear();
  }
  void TearDown() override {
    webpics::FreeWebImageForm();
    settings::SaverSettings = settings::TSaverSetting{};
  }

  platform::BrowserCache& Cache() { return Service<platform::BrowserCache>::Get(); }
  // Puts a "picture" of `bytes` bytes into the cache under the address;
  // returns its cached file.
  std::string Cached(const std::string& url, std::size_t bytes) {
    Cache().Store(url, "image/jpeg", std::string(bytes, 'x'));
    return Cache().FindCachedFile(url);
  }
  std::vector<std::string>& List() { return settings::SaverSettings.PictureList; }
  platform::headless::RecordedWebView& View() { return *RecordedWeb().views.at(0); }
  void Advance(std::uint32_t ms) { platform::headless::HeadlessEventLoop::Current().AdvanceTime(ms); }
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) Advance(webpics::TWebImageForm::kTickMs);
  }
  // The page in the view finishes loading with these pictures.
  void Complete(const std::string& url, std::vector<std::string> images) {
    View().hasDocument = true;
    View().imageUrls = std::move(images);
    View().events.navigateComplete(url);
    View().events.documentComplete(url, 800, 600);
  }
  std::vector<std::string> RegistryValues(const std::string& page) {
    auto key = Service<platform::Registry>::Get().OpenKey(platform::RegistryRoot::CurrentUser,
                                                          std::string(webpics::kHttpImagesKey) + page, false);
    if (!key) return {};
    auto names = key->ValueNames();
    std::sort(names.begin(), names.end());
    return names;
  }
  void Prepare(bool preview = false) {
    webpics::HarvestRunner runner;
    runner.id = this;
    runner.previewMode = preview;
    runner.wake = [this] { ++wakes; };
    runner.showStatus = [this](const std::string& caption) { status.push_back(caption); };
    webpics::PrepareWebPictures(runner);
  }
  int wakes = 0;
  std::vector<std::string> status;
};

const std::string kPage = "http://127.0.0.1:8000/page.htm";

TEST_F(WebPicturesTest, SizeRuleTakesOnlyPicturesLargerThanTheMinimum) {
  struct Case {
    const char* url;
    std::size_t bytes;
    int minKb;
    bool taken;
  } cases[] = {
      {"http://h/19k.jpg", 19 * 1024, 20, false},
      {"http://h/20k.jpg", 20 * 1024, 20, false},
      {"http://h/20k1.jpg", 20 * 1024 + 1, 20, true},
      {"http://h/300k.jpg", 300 * 1024, 20, true},
      {"http://h/tiny.gif", 1, 0, true},
      {"http://h/5k.png", 5 * 1024 + 1, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    SetUp();
    settings::SaverSettings.WebImageMinSize = c.minKb;
    std::string file = Cached(c.url, c.bytes);
    ASSERT_FALSE(file.empty());
    List() = {kPage};
    Prepare();
    Tick();
    Complete(kPage, {c.url});
    EXPECT_EQ(c.taken, std::count(List().begin(), List().end(), file) == 1);
    EXPECT_EQ(c.taken, RegistryValues(kPage) == std::vector<std::string>{file});
    EXPECT_EQ(c.taken ? 1 : 0, wakes);
    TearDown();
  }
}

TEST_F(WebPicturesTest, PageHarvestSkipsUncachedResAndDuplicatePictures) {
  std::string big = Cached("http://h/big.jpg", 30 * 1024);
  std::string res = Cached("res://ieframe.dll/big.gif", 30 * 1024);
  std::string resInside = Cached("http://h/x?u=res://a.png", 30 * 1024);
  List() = {"(File) /pics/local.jpg", kPage};
  Prepare();
  EXPECT_EQ(List(), std::vector<std::string>{"(File) /pics/local.jpg"});
  EXPECT_EQ(status, std::vector<std::string>{"Downloading images...."});
  Tick();
  ASSERT_EQ(View().Navigations(), std::vector<std::string>{kPage});
  Complete(kPage, {"http://h/big.jpg", "http://h/missing.jpg", "res://ieframe.dll/big.gif", "http://h/big.jpg",
                   "http://h/x?u=res://a.png"});
  EXPECT_EQ(List(), (std::vector<std::string>{"(File) /pics/local.jpg", big}));
  EXPECT_EQ(RegistryValues(kPage), std::vector<std::string>{big});
  // The same document completing again adds nothing twice.
  View().events.documentComplete(kPage, 800, 600);
  EXPECT_EQ(List().size(), 2u);
  EXPECT_EQ(wakes, 1);
}

TEST_F(WebPicturesTest, CachedPictureAddressIsUsedAtOnceWithoutAnyWindow) {
  std::string file = Cached("http://h/photo.JPG", 25 * 1024);
  List() = {"a.jpg", "http://h/photo.JPG", "b.jpg"};
  Prepare();
  EXPECT_EQ(List(), (std::vector<std::string>{"a.jpg", file, "b.jpg"}));
  EXPECT_TRUE(RecordedWeb().views.empty());
  EXPECT_EQ(WebImageForm(), nullptr);
  EXPECT_TRUE(status.empty());
}

TEST_F(WebPicturesTest, PictureAddressNotCachedIsLoadedAndTakenWithoutRegistryValue) {
  const std::string url = "http://h/later.png";
  List() = {url};
  Prepare();
  EXPECT_TRUE(List().empty());
  Tick();
  ASSERT_EQ(View().Navigations(), std::vector<std::string>{url});
  std::string file = Cached(url, 21 * 1024);
  Complete(url, {});
  EXPECT_EQ(List(), std::vector<std::string>{file});
  EXPECT_TRUE(RegistryValues(url).empty());
}

TEST_F(WebPicturesTest, PreviewDropsWebEntriesUnlessTheirPictureIsCached) {
  std::string file = Cached("http://h/cached.gif", 25 * 1024);
  List() = {"http://h/page.htm", "one.bmp", "http://h/cached.gif", "http://h/uncached.gif"};
  Prepare(/*preview=*/true);
  EXPECT_EQ(List(), (std::vector<std::string>{"one.bmp", file}));
  EXPECT_TRUE(RecordedWeb().views.empty());
  EXPECT_EQ(WebImageForm(), nullptr);
  EXPECT_TRUE(status.empty());
}

TEST_F(WebPicturesTest, KnownPicturesFromTheRegistryJoinAtTheStart) {
  std::string kept = Cached("http://h/kept.jpg", 40 * 1024);
  std::string small = Cached("http://h/small.jpg", 2 * 1024);
  std::string already = Cached("http://h/already.jpg", 40 * 1024);
  const std::string other = "http://h/other.htm";
  auto key = Service<platform::Registry>::Get().OpenKey(platform::RegistryRoot::CurrentUser,
                                                        std::string(webpics::kHttpImagesKey) + kPage, true);
  for (const std::string& name : {kept, small, already, std::string("/gone/from/cache.jpg")}) key->WriteInteger(name, 1);
  auto key2 = Service<platform::Registry>::Get().OpenKey(platform::RegistryRoot::CurrentUser,
                                                         std::string(webpics::kHttpImagesKey) + other, true);
  key2->WriteInteger(kept, 1);
  List() = {kPage, already, other};
  Prepare();
  // Found pictures follow the list, each once; the page's own key is not created
  // for a page never harvested.
  EXPECT_EQ(List(), (std::vector<std::string>{already, kept}));
  // Files that left the cache stay in the registry.
  EXPECT_EQ(RegistryValues(kPage).size(), 4u);
  EXPECT_EQ(WebImageForm()->HarvestQueue, (std::vector<std::string>{kPage, other}));
  EXPECT_TRUE(RegistryValues("http://h/never.htm").empty());
}

TEST_F(WebPicturesTest, PagesLoadInListOrderOrInRandomOrder) {
  const std::vector<std::string> pages = {"http://a/1.htm", "http://a/2.htm", "http://a/3.htm", "http://a/4.htm",
                                          "http://a/5.htm"};
  // In order.
  List() = pages;
  Prepare();
  EXPECT_EQ(WebImageForm()->HarvestQueue, pages);
  TearDown();
  SetUp();
  // Random: the generator's draws, each below the count of pages left.
  settings::SaverSettings.ImageSequence = 1;
  util::SharedRandom::Seed(12345);
  std::vector<std::string> left = pages, expected;
  while (!left.empty()) {
    int a = util::SharedRandom::Next(int(left.size()));
    expected.push_back(left[a]);
    left.erase(left.begin() + a);
  }
  ASSERT_NE(expected, pages) << "pick another seed";
  util::SharedRandom::Seed(12345);
  List() = pages;
  Prepare();
  EXPECT_EQ(WebImageForm()->HarvestQueue, expected);
}

TEST_F(WebPicturesTest, PageListedTwiceLoadsTwiceAndGivesItsPicturesOnce) {
  std::string file = Cached("http://h/big.jpg", 30 * 1024);
  List() = {kPage, kPage};
  Prepare();
  Tick();
  Complete(kPage, {"http://h/big.jpg"});
  // The first completed address is this page: the next tick moves on.
  EXPECT_EQ(WebImageForm()->PageState, 2);
  Tick();
  Complete(kPage, {"http://h/big.jpg"});
  EXPECT_EQ(View().Navigations(), (std::vector<std::string>{kPage, kPage}));
  EXPECT_EQ(List(), std::vector<std::string>{file});
}

TEST_F(WebPicturesTest, OnlyTheFirstCompletedAddressMovesOnEarlyOthersWaitForTheRelease) {
  List() = {"http://a/1.htm", "http://a/2.htm", "http://a/3.htm"};
  Prepare();
  Tick();
  Complete("http://a/1.htm", {});
  Tick();
  ASSERT_EQ(View().Navigations().size(), 2u);
  // The second page completes but is not the first completed address: it
  // stays "loading" and the third page waits for the 20-second release.
  Complete("http://a/2.htm", {});
  EXPECT_EQ(WebImageForm()->PageState, 1);
  Tick(197);
  EXPECT_EQ(View().Navigations().size(), 2u);
  Tick(5);
  EXPECT_EQ(View().Navigations(), (std::vector<std::string>{"http://a/1.htm", "http://a/2.htm", "http://a/3.htm"}));
}

TEST_F(WebPicturesTest, PageThatNeverCompletesIsReleasedAfterTwentySeconds) {
  List() = {"http://a/stuck.htm", "http://a/next.htm"};
  Prepare();
  Tick();  // tick 1 loads the stuck page
  ASSERT_EQ(View().Navigations().size(), 1u);
  // Ticks 2..200 wait; tick 201 passes the limit and frees the queue.
  Tick(199);
  EXPECT_EQ(View().Navigations().size(), 1u);
  Tick();
  EXPECT_EQ(View().Navigations().back(), "http://a/next.htm");
  EXPECT_EQ(WebImageForm()->TimerTag, 0);
  // An empty queue counts no ticks.
  Tick(50);
  EXPECT_EQ(WebImageForm()->TimerTag, 0);
}

TEST_F(WebPicturesTest, PictureAddedByScriptIsTakenOnALaterDownloadComplete) {
  std::string first = Cached("http://h/first.jpg", 30 * 1024);
  List() = {kPage};
  Prepare();
  Tick();
  Complete(kPage, {"http://h/first.jpg"});
  // A download in the same instant as the completion harvests nothing new.
  std::string late = Cached("http://h/late.jpg", 30 * 1024);
  View().imageUrls.push_back("http://h/late.jpg");
  View().events.downloadComplete();
  EXPECT_EQ(List(), std::vector<std::string>{first});
  Advance(5);
  View().events.downloadComplete();
  EXPECT_EQ(List(), (std::vector<std::string>{first, late}));
  EXPECT_EQ(RegistryValues(kPage), (std::vector<std::string>{first, late}));
  // After a new navigation no download harvests until its document completes.
  WebImageForm()->DocCompleteTime = -1;
  Cached("http://h/third.jpg", 30 * 1024);
  View().imageUrls.push_back("http://h/third.jpg");
  Advance(5);
  View().events.downloadComplete();
  EXPECT_EQ(List().size(), 2u);
}

// A registry that counts the changes of its store (each is one read,
// rewrite and sync of the file where the store is a file).
struct CountingRegistry : platform::MemoryRegistry {
  int* changes;
  explicit CountingRegistry(int* c) : changes(c) {}
  void Mutate(const std::function<void()>& change) override {
    ++*changes;
    change();
  }
};

TEST_F(WebPicturesTest, OneHarvestIsOneStoreChangeAndAHarvestAgainChangesNothing) {
  int changes = 0;
  Service<platform::Registry>::Install(std::make_unique<CountingRegistry>(&changes));
  std::vector<std::string> urls, files;
  for (int i = 0; i < 40; ++i) {
    urls.push_back("http://h/p" + std::to_string(i) + ".jpg");
    files.push_back(Cached(urls.back(), 30 * 1024));
  }
  List() = {kPage};
  Prepare();
  Tick();
  changes = 0;
  Complete(kPage, urls);
  EXPECT_EQ(List().size(), 40u);
  // The page's key made, then its forty values in one change.
  EXPECT_EQ(changes, 2);
  std::sort(files.begin(), files.end());
  EXPECT_EQ(RegistryValues(kPage), files);
  // The page's scripts keep loading: every download harvests again, and
  // the store holds all of them already.
  for (int i = 0; i < 10; ++i) {
    Advance(5);
    View().events.downloadComplete();
  }
  EXPECT_EQ(changes, 2);
  // One new picture: one more change, for it alone.
  urls.push_back("http://h/new.jpg");
  Cached(urls.back(), 30 * 1024);
  View().imageUrls = urls;
  Advance(5);
  View().events.downloadComplete();
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(RegistryValues(kPage).size(), 41u);
}

TEST_F(WebPicturesTest, PicturesTheBrowserLoadsGoToTheCache) {
  List() = {kPage};
  Prepare();
  Tick();
  View().events.resourceLoaded("http://h/seen.png", "image/png", std::string(100, 'p'));
  View().events.resourceLoaded("http://h/style.css", "text/css", "body{}");
  std::string file = Cache().FindCachedFile("http://h/seen.png");
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(util::FileSizeOf(file), 100);
  EXPECT_EQ(Cache().FindCachedFile("http://h/style.css"), "");
}

TEST_F(WebPicturesTest, HarvesterIsHiddenUnlessShiftOrEscapeIsHeld) {
  for (int key : {0, platform::vk::Shift, platform::vk::Escape}) {
    SCOPED_TRACE(key);
    SetUp();
    if (key) platform::headless::TestWindows().SetKeyDown(key, true);
    List() = {kPage};
    Prepare();
    // The window of ours at the top-left corner, with the browser inside it
    // at its design place whatever the window's size.
    const auto* window = platform::headless::TestWindows().Find(WebImageForm()->Handle());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->bounds, (key ? gfx::Rect{0, 0, 697, 882} : gfx::Rect{0, 0, 1, 1}));
    EXPECT_EQ(window->alpha, key ? 255 : 0);
    EXPECT_TRUE(window->visible);
    EXPECT_TRUE(window->options.borderless);
    EXPECT_FALSE(window->options.takesFocus);
    EXPECT_EQ(window->topmost, key != 0);
    const auto& o = View().options;
    EXPECT_EQ(o.parent, WebImageForm()->Handle());
    EXPECT_EQ(o.bounds, (gfx::Rect{3, 8, 3 + 682, 8 + 589}));
    EXPECT_TRUE(o.visible);
    Tick();
    Complete(kPage, {});
    EXPECT_EQ(WebImageForm()->Log.size(), key ? 1u : 0u);
    if (key) {
      EXPECT_NE(WebImageForm()->Log[0].find(" doc complete: " + kPage), std::string::npos);
      platform::headless::TestWindows().SetKeyDown(key, false);
    }
    TearDown();
    EXPECT_TRUE(View().freed);
    EXPECT_TRUE(window->destroyed);
  }
}

// The log box as the window draws it: the share of its text area that is
// ink (not white).
double InkShare(const gfx::Bitmap& frame, const gfx::Rect& area) {
  int ink = 0;
  for (int y = area.Top; y < area.Bottom; ++y)
    for (int x = area.Left; x < area.Right; ++x) ink += frame.Pixel(x, y) != gfx::RGB(255, 255, 255);
  return area.IsEmpty() ? 0 : double(ink) / (area.Width() * area.Height());
}

TEST_F(WebPicturesTest, LogLinesAreDrawnInTheLogBoxNewestLastAndOnlyThere) {
  using Form = webpics::TWebImageForm;
  auto& windows = platform::headless::TestWindows();
  windows.SetKeyDown(platform::vk::Shift, true);
  List() = {kPage};
  Prepare();
  const platform::WindowId id = WebImageForm()->Handle();
  auto frame = [&] {
    windows.InvalidateAll(id);
    windows.Update(id);
    return *windows.Find(id)->lastFrame;
  };
  const gfx::Rect text = WebImageForm()->LogTextArea();
  // The box reaches below the client area: its text stays in the part shown.
  EXPECT_EQ(text.Bottom, 882 - 2);
  EXPECT_GT(text.Height(), 200);

  const gfx::Bitmap empty = frame();
  ASSERT_EQ(empty.Width(), 697);
  ASSERT_EQ(empty.Height(), 882);
  EXPECT_EQ(InkShare(empty, text), 0.0);
  EXPECT_EQ(empty.Pixel(Form::kMemoBounds.Left, Form::kMemoBounds.Top), Form::kMemoBorderColor);
  EXPECT_EQ(empty.Pixel(1, 1), Form::kFaceColor);

  // A line asks for the box to be drawn again, and shows in it.
  Tick();
  windows.Find(id)->invalid.clear();
  Complete(kPage, {});
  ASSERT_EQ(windows.Find(id)->invalid.size(), 1u);
  EXPECT_EQ(windows.Find(id)->invalid[0], Form::kMemoBounds.Intersect({0, 0, 697, 882}));
  const gfx::Bitmap one = frame();
  EXPECT_GT(InkShare(one, text), 0.0);
  const gfx::Rect firstRows{text.Left, text.Top, text.Right, text.Top + 14};
  EXPECT_GT(InkShare(one, firstRows), 0.0);

  // Many lines: the box scrolls to its end, every new line moves the text,
  // the newest one stands at the bottom of the part that shows; nothing is
  // drawn outside the box.
  gfx::Bitmap before = one;
  for (int i = 0; i < 60; ++i) {
    View().events.documentComplete(kPage + "?n=" + std::to_string(i * 7919), 800, 600);
    if (i < 40) continue;
    const gfx::Bitmap after = frame();
    EXPECT_FALSE(after.SamePixels(before)) << "line " << i;
    before = after;
  }
  const gfx::Bitmap full = frame();
  const gfx::Rect lastRows{text.Left, text.Bottom - 30, text.Right, text.Bottom};
  EXPECT_GT(InkShare(full, lastRows), 0.0);
  for (int y = 0; y < full.Height(); ++y)
    for (int x = 0; x < full.Width(); ++x) {
      const bool inBox = y >= Form::kMemoBounds.Top && x >= Form::kMemoBounds.Left && x < Form::kMemoBounds.Right;
      if (!inBox) {
        ASSERT_EQ(full.Pixel(x, y), Form::kFaceColor) << x << "," << y;
      }
    }
  windows.SetKeyDown(platform::vk::Shift, false);
}

TEST_F(WebPicturesTest, HiddenHarvesterDrawsOneTransparentPixelAndWorksWithoutEngine) {
  RecordedWeb().refuse = true;
  List() = {kPage};
  Prepare();
  auto& windows = platform::headless::TestWindows();
  const platform::WindowId id = WebImageForm()->Handle();
  ASSERT_NE(id, 0u);
  windows.InvalidateAll(id);
  windows.Update(id);
  const auto* window = windows.Find(id);
  ASSERT_TRUE(window->lastFrame.has_value());
  EXPECT_EQ(window->lastFrame->Width(), 1);
  EXPECT_EQ(window->lastFrame->Height(), 1);
  EXPECT_EQ(window->alpha, 0);
  EXPECT_TRUE(WebImageForm()->LogTextArea().IsEmpty());
  // Held Shift at a later harvest: the log window shows without a browser.
  windows.SetKeyDown(platform::vk::Shift, true);
  webpics::QueueHarvestPage(kPage);
  windows.SetKeyDown(platform::vk::Shift, false);
  EXPECT_EQ(window->bounds, (gfx::Rect{0, 0, 697, 882}));
  EXPECT_EQ(window->alpha, 255);
  windows.InvalidateAll(id);
  windows.Update(id);
  EXPECT_GT(InkShare(*window->lastFrame, WebImageForm()->LogTextArea()), 0.0);  // "unavailable"
}

TEST_F(WebPicturesTest, SilentModeSwitchesPluginsAndDialogsOffAndPopupsStayRefused) {
  for (bool silent : {true, false}) {
    SCOPED_TRACE(silent);
    SetUp();
    settings::SaverSettings.WebImageSilentMode = silent;
    List() = {kPage};
    Prepare();
    EXPECT_EQ(View().options.silent, silent);
    EXPECT_EQ(View().options.plugins, !silent);
    EXPECT_FALSE(View().options.popups);
    TearDown();
  }
}

TEST_F(WebPicturesTest, OnlyWebAddressesAreLoadedAndWithoutEngineNothingIsLoaded) {
  List() = {"file:///etc/passwd.htm", "ftp://h/p.htm"};
  Prepare();
  Tick();
  EXPECT_TRUE(View().Navigations().empty());
  EXPECT_EQ(View().calls.back(), "Refused file:///etc/passwd.htm");
  TearDown();
  SetUp();
  RecordedWeb().refuse = true;
  List() = {kPage};
  Prepare();
  ASSERT_NE(WebImageForm(), nullptr);
  EXPECT_EQ(WebImageForm()->Web(), nullptr);
  Tick(3);  // the queue moves on with nothing to load
  EXPECT_TRUE(WebImageForm()->HarvestQueue.empty());
  EXPECT_NE(WebImageForm()->Log.at(0).find("unavailable"), std::string::npos);
}

TEST_F(WebPicturesTest, QueueEmptiedOnCloseAndForgottenRunnerIsNotWoken) {
  Cached("http://h/big.jpg", 30 * 1024);
  List() = {kPage, "http://a/2.htm"};
  Prepare();
  webpics::ClearHarvestQueue();
  EXPECT_TRUE(WebImageForm()->HarvestQueue.empty());
  Tick(3);
  EXPECT_TRUE(View().Navigations().empty());
  webpics::QueueHarvestPage(kPage);
  Tick();
  webpics::ForgetRunner(this);
  Complete(kPage, {"http://h/big.jpg"});
  EXPECT_EQ(List().size(), 1u);
  EXPECT_EQ(wakes, 0);
}

}  // namespace
