// Whole frames as the display control draws them: the old screen, the new
// picture, a style and a progress give exactly one Screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gfx/Bitmap.h"
#include "gfx/Geometry.h"
#include "platform/headless/HeadlessPlatform.h"
#include "transitions/Dovrascreen.h"
#include "transitions/FrameInputs.h"
#include "transitions/ShowEffects.h"
#include "util/Random.h"

using gfx::Bitmap;
using gfx::Color;
using gfx::Rect;
using gfx::RGB;
using transitions::TCustomDovrascreen;
using transitions::TDovrascreen;

namespace {

// Every pixel tells where it came from: blue 100 = old screen, 200 = new.
Color Old(int x, int y) { return RGB(x, y, 100); }
Color New(int x, int y) { return RGB(x, y, 200); }

Bitmap Pattern(int w, int h, Color (*f)(int, int)) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, f(x, y));
  return b;
}

Bitmap Expected(int w, int h, const std::function<Color(int, int)>& f) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, f(x, y));
  return b;
}

std::string Describe(const Bitmap& b) {
  std::string s;
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) {
      const Color c = b.Pixel(x, y);
      const int blue = gfx::BlueOf(c);
      s += blue == 100 ? 'o' : blue == 200 ? 'N' : '?';
      s += std::to_string(gfx::RedOf(c)) + " ";
    }
    s += "\n";
  }
  return s;
}

// Records what the control marks as changed.
struct RecordingHost : transitions::TDovrascreenHost {
  std::vector<Rect> invalidated;
  TCustomDovrascreen* control = nullptr;
  void InvalidateRect(const Rect& r) override { invalidated.push_back(r); }
  void UpdateNow() override { control->HandlePaint(); }
};

class RenderFrameTest : public testing::Test {
 protected:
  bool installed_ = (platform::headless::Install(), true);
  RecordingHost host;
  TDovrascreen control{&host};
  int w = 8, h = 4;

  // Shows the old picture, then stands a transition to the new one at its
  // start, paused so that the test moves the progress.
  void Begin(int style, bool reverse = false, int step = 4) {
    host.control = &control;
    control.SetColor(0);
    control.SetAutoSize(false);
    control.SetBounds(0, 0, w, h);
    control.SetThreaded(false);
    control.SetManual(false);
    control.SetReverse(false);
    const Bitmap oldPicture = Pattern(w, h, Old);
    control.SetStyle(0);
    control.SetPicture(&oldPicture);
    control.StartTransition();
    ASSERT_FALSE(control.Busy());

    const Bitmap newPicture = Pattern(w, h, New);
    control.SetStyle(style);
    control.SetStep(unsigned(step));
    control.SetReverse(reverse);
    control.SetManual(true);
    control.SetPicture(&newPicture);
    control.StartTransition();
    ASSERT_TRUE(control.Busy());
  }

  const Bitmap& FrameAt(int progress) {
    if (control.Progress() == progress) control.SetProgress(progress == 100 ? 99 : progress + 1);
    control.SetProgress(progress);
    return control.Screen();
  }
};

TEST_F(RenderFrameTest, RectangleStylesWholeFrames) {
  // 8 x 4 picture: X = 8 * progress / 100.
  const struct {
    int style, progress;
    std::function<Color(int, int)> pixel;
  } cases[] = {
      {5, 50, [](int x, int y) { return x < 4 ? New(x, y) : Old(x, y); }},             // reveal from left
      {6, 25, [](int x, int y) { return x >= 6 ? New(x, y) : Old(x, y); }},            // reveal from right
      {3, 25, [](int x, int y) { return x >= 6 ? New(x - 6, y) : Old(x, y); }},        // slide in from right
      {4, 75, [](int x, int y) { return x < 6 ? New(x + 2, y) : Old(x, y); }},         // slide in from left
      {3, 0, [](int x, int y) { return Old(x, y); }},                                  // nothing yet
      {3, 100, [](int x, int y) { return New(x, y); }},                                // the whole picture
      {22, 50, [](int x, int y) { return y < 2 ? New(x, y) : Old(x, y); }},            // reveal from top
      {12, 50, [](int x, int y) { return x < 3 || x >= 5 ? New(x, y) : Old(x, y); }},  // in from sides
  };
  for (auto& c : cases) {
    SCOPED_TRACE("style " + std::to_string(c.style) + " at " + std::to_string(c.progress));
    Begin(c.style);
    const Bitmap& frame = FrameAt(c.progress);
    const Bitmap expected = Expected(w, h, c.pixel);
    EXPECT_TRUE(frame.SamePixels(expected)) << "got\n" << Describe(frame) << "expected\n" << Describe(expected);
    control.StopTransition();
  }
}

