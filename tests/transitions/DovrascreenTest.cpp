// The display control's state machine, events, pacing and painting, on the
// headless backend with virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gfx/Bitmap.h"
#include "gfx/Geometry.h"
#include "platform/headless/HeadlessEventLoop.h"
#include "platform/headless/HeadlessPlatform.h"
#include "transitions/ClassicStyles.h"
#include "transitions/Dovrascreen.h"

using gfx::Bitmap;
using gfx::Rect;
using gfx::RGB;
using platform::headless::HeadlessEventLoop;
using transitions::TCustomDovrascreen;
using transitions::TDovrascreen;
using transitions::TDovrascreenHost;

namespace {

constexpr gfx::Color kOld = RGB(0, 0, 200);
constexpr gfx::Color kNew = RGB(250, 10, 10);
constexpr gfx::Color kOther = RGB(20, 220, 30);
constexpr int kRevealFromLeft = 5;  // DestRect = SourceRect = (0, 0, X, H)

// The window a control is painted on: records what the control asks for
// and paints the control when asked to update.
struct FakeHost : TDovrascreenHost {
  std::vector<Rect> invalidated;
  int updates = 0;
  TCustomDovrascreen* control = nullptr;
  void InvalidateRect(const Rect& r) override { invalidated.push_back(r); }
  void UpdateNow() override {
    ++updates;
    if (control) control->HandlePaint();
  }
};

// Number of leading columns of row 0 that show `c`.
int LeadingColumns(const Bitmap& b, gfx::Color c) {
  int n = 0;
  while (n < b.Width() && b.Pixel(n, 0) == c) ++n;
  return n;
}

bool AllPixels(const Bitmap& b, gfx::Color c) {
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (b.Pixel(x, y) != c) return false;
  return true;
}

class DovrascreenTest : public testing::Test {
 protected:
  bool installed_ = (platform::headless::Install(), true);
  HeadlessEventLoop& loop = HeadlessEventLoop::Current();
  FakeHost host;
  std::vector<std::string> events;
  std::vector<int> frames;    // progress of every frame drawn
  std::vector<int> revealed;  // columns of the new picture shown by each frame
  int completed = 0;
  std::unique_ptr<TDovrascreen> control = MakeControl();

  std::unique_ptr<TDovrascreen> MakeControl() {
    auto c = std::make_unique<TDovrascreen>(&host);
    host.control = c.get();
    c->SetColor(kOld);
    c->SetStyle(kRevealFromLeft);
    c->SetStep(30);
    c->OnBeforeNewFrame = [this](TCustomDovrascreen& s, Bitmap& picture, Bitmap& screen) {
      events.push_back("before " + std::to_string(s.Progress()));
      EXPECT_EQ(&picture, s.NewBitmap());
      EXPECT_EQ(&screen, &s.Screen());
    };
    c->OnAfterNewFrame = [this](TCustomDovrascreen& s, Bitmap&, Bitmap& screen) {
      events.push_back("after " + std::to_string(s.Progress()));
      frames.push_back(s.Progress());
      revealed.push_back(LeadingColumns(screen, kNew));
    };
    c->OnProgress = [this](TCustomDovrascreen& s) { events.push_back("progress " + std::to_string(s.Progress())); };
    c->OnComplete = [this](TCustomDovrascreen&) {
      events.push_back("complete");
      ++completed;
    };
    return c;
  }

  void LoadSolid(gfx::Color color, int w = 100, int h = 50) {
    Bitmap b(w, h, color);
    control->SetPicture(&b);
  }

  void Clear() {
    events.clear();
    frames.clear();
    revealed.clear();
  }

  // Drives a threaded run until the thread has nothing left to do.
  void RunThreaded() { loop.AdvanceTime(10000); }
};

TEST_F(DovrascreenTest, NewControlAndStepLimits) {
  TDovrascreen fresh;
  EXPECT_EQ(fresh.Step(), 4);
  EXPECT_EQ(fresh.Delay(), 30);
  EXPECT_EQ(fresh.Style(), 101);
  EXPECT_EQ(fresh.BgMode(), transitions::bmTiled);
  EXPECT_TRUE(fresh.AutoSize());
  EXPECT_TRUE(fresh.Threaded());
  EXPECT_FALSE(fresh.Reverse() || fresh.Manual() || fresh.Center() || fresh.Stretch() ||
               fresh.StretchFine() || fresh.DrawTransparent || fresh.Busy());
  EXPECT_EQ(fresh.Width(), 100);
  EXPECT_EQ(fresh.Height(), 100);
  EXPECT_TRUE(fresh.Screen().Empty());

  const struct {
    unsigned set;
    int reads;
  } steps[] = {{0, 1}, {1, 1}, {30, 30}, {100, 100}, {101, 100}, {250, 100}};
  for (auto s : steps) {
    fresh.SetStep(s.set);
    EXPECT_EQ(fresh.Step(), s.reads) << "set " << s.set;
  }
  EXPECT_THROW(fresh.SetStyle(173), std::out_of_range);
  EXPECT_THROW(fresh.SetStyle(-1), std::out_of_range);
}

class DovrascreenRunTest : public DovrascreenTest, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override { control->SetThreaded(GetParam()); }
  // Threaded runs need the clock to move; local runs are done on return.
  void Start() {
    control->StartTransition();
    if (control->Threaded()) RunThreaded();
  }
};

