// The slideshow runner: pace, sequence, splash, per-picture sections,
// history, scrambled pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <atomic>
#include <set>
#include <thread>

#include "ShowTestSupport.h"
#include "platform/PictureDecoder.h"
#include "platform/Service.h"
#include "settings/SaverSettings.h"
#include "show/PicturePrefetch.h"
#include "show/RunDovrascreen.h"
#include "show/ShowForm.h"

namespace {

class RunnerTest : public showtest::ShowFixture {
 protected:
  void TearDown() override {
    runner.reset();
    host.reset();
    ShowFixture::TearDown();
  }
  void Start(bool preview = false) {
    platform::WindowOptions o;
    o.bounds = {0, 0, 160, 120};
    host = std::make_unique<show::TShowForm>(o);
    host->Show();
    runner = std::make_unique<show::TRunDovrascreen>(*host, preview);
  }
  std::string Current() { return show::FileNameOf(runner->CurrentPath); }
  // Runs the show until the picture changes; returns the time that took.
  std::uint32_t NextChange() {
    const std::size_t shown = runner->History.size();
    const std::uint64_t t0 = Loop().Now();
    EXPECT_TRUE(RunUntil([&] { return runner->History.size() > shown; }, 120000));
    return std::uint32_t(Loop().Now() - t0);
  }
  void Settle() { ASSERT_TRUE(RunUntil([&] { return !runner->Display->Busy(); })); }