TEST_F(RenderFrameTest, ExtraPiecesAreMarkedAndStayAtTheEndOfAReverseRun) {
  Begin(12, /*reverse=*/true, /*step=*/25);
  host.invalidated.clear();
  FrameAt(50);
  // The left strip (0, 0, X/2 + 1, H) is a piece of its own, marked at once;
  // then the final right strip (W - X/2 - 1, 0, W, H).
  EXPECT_NE(std::find(host.invalidated.begin(), host.invalidated.end(), Rect{0, 0, 3, 4}), host.invalidated.end());
  EXPECT_EQ(host.invalidated.back(), (Rect{5, 0, 8, 4}));

  // At 0 the final copy is skipped but the one-pixel piece is still drawn.
  const Bitmap& last = FrameAt(0);
  EXPECT_TRUE(last.SamePixels(Expected(w, h, [](int x, int y) { return x == 0 ? New(x, y) : Old(x, y); })))
      << Describe(last);
}

TEST_F(RenderFrameTest, FadeDrawsTheFrameItself) {
  Begin(118);
  const Bitmap& frame = FrameAt(30);
  const Bitmap expected = Expected(w, h, [](int x, int y) {
    const Color o = Old(x, y), n = New(x, y);
    auto mix = [](int a, int b) { return a * 70 / 100 + b * 30 / 100; };
    return RGB(mix(gfx::RedOf(o), gfx::RedOf(n)), mix(gfx::GreenOf(o), gfx::GreenOf(n)),
               mix(gfx::BlueOf(o), gfx::BlueOf(n)));
  });
  EXPECT_TRUE(frame.SamePixels(expected)) << Describe(frame);
}

TEST_F(RenderFrameTest, ReverseRunsShowTheForwardFramesBackwards) {
  std::map<int, Bitmap> forward, backward;
  for (bool reverse : {false, true}) {
    auto& frames = reverse ? backward : forward;
    Begin(4, reverse, 25);
    control.OnAfterNewFrame = [&](TCustomDovrascreen& c, Bitmap&, Bitmap& screen) { frames[c.Progress()] = screen; };
    control.SetManual(false);  // run to the end
    control.OnAfterNewFrame = nullptr;
  }
  // Each run starts where it stands (0 forward, 100 backward) and draws
  // its start frame only when it stood elsewhere.
  ASSERT_EQ(forward.size(), 4u);   // 25, 50, 75, 100
  ASSERT_EQ(backward.size(), 4u);  // 75, 50, 25, 0
  for (auto& [progress, frame] : backward) {
    SCOPED_TRACE(progress);
    if (progress == 0) {
      EXPECT_TRUE(frame.SamePixels(Pattern(w, h, Old)));
      continue;
    }
    ASSERT_TRUE(forward.count(progress));
    EXPECT_TRUE(frame.SamePixels(forward[progress]));
  }
}

TEST_F(RenderFrameTest, RandomSquaresFollowTheSeededGenerator) {
  w = 64;
  h = 48;
  Begin(127);
  auto frameWithSeed = [&](std::uint32_t seed) {
    util::SharedRandom::Seed(seed);
    control.SetProgress(1);
    util::SharedRandom::Seed(seed);
    return Bitmap(FrameAt(30));
  };
  const Bitmap a = frameWithSeed(7), again = frameWithSeed(7), other = frameWithSeed(8);
  EXPECT_TRUE(a.SamePixels(again));
  EXPECT_FALSE(a.SamePixels(other));
  // Drawn through the region in place: each pixel is the old or the new one
  // of the same position, and both occur.
  int fresh = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Color c = a.Pixel(x, y);
      ASSERT_TRUE(c == Old(x, y) || c == New(x, y)) << x << "," << y;
      fresh += c == New(x, y);
    }
  EXPECT_GT(fresh, 0);
  EXPECT_LT(fresh, w * h);
}

TEST_F(RenderFrameTest, ProcedureStylesGetTheFrameInputsAndThePictureSeed) {
  w = 16;
  h = 12;
  const int style = 169;  // single random pixels, seeded by the picture
  ASSERT_NE(transitions::EffectTable[style].Proc, nullptr);
  for (std::uint32_t seed : {11u, 12u}) {
    SCOPED_TRACE(seed);
    control.NewBitmapSeed = seed;
    Begin(style);
    ASSERT_EQ(control.NewBitmap()->Seed(), seed);
    const Bitmap& frame = FrameAt(40);

    Bitmap expected = Pattern(w, h, Old);
    Bitmap picture = Pattern(w, h, New);
    picture.SetSeed(seed);
    const auto in = transitions::ComputeFrameInputs(w, h, 40, 4);
    transitions::EffectTable[style].Proc(expected, picture, w, h, in.X, in.Y, 40);
    EXPECT_TRUE(frame.SamePixels(expected)) << Describe(frame);

    EXPECT_TRUE(FrameAt(100).SamePixels(Pattern(w, h, New)));
    EXPECT_TRUE(FrameAt(0).SamePixels(Pattern(w, h, Old)));
    control.StopTransition();
  }
}

}  // namespace