TEST_P(DovrascreenRunTest, ForwardRunFramesEventsAndPixels) {
  LoadSolid(kNew);
  Start();
  // A new control stands at 0 already, so the first frame is 30.
  EXPECT_EQ(frames, (std::vector<int>{30, 60, 90, 100}));
  EXPECT_EQ(revealed, (std::vector<int>{30, 60, 90, 100}));
  EXPECT_EQ(events.back(), "complete");
  EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 3),
            (std::vector<std::string>{"before 30", "after 30", "progress 30"}));
  EXPECT_FALSE(control->Busy());
  EXPECT_FALSE(control->HasAnimateThread());
  EXPECT_EQ(control->OldBitmap(), nullptr);
  EXPECT_EQ(control->NewBitmap(), nullptr);
  EXPECT_TRUE(AllPixels(control->Screen(), kNew));

  // The next run starts from 100, so PrepareTransition draws frame 0.
  Clear();
  LoadSolid(kOther);
  Start();
  EXPECT_EQ(frames, (std::vector<int>{0, 30, 60, 90, 100}));
  EXPECT_EQ(completed, 2);
  EXPECT_TRUE(AllPixels(control->Screen(), kOther));
}

TEST_P(DovrascreenRunTest, ReverseRunPlaysBackwards) {
  LoadSolid(kNew);
  control->SetReverse(true);
  Start();
  EXPECT_EQ(frames, (std::vector<int>{100, 70, 40, 10, 0}));
  EXPECT_EQ(revealed, (std::vector<int>{100, 70, 40, 10, 0}));
  EXPECT_EQ(completed, 1);
  // At 0 nothing of the new picture is left: the old screen shows.
  EXPECT_TRUE(AllPixels(control->Screen(), kOld));
  // Every step back marks the whole frame as changed.
  const int wholeFrames = int(std::count(host.invalidated.begin(), host.invalidated.end(), Rect{0, 0, 100, 50}));
  EXPECT_GE(wholeFrames, 4);
}

TEST_P(DovrascreenRunTest, StyleZeroShowsTheNewPictureAtOnceInBothDirections) {
  for (bool reverse : {false, true}) {
    SCOPED_TRACE(reverse ? "reverse" : "forward");
    Clear();
    completed = 0;
    LoadSolid(reverse ? kOther : kNew);
    control->SetStyle(0);
    control->SetReverse(reverse);
    Start();
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(control->Busy());
    EXPECT_TRUE(AllPixels(control->Screen(), reverse ? kOther : kNew));
    // The one step jumps to the end value: 100 forward, 0 in reverse.
    EXPECT_EQ(control->Progress(), reverse ? 0 : 100);
  }
}

TEST_P(DovrascreenRunTest, CustomDrawReplacesStyleZeroDrawing) {
  LoadSolid(kNew);
  control->SetStyle(0);
  std::vector<int> custom;
  control->OnCustomDraw = [&](TCustomDovrascreen& s, Bitmap& picture, Bitmap& screen) {
    custom.push_back(s.Progress());
    EXPECT_EQ(&picture, s.NewBitmap());
    screen.SetPixel(0, 0, kOther);
  };
  Start();
  EXPECT_EQ(custom, (std::vector<int>{30, 60, 90, 100}));
  EXPECT_EQ(frames, (std::vector<int>{30, 60, 90, 100}));
  EXPECT_EQ(revealed[0], 0);  // at 30 only the custom pixel was drawn
}

TEST_P(DovrascreenRunTest, StartWhileBusyOrWithoutPictureDoesNothing) {
  control->StartTransition();  // no picture
  EXPECT_FALSE(control->Busy());
  EXPECT_TRUE(events.empty());

  LoadSolid(kNew);
  control->SetManual(true);
  control->StartTransition();
  ASSERT_TRUE(control->Busy());
  const Bitmap* old = control->OldBitmap();
  const auto before = events;
  LoadSolid(kOther);
  control->StartTransition();  // busy: ignored
  EXPECT_EQ(control->OldBitmap(), old);
  EXPECT_EQ(events, before);
}

TEST_P(DovrascreenRunTest, ManualBeforeStartWaitsUntilTurnedOff) {
  LoadSolid(kNew);
  control->SetProgress(50);  // not busy: ignored
  control->SetManual(true);
  control->SetReverse(true);
  control->SetManual(false);  // idle: the progress moves to the start value...
  EXPECT_EQ(control->Progress(), 100);
  control->SetReverse(false);
  control->SetManual(true);
  EXPECT_EQ(control->Progress(), 0);
  control->SetProgress(100);  // ...and a host cannot move it while idle
  EXPECT_EQ(control->Progress(), 0);

  control->SetReverse(true);
  control->StartTransition();
  loop.AdvanceTime(1000);
  EXPECT_EQ(frames, (std::vector<int>{100}));  // the start frame, then it waits
  EXPECT_TRUE(control->Busy());
  control->SetProgress(55);  // the host drives it
  EXPECT_EQ(revealed.back(), 55);
  control->SetManual(false);
  if (control->Threaded()) RunThreaded();
  EXPECT_EQ(frames, (std::vector<int>{100, 55, 25, 0}));
  EXPECT_EQ(completed, 1);
}