  std::unique_ptr<show::TShowForm> host;
  std::unique_ptr<show::TRunDovrascreen> runner;
};

TEST_F(RunnerTest, SpeedSettingGivesStepAndDelay) {
  struct Case {
    int speed, step, delay;
  };
  for (Case c : {Case{1, 15, 1}, Case{2, 8, 20}, Case{3, 4, 30}, Case{4, 2, 30}, Case{5, 1, 30}, Case{9, 4, 30},
                 Case{0, 4, 30}}) {
    settings::SaverSettings.EffectSpeed2 = c.speed;
    Start();
    EXPECT_EQ(runner->Display->Step(), c.step) << c.speed;
    EXPECT_EQ(runner->Display->Delay(), c.delay) << c.speed;
    runner.reset();
  }
}

TEST_F(RunnerTest, FirstPictureAtTheFirstTickThenIntervalFromTheEndOfEachTransition) {
  settings::SaverSettings.ImageSequence = 0;
  settings::SaverSettings.ImageInterval = 3;
  settings::SaverSettings.EffectSpeed2 = 3;  // 25 steps of 30 ms
  UsePictures({"A.bmp", "B.bmp", "C.bmp"});
  Start();
  Advance(show::kFirstTickMs - 1);
  EXPECT_TRUE(runner->CurrentPath.empty());
  Advance(1);
  EXPECT_EQ(Current(), "A.bmp");
  ASSERT_TRUE(runner->Display->Busy());
  const std::uint64_t started = Loop().Now();
  Settle();
  const std::uint64_t took = Loop().Now() - started;
  EXPECT_GE(took, 24u * 30u);
  EXPECT_LE(took, 26u * 30u);
  EXPECT_EQ(runner->Display->Progress(), 100);
  // 3 s after the end of the transition the next picture comes.
  const std::uint64_t done = Loop().Now();
  ASSERT_TRUE(RunUntil([&] { return Current() == "B.bmp"; }));
  EXPECT_NEAR(double(Loop().Now() - done), 3000.0, 20.0);
  ASSERT_TRUE(RunUntil([&] { return Current() == "C.bmp"; }));
  ASSERT_TRUE(RunUntil([&] { return Current() == "A.bmp"; }));  // and round again
}

TEST_F(RunnerTest, EffectSetsPerPicture) {
  settings::SaverSettings.ImageSequence = 0;
  UsePictures({"x[1].bmp", "plain.bmp", "none.bmp", "odd.bmp"});
  DataFile(
      "[effects]\n"
      "x1.bmp=59,58,\n"  // brackets dropped from the key
      "none.bmp=\n"      // present but empty: no transition
      "odd.bmp=0,173,175,\n");
  settings::SaverSettings.UseEffects.reset();
  settings::SaverSettings.UseEffects.set(7);
  Start();
  std::set<int> stylesX;
  for (int round = 0; round < 12; ++round) {
    for (int i = 0; i < 4; ++i) {
      runner->ShowNext();
      runner->StartNext();
      const std::string name = Current();
      const int style = runner->Display->Style();
      if (name == "x[1].bmp") stylesX.insert(style);
      if (name == "plain.bmp") {
        EXPECT_EQ(style, 7);
      }
      // A set without any style in 1..172 brings the picture at once.
      if (name == "none.bmp" || name == "odd.bmp") {
        EXPECT_EQ(style, 0) << name;
      }
      Settle();
    }
  }
  EXPECT_EQ(stylesX, (std::set<int>{58, 59}));
}

TEST_F(RunnerTest, IntervalPerPictureHoldsOnlyThatPicture) {
  settings::SaverSettings.ImageSequence = 0;
  settings::SaverSettings.ImageInterval = 3;
  settings::SaverSettings.EffectSpeed2 = 1;  // 7 steps of 1 ms
  UsePictures({"a[1].bmp", "b.bmp", "c.bmp"});
  DataFile("[intervals]\na1.bmp=10\nc.bmp=abc\n");
  Start();
  Advance(show::kFirstTickMs);
  ASSERT_EQ(Current(), "a[1].bmp");
  std::uint32_t aStays = NextChange();  // a -> b: a stays 10 s after its transition
  ASSERT_EQ(Current(), "b.bmp");
  std::uint32_t bStays = NextChange();  // b -> c: the show's interval again
  ASSERT_EQ(Current(), "c.bmp");
  std::uint32_t cStays = NextChange();  // c's value is no number: the show's interval
  EXPECT_NEAR(aStays, 10000.0, 50.0);
  EXPECT_NEAR(bStays, 3000.0, 50.0);
  EXPECT_NEAR(cStays, 3000.0, 50.0);
}

// A folder's pictures join the list in front of the folder's entry while the
// show runs, and the entry leaves once they are all found: the pass goes on
// with the picture after the one on display, neither repeating nor skipping.
TEST_F(RunnerTest, EntriesJoiningOrLeavingTheListKeepThePass) {
  settings::SaverSettings.ImageSequence = 0;
  settings::SaverSettings.ImageInterval = 1;
  settings::SaverSettings.EffectSpeed2 = 1;
  UsePictures({"A.bmp", "B.bmp", "C.bmp", "D.bmp", "X.bmp", "Y.bmp"});
  auto& list = settings::SaverSettings.PictureList;
  const std::string x = list[4], y = list[5];
  list.resize(4);
  Start();
  Advance(100);
  ASSERT_EQ(Current(), "A.bmp");
  auto next = [&] {
    NextChange();
    return Current();
  };
  EXPECT_EQ(next(), "B.bmp");
  list.insert(list.begin(), {x, y});  // before the position: [X Y A B C D]
  EXPECT_EQ(next(), "C.bmp");
  list.erase(list.begin());  // before the position again: [Y A B C D]
  EXPECT_EQ(next(), "D.bmp");
  EXPECT_EQ(next(), "Y.bmp");
  EXPECT_EQ(next(), "A.bmp");
  list.erase(list.begin() + 1);  // the entry on display leaves: [Y B C D]
  EXPECT_EQ(next(), "B.bmp");
  EXPECT_EQ(next(), "C.bmp");
}

TEST_F(RunnerTest, IntervalValuesAreReadAsIntegersAndNeverWrap) {
  struct Case {
    const char* value;
    std::uint32_t ms;
  };
  const Case cases[] = {
      {"10", 10000},          {"$A", 10000},  {"0xA", 10000}, {" 7 ", 7000}, {"abc", 3000}, {"-5", 0},
      {"4294968", 0x7FFFFFFF},  // seconds x 1000 beyond 32 bits: the longest interval, not 704 ms
      {"2147483", 2147483000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    SetUp();
    settings::SaverSettings.ImageInterval = 3;
    UsePictures({"a.bmp"});
    DataFile(std::string("[intervals]\na.bmp=") + c.value + "\n");
    Start();
    Advance(100);
    ASSERT_EQ(Current(), "a.bmp");
    EXPECT_EQ(runner->PictureTimer.Interval(), c.ms);
    TearDown();
  }
}

TEST_F(RunnerTest, CaptionsComeFromTheSectionOrTheFileName) {
  auto& s = settings::SaverSettings;
  s.CaptionPosition = 1;
  s.ImageSequence = 0;
  UsePictures({"x[1].bmp", "Sunset.bmp"});
  DataFile("[captions]\nx[1].bmp=Brackets kept\n");
  Start();
  runner->ShowNext();
  EXPECT_EQ(runner->Display->CaptionText, "Brackets kept");
  runner->ShowNext();
  EXPECT_EQ(runner->Display->CaptionText, "Sunset");
  s.ForceHideCaption = true;
  runner->ShowNext();
  EXPECT_EQ(runner->Display->CaptionText, "");
}

// Pan and zoom: the transition brings the picture in at its first framing,
// the picture then moves over its interval (held while paused) and stands
// still at the end; without PanZoom nothing is drawn between transitions.
TEST_F(RunnerTest, PanZoomMovesThePictureOverItsIntervalAndPauseHoldsIt) {
  auto& s = settings::SaverSettings;
  s.ImageSequence = 0;
  s.ImageInterval = 4;
  s.PanZoomAmount = 40;
  s.UseEffects = settings::ParseEffectSet("0,");
  // A picture with detail everywhere, so that every move shows.
  gfx::Bitmap pattern(160, 120);
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x) pattern.SetPixel(x, y, gfx::RGB((x * 5) & 255, (y * 7) & 255, (x ^ y) & 255));
  const std::string file = PicturePath("pattern.bmp");
  {
    std::ofstream out(file, std::ios::binary);
    const int stride = (160 * 3 + 3) & ~3;
    std::vector<std::uint8_t> b(54 + std::size_t(stride) * 120, 0);
    auto put32 = [&](int at, std::uint32_t v) {
      for (int i = 0; i < 4; ++i) b[std::size_t(at + i)] = std::uint8_t(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M', put32(2, std::uint32_t(b.size())), put32(10, 54), put32(14, 40), put32(18, 160);
    put32(22, 120), b[26] = 1, b[28] = 24;
    for (int y = 0; y < 120; ++y) std::memcpy(&b[54 + std::size_t(stride) * (119 - y)], pattern.Row(y), 160 * 3);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  s.PictureList = {Entry("pattern.bmp")};

  for (bool on : {false, true}) {
    SCOPED_TRACE(on ? "PanZoom on" : "PanZoom off");
    s.PanZoom = on;
    Start();
    ASSERT_TRUE(RunUntil([&] { return !runner->History.empty() && !runner->Display->Busy(); }));
    Advance(20);
    const gfx::Bitmap first = runner->Display->Screen();
    Advance(1000);
    const gfx::Bitmap later = runner->Display->Screen();
    if (!on) {
      EXPECT_TRUE(later.SamePixels(first));
      EXPECT_TRUE(later.SamePixels(pattern));
      runner.reset();
      host.reset();
      continue;
    }
    EXPECT_FALSE(later.SamePixels(first));
    // The photo itself moves (its layers were made with the composition).
    ASSERT_TRUE(runner->Display->MotionLayers);
    EXPECT_EQ(runner->Display->MotionLayers->Photo.Width(), 160);
    // Paused: the motion holds.
    runner->Display->SetManual(true);
    Advance(50);
    const gfx::Bitmap held = runner->Display->Screen();
    Advance(1000);
    EXPECT_TRUE(runner->Display->Screen().SamePixels(held));
    runner->Display->SetManual(false);
    Advance(100);
    EXPECT_FALSE(runner->Display->Screen().SamePixels(held));
  }
}

TEST_F(RunnerTest, CaptionFormatBuildsOnTheCaptionAndTheFileName) {
  auto& s = settings::SaverSettings;
  s.CaptionPosition = 1;
  s.ImageSequence = 0;
  s.CaptionFormat = "[%caption%] %name%";
  UsePictures({"x[1].bmp", "Sunset.bmp"});
  DataFile("[captions]\nx[1].bmp=Brackets kept\n");
  Start();
  runner->ShowNext();
  EXPECT_EQ(runner->Display->CaptionText, "[Brackets kept] x[1]");
  runner->ShowNext();
  EXPECT_EQ(runner->Display->CaptionText, "[Sunset] Sunset");
  // Hidden captions stay hidden whatever the format says.
  s.ForceHideCaption = true;
  runner->ShowNext();
  EXPECT_EQ(runner->Display->CaptionText, "");
  s.CaptionFormat.clear();
}

TEST_F(RunnerTest, ShuffleNeverRepeatsWithTwoAndRepeatsWithOne) {
  settings::SaverSettings.ImageSequence = 1;
  UsePictures({"A.bmp", "B.bmp"});
  Start();
  std::string last;
  for (int i = 0; i < 40; ++i) {
    runner->ShowNext();
    EXPECT_NE(Current(), last);
    last = Current();
  }
  UsePictures({"only.bmp"});
  for (int i = 0; i < 5; ++i) {
    runner->ShowNext();
    EXPECT_EQ(Current(), "only.bmp");
  }
}

TEST_F(RunnerTest, EntriesThatDoNotResolveAreSkipped) {
  settings::SaverSettings.ImageSequence = 0;
  UsePictures({"A.bmp", "B.bmp"});
  auto& list = settings::SaverSettings.PictureList;
  list.insert(list.begin() + 1, "(File) " + PicturePath("missing.bmp"));
  Start();
  runner->ShowNext();
  EXPECT_EQ(Current(), "A.bmp");
  runner->ShowNext();
  EXPECT_EQ(Current(), "B.bmp");
  // Nothing resolves: nothing new is loaded and nothing is added to the history.
  list = {"(File) " + PicturePath("gone1.bmp"), "(File) " + PicturePath("gone2.bmp")};
  const std::size_t shown = runner->History.size();
  runner->ShowNext();
  EXPECT_EQ(runner->History.size(), shown);
}

TEST_F(RunnerTest, SplashComesFirstWithoutTransitionAndStaysOneInterval) {
  auto& s = settings::SaverSettings;
  s.ImageSequence = 0;
  s.ImageInterval = 3;
  UsePictures({"A.bmp", "B.bmp"});
  showtest::WriteBmp(PicturePath("splash.bmp"), 8, 6, gfx::RGB(255, 0, 255));
  s.ShowSplash = true;
  s.SplashImage = "(File) " + PicturePath("splash.bmp");
  Start();
  Advance(show::kFirstTickMs);
  EXPECT_EQ(runner->Display->Style(), 0);
  EXPECT_FALSE(runner->Display->Reverse());
  EXPECT_TRUE(runner->History.empty());  // the splash is no picture of the list
  EXPECT_EQ(runner->Display->Screen().Pixel(runner->Display->Screen().Width() / 2,
                                            runner->Display->Screen().Height() / 2),
            gfx::RGB(255, 0, 255));
  EXPECT_FALSE(runner->FirstPicture);
  ASSERT_TRUE(RunUntil([&] { return Current() == "A.bmp"; }));
  EXPECT_NEAR(double(Loop().Now()), show::kFirstTickMs + 3000.0, 40.0);
}

TEST_F(RunnerTest, AnUnreadableFirstPictureOrSplashIsFollowedByTheNextPicture) {
  struct Case {
    const char* what;
    bool splash;
  };
  for (const Case& c : {Case{"first picture", false}, Case{"splash", true}}) {
    SCOPED_TRACE(c.what);
    SetUp();
    auto& s = settings::SaverSettings;
    s.ImageSequence = 0;
    s.ImageInterval = 3;
    s.EffectSpeed2 = 1;  // 7 steps of 1 ms
    if (c.splash) {
      UsePictures({"A.bmp", "B.bmp"});
      s.ShowSplash = true;
      s.SplashImage = "(File) " + PicturePath("splash.bmp");
    } else {
      UsePictures({"bad.bmp", "B.bmp"});
    }
    std::ofstream(c.splash ? PicturePath("splash.bmp") : PicturePath("bad.bmp"), std::ios::binary) << "BM not a picture";
    Start();
    Advance(100);
    // The next readable picture comes within an interval and is on screen.
    const std::string next = c.splash ? "A.bmp" : "B.bmp";
    ASSERT_TRUE(RunUntil([&] { return Current() == next && !runner->Display->Busy(); }, 3500));
    const gfx::Bitmap& screen = runner->Display->Screen();
    EXPECT_NE(screen.Pixel(screen.Width() / 2, screen.Height() / 2), gfx::RGB(0, 0, 0));
    TearDown();
  }
}

TEST_F(RunnerTest, SplashNamedSevrinIsNeverShownAndAnEmptyListShowsNothing) {
  auto& s = settings::SaverSettings;
  s.ImageSequence = 0;
  UsePictures({"A.bmp"});
  showtest::WriteBmp(PicturePath("Sevrin.JPG"), 8, 6, gfx::RGB(255, 0, 255));
  s.ShowSplash = true;
  s.SplashImage = "(File) " + PicturePath("Sevrin.JPG");
  Start();
  Advance(100);
  EXPECT_EQ(Current(), "A.bmp");
  EXPECT_FALSE(s.ShowSplash);
  EXPECT_TRUE(s.SplashImage.empty());
  runner.reset();

  // An empty list: no picture and no splash either.
  showtest::WriteBmp(PicturePath("splash.bmp"), 8, 6, gfx::RGB(255, 0, 255));
  s.ShowSplash = true;
  s.SplashImage = "(File) " + PicturePath("splash.bmp");
  s.PictureList.clear();
  Start();
  Advance(5000);
  EXPECT_FALSE(runner->Display->Busy());
  EXPECT_TRUE(runner->Display->Screen().Empty());
}

TEST_F(RunnerTest, HistoryKeepsTheNewest1000) {
  settings::SaverSettings.ImageSequence = 0;
  UsePictures({"A.bmp", "B.bmp", "C.bmp"});
  Start();
  for (int i = 0; i < 1003; ++i) runner->ShowNext();
  ASSERT_EQ(runner->History.size(), 1000u);
  // 1003 pictures shown: A B C A ... ; the oldest three are gone.
  EXPECT_EQ(show::FileNameOf(runner->History.front()), "A.bmp");
  EXPECT_EQ(show::FileNameOf(runner->History.back()), "A.bmp");
  EXPECT_EQ(runner->HistoryPos, -1);
}

TEST_F(RunnerTest, ReverseSettingStillEndsOnTheNewPicture) {
  auto& s = settings::SaverSettings;
  s.AllowReverseTransition = true;
  s.ImageSequence = 0;
  UsePictures({"A.bmp", "B.bmp"});
  Start();
  EXPECT_FALSE(runner->Display->Reverse());
  Advance(100);
  Settle();
  const gfx::Bitmap& screen = runner->Display->Screen();
  EXPECT_EQ(screen.Pixel(screen.Width() / 2, screen.Height() / 2), gfx::RGB(20, 235, 7));  // A's colour
}

TEST_F(RunnerTest, ScrambledPicturesAreShownAndTheirTemporaryFileRemoved) {
  auto& s = settings::SaverSettings;
  s.ImageEncrypt = true;
  s.ImageSequence = 0;
  showtest::WriteBmp(PicturePath("plain.bmp"), 8, 6, gfx::RGB(1, 2, 250));
  {
    std::ifstream in(PicturePath("plain.bmp"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (char& c : bytes) c = char(~static_cast<unsigned char>(c));
    std::ofstream(PicturePath("scrambled.bmp"), std::ios::binary) << bytes;
  }
  s.PictureList = {"(File) " + PicturePath("scrambled.bmp")};
  Start();
  Advance(100);
  Settle();
  const gfx::Bitmap& screen = runner->Display->Screen();
  EXPECT_EQ(screen.Pixel(screen.Width() / 2, screen.Height() / 2), gfx::RGB(1, 2, 250));
  EXPECT_FALSE(std::filesystem::exists(s.TempImagePath + ".bmp"));
}


TEST_F(RunnerTest, NextPictureIsDecodedDuringTheIntervalAndTakenByTheNextTick) {
  settings::SaverSettings.ImageSequence = 0;
  UsePictures({"A.bmp", "B.bmp"});
  Start();
  auto& prefetch = show::PicturePrefetch::Instance();
  Advance(100);
  EXPECT_EQ(prefetch.Pending(), "");  // nothing ahead while the first transition runs
  Settle();
  EXPECT_EQ(prefetch.Pending(), PicturePath("B.bmp"));
  ASSERT_TRUE(RunUntil([&] { return Current() == "B.bmp"; }));
  EXPECT_EQ(prefetch.Pending(), "");  // taken by the load
  Settle();
  const gfx::Bitmap& screen = runner->Display->Screen();
  EXPECT_EQ(screen.Pixel(screen.Width() / 2, screen.Height() / 2), gfx::RGB(40, 215, 14));  // B's colour
  // A key that names another picture meanwhile loads that one directly.
  ASSERT_EQ(prefetch.Pending(), PicturePath("A.bmp"));
  runner->ShowNext(Entry("B.bmp"));
  runner->StartNext();
  Settle();
  EXPECT_EQ(screen.Pixel(screen.Width() / 2, screen.Height() / 2), gfx::RGB(40, 215, 14));
}

// With a long interval the next picture is prepared shortly before its tick,
// not all along the interval; a key that shows a picture meanwhile drops the
// plan (the picture after that one is planned anew).
TEST_F(RunnerTest, ALongIntervalPreparesTheNextPictureShortlyBeforeItsTick) {
  settings::SaverSettings.ImageSequence = 0;
  settings::SaverSettings.ImageInterval = 60;
  UsePictures({"A.bmp", "B.bmp", "C.bmp"});
  Start();
  auto& prefetch = show::PicturePrefetch::Instance();
  Advance(show::kFirstTickMs);
  Settle();
  const std::uint64_t done = Loop().Now();
  EXPECT_EQ(prefetch.Pending(), "");
  Advance(60000 - 5000 - 10);
  EXPECT_EQ(prefetch.Pending(), "");  // most of the interval: one picture only
  Advance(20);
  EXPECT_EQ(prefetch.Pending(), PicturePath("B.bmp"));
  ASSERT_TRUE(RunUntil([&] { return Current() == "B.bmp"; }));
  EXPECT_NEAR(double(Loop().Now() - done), 60000.0, 20.0);
  EXPECT_EQ(prefetch.Pending(), "");  // taken by the load
  Settle();
  const std::uint64_t bDone = Loop().Now();
  const gfx::Bitmap& screen = runner->Display->Screen();
  EXPECT_EQ(screen.Pixel(screen.Width() / 2, screen.Height() / 2), gfx::RGB(40, 215, 14));  // B's colour
  // Half way through B's interval a key shows A; the timer runs on, so C is
  // still prepared shortly before the tick that was due after B.
  Advance(30000);
  runner->ShowNext(Entry("A.bmp"));
  runner->StartNext();
  Settle();
  Advance(bDone + 60000 - 5000 - 10 - Loop().Now());
  EXPECT_EQ(prefetch.Pending(), "");
  Advance(20);
  EXPECT_EQ(prefetch.Pending(), PicturePath("C.bmp"));
  ASSERT_TRUE(RunUntil([&] { return Current() == "C.bmp"; }));
  EXPECT_NEAR(double(Loop().Now() - bDone), 60000.0, 20.0);
  EXPECT_EQ(prefetch.Pending(), "");
}

// The next picture is composed on the worker: the tick only takes it. When a
// value the composition uses changed meanwhile (a zoom key), the tick
// composes the picture itself, with the new value.
TEST_F(RunnerTest, NextPictureIsComposedOnTheWorkerUnlessTheControlChangedMeanwhile) {
  struct Counting : platform::PictureDecoder {
    std::shared_ptr<platform::PictureDecoder> inner;
    std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<int> onMain{0}, elsewhere{0};
    platform::DecodedPicture Decode(const std::string& path, platform::PictureFormat format,
                                    const platform::PictureDecodeOptions& options) override {
      ++(std::this_thread::get_id() == mainThread ? onMain : elsewhere);
      return inner->Decode(path, format, options);
    }
  };
  using Decoders = platform::Service<platform::PictureDecoder>;
  auto counting = std::make_unique<Counting>();
  counting->inner = std::shared_ptr<platform::PictureDecoder>(Decoders::Release());
  Counting* count = counting.get();
  Decoders::Install(std::move(counting));

  settings::SaverSettings.ImageSequence = 0;
  settings::SaverSettings.CaptionPosition = 1;
  UsePictures({"A.bmp", "B.bmp", "C.bmp"});
  Start();
  Advance(100);
  Settle();
  EXPECT_EQ(count->onMain.load(), 1);  // A: nothing was prepared for the first picture
  ASSERT_TRUE(RunUntil([&] { return Current() == "B.bmp"; }));
  EXPECT_EQ(count->onMain.load(), 1);
  EXPECT_EQ(count->elsewhere.load(), 1);  // B, on the worker
  Settle();
  EXPECT_EQ(runner->Display->CaptionText, "B");
  const int plainWidth = runner->Display->ComposedRect.Width();
  EXPECT_EQ(plainWidth, 8);

  ASSERT_EQ(show::PicturePrefetch::Instance().Pending(), PicturePath("C.bmp"));
  runner->Display->ZoomSteps = 2;
  ASSERT_TRUE(RunUntil([&] { return Current() == "C.bmp"; }));
  Settle();
  EXPECT_EQ(count->onMain.load(), 2);  // composed anew for the zoom
  EXPECT_EQ(runner->Display->ComposedRect.Width(), 12);
  EXPECT_EQ(runner->Display->CaptionText, "C");
}

}  // namespace