TEST_P(DovrascreenRunTest, ManualOffAndOnMidRunResumesWhereItStood) {
  LoadSolid(kNew);
  // Pause during the second step's wait, from a timer like a host's key.
  platform::TimerId pause = 0;
  pause = loop.SetTimer(45, [&] {
    loop.KillTimer(pause);
    control->SetManual(true);
  });
  control->StartTransition();
  loop.AdvanceTime(200);
  EXPECT_EQ(frames, (std::vector<int>{30, 60}));
  EXPECT_TRUE(control->Busy());
  EXPECT_FALSE(control->HasAnimateThread());
  EXPECT_NE(control->OldBitmap(), nullptr);
  EXPECT_EQ(completed, 0);

  control->SetManual(false);
  if (control->Threaded()) RunThreaded();
  EXPECT_EQ(frames, (std::vector<int>{30, 60, 90, 100}));
  EXPECT_EQ(completed, 1);
}

TEST_P(DovrascreenRunTest, StopThenStartBeginsFromTheFrameOnDisplay) {
  LoadSolid(kNew);
  control->SetAutoSize(false);
  control->SetBounds(0, 0, 100, 50);
  platform::TimerId stop = 0;
  stop = loop.SetTimer(45, [&] {
    loop.KillTimer(stop);
    control->StopTransition();
    EXPECT_FALSE(control->Busy());
    // At once the next picture:
    LoadSolid(kOther);
    control->StartTransition();
  });
  control->StartTransition();
  loop.AdvanceTime(45);
  if (control->Threaded()) RunThreaded();
  // The first run stopped after 60 and raised no OnComplete; the second ran
  // through (its start frame 0 was drawn because the first stood at 60).
  EXPECT_EQ(frames, (std::vector<int>{30, 60, 0, 30, 60, 90, 100}));
  EXPECT_EQ(completed, 1);
  // Frame 0 of the second run is what the first left on display.
  EXPECT_EQ(revealed[2], 60);
  EXPECT_TRUE(AllPixels(control->Screen(), kOther));
}

TEST_P(DovrascreenRunTest, StopFromInsideAStepEndsTheRunThere) {
  LoadSolid(kNew);
  control->OnProgress = [&](TCustomDovrascreen& s) {
    if (s.Progress() == 60) s.StopTransition();
  };
  control->StartTransition();
  RunThreaded();
  EXPECT_EQ(frames, (std::vector<int>{30, 60}));
  EXPECT_FALSE(control->Busy());
  EXPECT_EQ(completed, 0);
  EXPECT_EQ(revealed.back(), 60);

  control->OnProgress = nullptr;
  LoadSolid(kOther);
  Start();
  EXPECT_EQ(completed, 1);
}

TEST_P(DovrascreenRunTest, DestructionMidRunStopsEverything) {
  LoadSolid(kNew);
  bool destroyedInPump = false;
  platform::TimerId kill = 0;
  kill = loop.SetTimer(45, [&] {
    loop.KillTimer(kill);
    control->RenderSuspended = true;
    control.reset();
    destroyedInPump = true;
  });
  control->StartTransition();
  loop.AdvanceTime(5000);
  EXPECT_TRUE(destroyedInPump);
  EXPECT_EQ(frames, (std::vector<int>{30, 60}));
  EXPECT_EQ(completed, 0);
}

TEST_P(DovrascreenRunTest, ErrorsInAStep) {
  LoadSolid(kNew);
  control->OnProgress = [](TCustomDovrascreen& s) {
    if (s.Progress() == 30) throw std::runtime_error("step failed");
  };
  if (control->Threaded()) {
    // The thread swallows it and goes on with the next step.
    Start();
    EXPECT_EQ(frames, (std::vector<int>{30, 60, 90, 100}));
    EXPECT_EQ(completed, 1);
  } else {
    // The local loop passes it to the caller, which finds the control idle.
    EXPECT_THROW(control->StartTransition(), std::runtime_error);
    EXPECT_FALSE(control->Busy());
    EXPECT_EQ(control->OldBitmap(), nullptr);
    EXPECT_EQ(completed, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Pacing, DovrascreenRunTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Threaded" : "Local"; });

TEST_F(DovrascreenTest, ThreadedStepsKeepTheDelay) {
  LoadSolid(kNew);
  control->SetDelay(40);
  std::vector<std::uint64_t> times;
  control->OnProgress = [&](TCustomDovrascreen&) { times.push_back(loop.Now()); };
  control->StartTransition();
  loop.RunPending();
  loop.AdvanceTime(39);
  EXPECT_EQ(times.size(), 1u);
  RunThreaded();
  EXPECT_EQ(times, (std::vector<std::uint64_t>{0, 40, 80, 120}));
}

TEST_F(DovrascreenTest, CenteredFrameLargerThanTheClientIsCutEvenly) {
  control->SetAutoSize(false);
  control->SetBounds(10, 20, 100, 60);
  control->SetCenter(true);
  Bitmap picture(141, 100, kNew);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 141; ++x) picture.SetPixel(x, y, RGB(x, y, 7));
  control->SetPicture(&picture);
  control->SetStyle(0);
  control->SetThreaded(false);
  control->StartTransition();
  // (100 - 141) / 2 and (60 - 100) / 2, truncated toward zero.
  EXPECT_EQ(control->PictureRect(), (Rect{-20, -20, 121, 80}));
  control->HandlePaint();
  const Bitmap& painted = control->PaintBuffer();
  ASSERT_EQ(painted.Width(), 100);
  ASSERT_EQ(painted.Height(), 60);
  EXPECT_EQ(painted.Pixel(0, 0), RGB(20, 20, 7));
  EXPECT_EQ(painted.Pixel(99, 59), RGB(119, 79, 7));
  // Changed areas are clipped to the picture and placed in the host.
  EXPECT_EQ(host.invalidated.back(), (Rect{-10, 0, 131, 100}));
}

TEST_F(DovrascreenTest, InvalidatedPiecesFollowPositionAndStretch) {
  LoadSolid(kNew);  // AutoSize: 100 x 50
  control->SetBounds(10, 20, 100, 50);
  control->SetThreaded(false);
  control->SetManual(true);
  control->StartTransition();
  host.invalidated.clear();
  control->SetProgress(30);
  EXPECT_EQ(host.invalidated, (std::vector<Rect>{{10, 20, 40, 70}}));

  control->SetAutoSize(false);
  control->SetBounds(10, 20, 200, 150);
  control->SetStretch(true);
  host.invalidated.clear();
  control->SetProgress(40);
  EXPECT_EQ(host.invalidated, (std::vector<Rect>{{10, 20, 90, 170}}));

  control->SetStretchFine(true);  // 100 x 50 fitted into 200 x 150: (0, 25, 200, 125)
  host.invalidated.clear();
  control->SetProgress(50);
  EXPECT_EQ(host.invalidated, (std::vector<Rect>{{10, 45, 110, 145}}));
}

TEST_F(DovrascreenTest, SnapshotTakesTheStretchedAreaOfThePaintBuffer) {
  // Show a 50 x 50 two-colour picture stretched over a 100 x 100 client.
  Bitmap first(50, 50, kNew);
  first.FillRect({0, 0, 25, 50}, kOther);
  control->SetAutoSize(false);
  control->SetStretch(true);
  control->SetThreaded(false);
  control->SetStyle(0);
  control->SetPicture(&first);
  control->StartTransition();
  control->HandlePaint();
  EXPECT_EQ(control->PaintBuffer().Pixel(49, 99), kOther);
  EXPECT_EQ(control->PaintBuffer().Pixel(50, 0), kNew);

  // The next picture is smaller; its snapshot is the whole client scaled.
  LoadSolid(kOld, 20, 10);
  control->SetManual(true);
  control->StartTransition();
  const Bitmap* old = control->OldBitmap();
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(LeadingColumns(*old, kOther), 10);
  EXPECT_EQ(old->Pixel(19, 9), kNew);
  control->StopTransition();

  // With StretchFine the snapshot comes from the fitted rectangle: the
  // 20 x 10 frame on display (all of it from the left half of the first
  // picture) fits 100 x 100 as (0, 25, 100, 75).
  control->SetStretchFine(true);
  control->HandlePaint();
  control->StartTransition();
  EXPECT_EQ(control->PictureRect(), (Rect{0, 0, 20, 10}));
  // The whole client would bring in the background rows above the picture.
  EXPECT_TRUE(AllPixels(*control->OldBitmap(), kOther));
}

// The control keeps one run's transition bitmaps for the next: what they
// held before must never show through.
TEST_F(DovrascreenTest, KeptTransitionBitmapsHoldWhatNewOnesWould) {
  auto patterned = [](int w, int h, int salt) {
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) b.SetPixel(x, y, RGB(x * 2 + salt, y * 3, salt));
    return b;
  };
  control->SetAutoSize(false);
  control->SetBounds(0, 0, 100, 60);
  control->SetThreaded(false);
  control->SetStyle(0);
  const Bitmap first = patterned(100, 60, 1), second = patterned(100, 60, 2);
  for (const Bitmap* p : {&first, &second}) {
    control->SetPicture(p);
    control->StartTransition();
    control->HandlePaint();
  }
  ASSERT_FALSE(control->Busy());

  // The client shrinks below the picture: the snapshot's rows that the
  // paint buffer does not reach are the colour, not the kept bitmap's
  // pixels (the first picture, snapshot of the last run).
  control->SetBounds(0, 0, 100, 40);
  control->HandlePaint();
  const Bitmap third = patterned(100, 60, 3);
  control->SetPicture(&third);
  control->SetManual(true);
  control->StartTransition();
  const Bitmap* old = control->OldBitmap();
  ASSERT_NE(old, nullptr);
  ASSERT_EQ(old->Width(), 100);
  ASSERT_EQ(old->Height(), 60);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 100; ++x)
      ASSERT_EQ(old->Pixel(x, y), y < 40 ? second.Pixel(x, y) : kOld) << x << "," << y;
  const Bitmap* fresh = control->NewBitmap();
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(fresh->SamePixels(third));
  EXPECT_NE(fresh->Seed(), third.Seed());
  control->StopTransition();

  // A smaller picture next, reached in place: kept pixels must not linger
  // in either bitmap.
  control->HandlePaint();
  const Bitmap fourth = patterned(70, 30, 4);
  control->SetPicture(&fourth);
  control->StartTransition();
  old = control->OldBitmap();
  ASSERT_NE(old, nullptr);
  ASSERT_EQ(old->Width(), 70);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 70; ++x) ASSERT_EQ(old->Pixel(x, y), control->PaintBuffer().Pixel(x, y)) << x << "," << y;
  EXPECT_TRUE(control->NewBitmap()->SamePixels(fourth));
  control->StopTransition();
}

// Storage given back between transitions changes no frame of the next one:
// the same runs with and without the kept bitmaps draw the same pixels, for
// a picture of the control's size and a smaller, centred one.
TEST_F(DovrascreenTest, ReleasedSpareBitmapsChangeNoFrame) {
  auto patterned = [](int w, int h, int salt) {
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) b.SetPixel(x, y, RGB(x * 2 + salt, y * 3 + salt, (x ^ y) + salt));
    return b;
  };
  auto frames = [&](int style, int lastW, int lastH, bool release) {
    control = MakeControl();
    control->SetAutoSize(false);
    control->SetCenter(true);
    control->SetBounds(0, 0, 100, 60);
    control->SetThreaded(false);
    control->NewBitmapSeed = 77;
    control->SetStyle(0);
    const Bitmap first = patterned(100, 60, 1), second = patterned(100, 60, 2);
    for (const Bitmap* p : {&first, &second}) {
      control->SetPicture(p);
      control->StartTransition();
      control->HandlePaint();
    }
    if (release) control->ReleaseSpareBitmaps();
    const Bitmap last = patterned(lastW, lastH, 3);
    control->SetPicture(&last);
    control->SetStyle(style);
    control->SetManual(true);
    control->StartTransition();
    std::vector<Bitmap> shown;
    for (int progress = 0; progress <= 100; progress += 10) {
      control->SetProgress(progress);
      control->HandlePaint();
      shown.push_back(control->PaintBuffer());
    }
    control->StopTransition();
    return shown;
  };
  for (int style : {5, 64, 150}) {
    for (auto [w, h] : {std::pair{100, 60}, std::pair{60, 30}}) {
      const std::vector<Bitmap> kept = frames(style, w, h, false), released = frames(style, w, h, true);
      ASSERT_EQ(kept.size(), released.size());
      for (std::size_t i = 0; i < kept.size(); ++i)
        EXPECT_TRUE(kept[i].SamePixels(released[i])) << "style " << style << ", " << w << " x " << h << ", frame " << i;
    }
  }
}

// A picture that covers the control exactly, with nothing under or around
// it, is presented as the screen itself; anything else is composed into
// the buffer as before.
TEST_F(DovrascreenTest, OnlyAScreenCoveringTheControlIsPresentedAsItIs) {
  Bitmap bg(2, 2, kOther);
  const struct {
    const char* what;
    int w, h;  // picture size; the control is 40 x 20 at (0, 0)
    bool center, stretch;
    transitions::TBackgroundMode bgMode;
    bool direct;
    std::vector<std::pair<gfx::Point, gfx::Color>> probes;
  } cases[] = {
      {"covers", 40, 20, true, false, transitions::bmNone, true, {{{0, 0}, kNew}, {{39, 19}, kNew}}},
      {"covers, not centred", 40, 20, false, false, transitions::bmNone, true, {{{39, 19}, kNew}}},
      {"smaller, centred", 20, 10, true, false, transitions::bmNone, false,
       {{{9, 4}, kOld}, {{10, 5}, kNew}, {{30, 15}, kOld}}},
      {"larger, centred", 60, 30, true, false, transitions::bmNone, false, {{{0, 0}, kNew}, {{39, 19}, kNew}}},
      {"covers, background", 40, 20, true, false, transitions::bmTiled, false, {{{0, 0}, kNew}}},
      {"smaller, background", 20, 10, true, false, transitions::bmTiled, false,
       {{{0, 0}, kOther}, {{10, 5}, kNew}}},
      {"covers, stretched", 40, 20, true, true, transitions::bmNone, false, {{{0, 0}, kNew}, {{39, 19}, kNew}}},
      {"smaller, stretched", 20, 10, true, true, transitions::bmNone, false, {{{0, 0}, kNew}, {{39, 19}, kNew}}},
  };
  for (auto& c : cases) {
    auto control = MakeControl();
    control->SetAutoSize(false);
    control->SetBounds(0, 0, 40, 20);
    control->SetCenter(c.center);
    control->SetStretch(c.stretch);
    control->SetBgPicture(&bg);
    control->SetBgMode(c.bgMode);
    control->SetThreaded(false);
    control->SetStyle(0);
    Bitmap picture(c.w, c.h, kNew);
    control->SetPicture(&picture);
    control->StartTransition();
    control->HandlePaint();
    EXPECT_EQ(control->PaintsScreen(), c.direct) << c.what;
    EXPECT_EQ(&control->PaintBuffer() == &control->Screen(), c.direct) << c.what;
    ASSERT_EQ(control->PaintBuffer().Width(), 40) << c.what;
    ASSERT_EQ(control->PaintBuffer().Height(), 20) << c.what;
    for (auto& [p, color] : c.probes)
      EXPECT_EQ(control->PaintBuffer().Pixel(p.x, p.y), color) << c.what << " at " << p.x << "," << p.y;
    Bitmap window(40, 20, kOther);
    control->PresentTo(window);
    EXPECT_TRUE(window.SamePixels(control->PaintBuffer())) << c.what;
  }
}

// When the screen was presented as it is, the next snapshot still takes
// what was on display: before the screen takes the new picture's size, and
// after ClearScreen (not yet repainted) from the picture it dropped.
TEST_F(DovrascreenTest, SnapshotOfAScreenPresentedAsItIs) {
  Bitmap first(40, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) first.SetPixel(x, y, RGB(x * 5, y * 7, 3));
  control->SetAutoSize(false);
  control->SetBounds(0, 0, 40, 20);
  control->SetCenter(true);
  control->SetThreaded(false);
  control->SetStyle(0);
  control->SetPicture(&first);
  control->StartTransition();
  control->HandlePaint();
  ASSERT_TRUE(control->PaintsScreen());

  auto expectSnapshotOfFirst = [&](const char* what) {
    const Bitmap* old = control->OldBitmap();
    ASSERT_NE(old, nullptr) << what;
    ASSERT_EQ(old->Width(), 20) << what;
    ASSERT_EQ(old->Height(), 10) << what;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 20; ++x) ASSERT_EQ(old->Pixel(x, y), first.Pixel(x + 10, y + 5)) << what << " " << x << "," << y;
  };
  // A smaller picture, centred at (10, 5).
  const Bitmap second(20, 10, kNew);
  control->SetPicture(&second);
  control->SetManual(true);
  control->StartTransition();
  expectSnapshotOfFirst("smaller picture");
  control->StopTransition();

  // Back to the first picture, then the screen is dropped without a repaint.
  control->SetManual(false);
  control->SetPicture(&first);
  control->StartTransition();
  control->HandlePaint();
  ASSERT_TRUE(control->PaintsScreen());
  control->ClearScreen();
  EXPECT_TRUE(control->Screen().Empty());
  EXPECT_TRUE(control->PaintBuffer().SamePixels(first));
  control->SetPicture(&second);
  control->SetManual(true);
  control->StartTransition();
  expectSnapshotOfFirst("after ClearScreen");
  control->StopTransition();
  control->HandlePaint();
  EXPECT_FALSE(control->PaintsScreen());  // the smaller picture is centred on the colour
  EXPECT_EQ(control->PaintBuffer().Pixel(0, 0), kOld);
}

TEST_F(DovrascreenTest, FitRectKeepsProportionsAndCentres) {
  const struct {
    Rect s, t, fit;
  } cases[] = {
      {{0, 0, 50, 25}, {0, 0, 100, 100}, {0, 25, 100, 75}},
      {{0, 0, 30, 60}, {10, 10, 110, 60}, {47, 10, 72, 60}},
      {{0, 0, 20, 10}, {0, 0, 40, 20}, {0, 0, 40, 20}},
      {{5, 5, 8, 6}, {0, 0, 100, 100}, {0, 33, 100, 66}},  // 3:1: 33.3 rounds to 33
  };
  for (auto& c : cases)
    EXPECT_EQ(TCustomDovrascreen::FitRect(c.s, c.t), c.fit)
        << c.s.Left << "," << c.s.Top << "," << c.s.Right << "," << c.s.Bottom;
}

TEST_F(DovrascreenTest, TileDrawRepeatsFromTheTopLeftCorner) {
  Bitmap tile(3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) tile.SetPixel(x, y, RGB(x, y, 1));
  Bitmap canvas(12, 9, kOld);
  TCustomDovrascreen::TileDraw(canvas, {1, 1, 8, 6}, tile);
  // 7 / 3 + 1 = 3 columns and 5 / 2 + 1 = 3 rows of tiles: x 1..9, y 1..6.
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x) {
      const bool covered = x >= 1 && x < 10 && y >= 1 && y < 7;
      EXPECT_EQ(canvas.Pixel(x, y), covered ? RGB((x - 1) % 3, (y - 1) % 2, 1) : kOld) << x << "," << y;
    }
}

TEST_F(DovrascreenTest, PaintComposesBackgroundModes) {
  Bitmap bg(2, 2, kNew);
  bg.SetPixel(0, 0, kOther);
  control->SetAutoSize(false);
  control->SetBounds(0, 0, 6, 4);
  control->SetBgPicture(&bg);
  const struct {
    transitions::TBackgroundMode mode;
    std::vector<std::pair<gfx::Point, gfx::Color>> probes;
  } cases[] = {
      {transitions::bmNone, {{{0, 0}, kOld}, {{5, 3}, kOld}}},
      {transitions::bmTiled, {{{0, 0}, kOther}, {{2, 2}, kOther}, {{4, 0}, kOther}, {{5, 3}, kNew}}},
      {transitions::bmStretched, {{{0, 0}, kOther}, {{2, 1}, kOther}, {{3, 2}, kNew}}},
      {transitions::bmCentered, {{{0, 0}, kOld}, {{2, 1}, kOther}, {{3, 2}, kNew}, {{4, 3}, kOld}}},
  };
  for (auto& c : cases) {
    control->SetBgMode(c.mode);
    control->HandlePaint();
    for (auto& [p, color] : c.probes)
      EXPECT_EQ(control->PaintBuffer().Pixel(p.x, p.y), color) << "mode " << c.mode << " at " << p.x << "," << p.y;
  }
}

TEST_F(DovrascreenTest, TransparentKeyPixelsAreNotPresented) {
  Bitmap picture(4, 2, kNew);
  picture.SetPixel(1, 0, kOther);
  picture.SetPixel(2, 1, kOther);
  control->SetPicture(&picture);
  control->SetStyle(0);
  control->SetThreaded(false);
  control->StartTransition();
  control->SetBounds(1, 1, 4, 2);
  control->HandlePaint();

  Bitmap window(6, 4, kOld);
  control->PresentTo(window);
  EXPECT_EQ(window.Pixel(2, 1), kOther);  // without DrawTransparent all is drawn

  control->DrawTransparent = true;
  control->TransparentKeyColor = kOther;
  window.Fill(kOld);
  control->PresentTo(window);
  EXPECT_EQ(window.Pixel(1, 1), kNew);
  EXPECT_EQ(window.Pixel(2, 1), kOld);  // key colour: the window shows through
  EXPECT_EQ(window.Pixel(3, 2), kOld);
  EXPECT_EQ(window.Pixel(4, 2), kNew);
  EXPECT_EQ(window.Pixel(0, 0), kOld);  // outside the control
}

TEST_F(DovrascreenTest, ClearScreenOnlyWhenIdle) {
  LoadSolid(kNew);
  control->SetThreaded(false);
  control->SetManual(true);
  control->StartTransition();
  control->ClearScreen();
  EXPECT_FALSE(control->Screen().Empty());
  control->StopTransition();
  control->ClearScreen();
  EXPECT_TRUE(control->Screen().Empty());
  control->HandlePaint();
  EXPECT_TRUE(AllPixels(control->PaintBuffer(), kOld));  // only the background
}

TEST_F(DovrascreenTest, PictureChangesResizeAndNotify) {
  int changes = 0;
  control->OnChange = [&](TCustomDovrascreen&) { ++changes; };
  LoadSolid(kNew, 64, 48);
  EXPECT_EQ(control->Width(), 64);
  EXPECT_EQ(control->Height(), 48);
  control->SetAligned(true);
  LoadSolid(kNew, 30, 20);
  EXPECT_EQ(control->Width(), 64);  // aligned controls keep their size
  control->SetAligned(false);
  control->SetAutoSize(false);
  LoadSolid(kNew, 30, 20);
  EXPECT_EQ(control->Width(), 64);
  control->SetAutoSize(true);  // turning it on resizes at once
  EXPECT_EQ(control->Width(), 30);
  control->SetPicture(nullptr);
  EXPECT_TRUE(control->Picture().Empty());
  EXPECT_EQ(changes, 4);
}

}  // namespace

namespace {

// A picture of distinct pixels, so that any pixel left stale shows.
Bitmap Patterned(int w, int h, int salt) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, RGB(x * 4 + salt, y * 8 + salt, (x + y + salt) & 255));
  return b;
}

// The control's colour with Screen at its picture rectangle: what a paint
// composes from scratch.
Bitmap Composed(const TCustomDovrascreen& c, gfx::Color color) {
  Bitmap b(c.Width(), c.Height(), color);
  const Rect at = c.PictureRect();
  for (int y = 0; y < c.Screen().Height(); ++y)
    for (int x = 0; x < c.Screen().Width(); ++x)
      if (at.Left + x >= 0 && at.Left + x < b.Width() && at.Top + y >= 0 && at.Top + y < b.Height())
        b.SetPixel(at.Left + x, at.Top + y, c.Screen().Pixel(x, y));
  return b;
}

}  // namespace

// A paint of a screen centred on the colour composes again only what the
// frames changed since the last one; every paint still leaves the buffer
// equal to a composition from scratch, frame after frame and across a change
// of colour, position or picture size between paints.
TEST_F(DovrascreenTest, PaintsOfACentredScreenKeepTheWholeComposition) {
  control->OnBeforeNewFrame = nullptr;  // the frames take their usual paths
  control->OnAfterNewFrame = nullptr;
  control->SetAutoSize(false);
  control->SetBounds(0, 0, 100, 60);
  control->SetCenter(true);
  control->SetStep(9);
  const Bitmap first = Patterned(60, 30, 1), second = Patterned(60, 30, 90), third = Patterned(44, 52, 40);
  struct Case {
    int style;
    const char* what;
  } cases[] = {{kRevealFromLeft, "rectangle style"}, {1, "region style"}, {40, "classic style"},
               {131, "procedure style"}};
  gfx::Color color = kOld;
  int round = 0;
  for (const Case& c : cases) {
    control->SetStyle(c.style);
    control->SetPicture(round % 2 ? &first : &second);
    control->SetManual(true);
    control->StartTransition();
    for (int p = 0; p <= 100; p += 9) {
      control->SetProgress(p);
      control->HandlePaint();
      ASSERT_FALSE(control->PaintsScreen()) << c.what;
      ASSERT_TRUE(control->PaintBuffer().SamePixels(Composed(*control, color))) << c.what << " at " << p;
    }
    control->SetProgress(100);
    control->HandlePaint();
    ASSERT_TRUE(control->PaintBuffer().SamePixels(Composed(*control, color))) << c.what << " at the end";
    control->SetManual(false);
    control->StopTransition();
    // Changes between paints that no frame marks.
    color = round % 2 ? kOld : kOther;
    control->SetColor(color);
    control->HandlePaint();
    ASSERT_TRUE(control->PaintBuffer().SamePixels(Composed(*control, color))) << c.what << ", new colour";
    ++round;
  }
  control->SetPicture(&third);
  control->SetStyle(kRevealFromLeft);
  control->SetManual(true);
  control->StartTransition();
  control->SetProgress(50);
  control->HandlePaint();
  EXPECT_TRUE(control->PaintBuffer().SamePixels(Composed(*control, color))) << "another picture size";
  control->SetBounds(10, 5, 90, 60);
  control->HandlePaint();
  EXPECT_TRUE(control->PaintBuffer().SamePixels(Composed(*control, color))) << "another control size";
}

// Every frame of every region style marks at least each pixel of Screen it
// changed since the frame before (the window repaints only what is marked),
// whether Screen covers the control or lies centred on the colour; and a
// frame that follows one of the same run marks less than the whole frame
// where the region grows by a strip.
TEST_F(DovrascreenTest, RegionFramesMarkEveryPixelTheyChange) {
  control->OnBeforeNewFrame = nullptr;  // the frames take their usual paths
  control->OnAfterNewFrame = nullptr;
  control->SetAutoSize(false);
  control->SetStep(9);
  const Bitmap first = Patterned(60, 30, 1), second = Patterned(60, 30, 90);
  struct Layout {
    int w, h;
    bool center;
  } layouts[] = {{60, 30, false}, {100, 60, true}};
  std::map<int, int> partialFrames;  // style -> frames that marked less than the whole
  int round = 0;
  for (const Layout& l : layouts) {
    control->SetBounds(0, 0, l.w, l.h);
    control->SetCenter(l.center);
    for (int style = 1; style <= 127; ++style) {
      if (transitions::ClassicStyleKind(style) != transitions::ClassicKind::Region) continue;
      control->SetStyle(style);
      control->SetPicture(round++ % 2 ? &first : &second);
      control->SetManual(true);
      control->StartTransition();
      Bitmap before = control->Screen();
      for (int p = 0; p <= 100; p += 9) {
        host.invalidated.clear();
        control->SetProgress(p);
        const Bitmap& now = control->Screen();
        ASSERT_EQ(now.Width(), before.Width());
        const Rect at = control->PictureRect();
        std::int64_t marked = 0;
        for (const Rect& r : host.invalidated) marked += std::int64_t(r.Width()) * r.Height();
        if (!host.invalidated.empty() && marked < std::int64_t(now.Width()) * now.Height()) ++partialFrames[style];
        for (int y = 0; y < now.Height(); ++y)
          for (int x = 0; x < now.Width(); ++x) {
            if (now.Pixel(x, y) == before.Pixel(x, y)) continue;
            const bool inMark = std::any_of(host.invalidated.begin(), host.invalidated.end(), [&](const Rect& r) {
              return at.Left + x >= r.Left && at.Left + x < r.Right && at.Top + y >= r.Top &&
                     at.Top + y < r.Bottom;
            });
            ASSERT_TRUE(inMark) << "style " << style << " at " << p << ": (" << x << ", " << y
                                << ") changed unmarked" << (l.center ? ", centred" : "");
          }
        before = now;
      }
      control->SetManual(false);
      control->StopTransition();
    }
  }
  // Style 59 (curved reveal from left) and 61 (bars in from right) grow by
  // strips.
  EXPECT_GE(partialFrames[59], 8);
  EXPECT_GE(partialFrames[61], 8);
}
