// Pan and zoom: the framings chosen for a picture and the frames resampled
// from them, against a reference bilinear resampling in floating point; the
// photo moved over its still layers with the caption on top.
#include "transitions/PanZoom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using transitions::TFraming;
constexpr std::int64_t kOne = 65536;

gfx::Bitmap Pattern(int w, int h) {
  gfx::Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, gfx::RGB((x * 37) & 255, (y * 23) & 255, (x * y) & 255));
  return b;
}

// Bilinear between pixel centres, edges repeated, in doubles.
gfx::Bitmap Reference(const gfx::Bitmap& v, const TFraming& f) {
  const int w = v.Width(), h = v.Height();
  gfx::Bitmap out(w, h);
  auto at = [&](int x, int y, int c) {
    x = std::clamp(x, 0, w - 1), y = std::clamp(y, 0, h - 1);
    return double(v.Row(y)[x * 3 + c]);
  };
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const double sx = std::clamp(f.x / double(kOne) + (i + 0.5) * (f.w / double(kOne)) / w - 0.5, 0.0, w - 1.0);
      const double sy = std::clamp(f.y / double(kOne) + (j + 0.5) * (f.h / double(kOne)) / h - 0.5, 0.0, h - 1.0);
      const int x0 = int(sx), y0 = int(sy);
      const double fx = sx - x0, fy = sy - y0;
      for (int c = 0; c < 3; ++c) {
        const double top = at(x0, y0, c) * (1 - fx) + at(x0 + 1, y0, c) * fx;
        const double bottom = at(x0, y0 + 1, c) * (1 - fx) + at(x0 + 1, y0 + 1, c) * fx;
        out.Row(j)[i * 3 + c] = std::uint8_t(std::lround(top * (1 - fy) + bottom * fy));
      }
    }
  return out;
}

int Largest(const gfx::Bitmap& a, const gfx::Bitmap& b) {
  int d = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width() * 3; ++x) d = std::max(d, std::abs(a.Row(y)[x] - b.Row(y)[x]));
  return d;
}

TEST(PanZoom, FramesAgreeWithBilinearResamplingAtEveryProgress) {
  const gfx::Bitmap view = Pattern(96, 54);
  gfx::Bitmap out;
  // The whole view at 100 %: the view itself, byte for byte.
  transitions::RenderFraming(view, {0, 0, 96 * kOne, 54 * kOne}, out);
  EXPECT_TRUE(out.SamePixels(view));
  // Zoomed to 200 % at the corner.
  const transitions::TPanZoomPath path{{0, 0, 80 * kOne, 45 * kOne}, {16 * kOne, 9 * kOne, 80 * kOne, 45 * kOne}};
  transitions::RenderFraming(view, {0, 0, 48 * kOne, 27 * kOne}, out);
  EXPECT_LE(Largest(out, Reference(view, {0, 0, 48 * kOne, 27 * kOne})), 2);
  // Sub-pixel framings along a path, at chosen progress values. The weights
  // are kept to 1/256 pixel; between neighbours as far apart as this
  // pattern's (up to 218 levels) that is worth up to 2 levels.
  for (std::int64_t p : {0, 1, 6553, 32768, 50000, 65535, 65536}) {
    const TFraming f = transitions::FramingAt(path, p);
    transitions::RenderFraming(view, f, out);
    EXPECT_LE(Largest(out, Reference(view, f)), 2) << p;
  }
  EXPECT_EQ(transitions::FramingAt(path, 0), path.from);
  EXPECT_EQ(transitions::FramingAt(path, 65536), path.to);
  EXPECT_EQ(transitions::FramingAt(path, 32768).x, 8 * kOne);
  // Neighbouring progress values move the frame by a fraction of a pixel:
  // consecutive frames differ a little, never by a jump.
  gfx::Bitmap a, b;
  transitions::RenderFraming(view, transitions::FramingAt(path, 30000), a);
  transitions::RenderFraming(view, transitions::FramingAt(path, 30100), b);
  EXPECT_FALSE(a.SamePixels(b));
  EXPECT_LE(Largest(a, b), 40);
}

// The vector paths (SSSE3, AVX2, where the processor has them) write the
// same bytes as the plain loops: odd widths (a last group that is cut, an
// odd number of groups), the last pixel as a neighbour, whole-row framings,
// zooms from 100 % to 150 %, and a framing larger than the view (targets
// further apart than one source pixel, which the vector groups refuse).
TEST(PanZoom, EveryVectorPathWritesTheSameBytesAsThePlainLoops) {
  std::mt19937 rng(11);
  struct Size {
    int w, h;
  };
  for (const Size size : {Size{1, 1}, Size{2, 3}, Size{7, 5}, Size{21, 9}, Size{96, 54}, Size{333, 41}, Size{1001, 7}}) {
    const gfx::Bitmap view = Pattern(size.w, size.h);
    const std::int64_t W = size.w * kOne, H = size.h * kOne;
    std::vector<TFraming> framings = {{0, 0, W, H}, {0, 0, W * 2 / 3, H * 2 / 3}, {W / 3, H / 3, W * 2 / 3, H * 2 / 3},
                                      {-W / 8, -H / 8, W * 5 / 4, H * 5 / 4}};
    for (int r = 0; r < 20; ++r) {
      const std::int64_t fw = W * 100 / (100 + int(rng() % 51)), fh = H * (W == 0 ? 1 : fw) / W;
      framings.push_back({std::int64_t(rng() % std::uint64_t(W - fw + 1)),
                          std::int64_t(rng() % std::uint64_t(H - fh + 1)), fw, fh});
    }
    for (const TFraming& f : framings) {
      gfx::Bitmap plain, vector;
      transitions::SetPanZoomVectorForTesting(0);
      transitions::RenderFraming(view, f, plain);
      for (int level : {1, 2}) {
        transitions::SetPanZoomVectorForTesting(level);
        transitions::RenderFraming(view, f, vector);
        EXPECT_TRUE(vector.SamePixels(plain)) << size.w << "x" << size.h << " level " << level << " at " << f.x << ","
                                              << f.y << " " << f.w << "x" << f.h;
      }
    }
  }
  transitions::SetPanZoomVectorForTesting(2);
}

TEST(PanZoom, FramingsStayInsideThePictureAndTravelAlongItsLongSide) {
  std::mt19937 rng(7);
  auto random = [&](int n) { return int(rng() % unsigned(n)); };
  const int w = 1920, h = 1080;
  for (int round = 0; round < 200; ++round) {
    const int amount = round % 51;
    struct Shape {
      const char* what;
      gfx::Rect picture;
    };
    const Shape shapes[] = {{"same shape", {0, 0, w, h}},
                            {"portrait", {690, 0, 1230, 1080}},
                            {"panorama", {0, 390, 1920, 690}}};
    for (const Shape& s : shapes) {
      const auto p = transitions::ChoosePanZoomPath(w, h, s.picture, amount, random);
      for (const TFraming& f : {p.from, p.to}) {
        // Zoom from 100 % to 100 % + amount, the screen's shape, inside the view.
        EXPECT_LE(f.w, w * kOne) << s.what;
        EXPECT_GE(f.w, w * kOne * 100 / (100 + amount) - kOne) << s.what;
        EXPECT_NEAR(double(f.w) / f.h, double(w) / h, 0.01) << s.what;
        EXPECT_GE(f.x, 0) << s.what;
        EXPECT_GE(f.y, 0) << s.what;
        EXPECT_LE(f.x + f.w, w * kOne) << s.what;
        EXPECT_LE(f.y + f.h, h * kOne) << s.what;
      }
      if (std::string(s.what) == "portrait") {
        // From the top to the bottom, centred across.
        EXPECT_EQ(p.from.y, 0);
        EXPECT_EQ(p.to.y, h * kOne - p.to.h);
        EXPECT_NEAR(double(p.from.x + p.from.w / 2) / kOne, 960, 1);
      }
      if (std::string(s.what) == "panorama") {
        EXPECT_EQ(p.from.x, 0);
        EXPECT_EQ(p.to.x, w * kOne - p.to.w);
      }
    }
  }
  // Without an amount there is nothing to move: the whole view stays.
  const auto still = transitions::ChoosePanZoomPath(w, h, {0, 0, w, h}, 0, random);
  EXPECT_EQ(still.from, (TFraming{0, 0, w * kOne, h * kOne}));
  EXPECT_EQ(still.to, still.from);
}

// The photo drawn at `d` over `still`, in doubles: bilinear between the
// photo's pixel centres, edges repeated; a target pixel whose centre lies
// off the photo shows the still layer.
gfx::Bitmap PlacedReference(const gfx::Bitmap& photo, const gfx::Bitmap& still, const TFraming& d) {
  const int w = still.Width(), h = still.Height(), pw = photo.Width(), ph = photo.Height();
  gfx::Bitmap out = still;
  auto at = [&](int x, int y, int c) {
    x = std::clamp(x, 0, pw - 1), y = std::clamp(y, 0, ph - 1);
    return double(photo.Row(y)[x * 3 + c]);
  };
  const double dx = d.x / double(kOne), dy = d.y / double(kOne), dw = d.w / double(kOne), dh = d.h / double(kOne);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      if (i + 0.5 < dx || i + 0.5 >= dx + dw || j + 0.5 < dy || j + 0.5 >= dy + dh) continue;
      const double sx = std::clamp((i + 0.5 - dx) * pw / dw - 0.5, 0.0, pw - 1.0);
      const double sy = std::clamp((j + 0.5 - dy) * ph / dh - 0.5, 0.0, ph - 1.0);
      const int x0 = int(sx), y0 = int(sy);
      const double fx = sx - x0, fy = sy - y0;
      for (int c = 0; c < 3; ++c) {
        const double top = at(x0, y0, c) * (1 - fx) + at(x0 + 1, y0, c) * fx;
        const double bottom = at(x0, y0 + 1, c) * (1 - fx) + at(x0 + 1, y0 + 1, c) * fx;
        out.Row(j)[i * 3 + c] = std::uint8_t(std::lround(top * (1 - fy) + bottom * fy));
      }
    }
  return out;
}

gfx::Bitmap Still(int w, int h) {
  gfx::Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, gfx::RGB(40 + x % 7, 90, 200 - y % 5));
  return b;
}

// The photo moves over the still layer: where its drawn rectangle covers a
// pixel's centre the frame is the photo resampled (drawn larger or smaller
// than its pixels, at sub-pixel places, reaching beyond the area), elsewhere
// the still layer byte for byte; every vector path writes the plain loops'
// bytes.
TEST(PanZoom, PhotoFramesAgreeWithBilinearResamplingOverTheStillLayer) {
  struct Case {
    const char* what;
    int pw, ph;
    double x, y, w, h;  // where the photo is drawn, in pixels
  };
  const Case cases[] = {
      {"portrait taller than the area, enlarged", 40, 90, 28.25, -20.5, 48, 108},
      {"drawn smaller than its pixels (1.4 to 1)", 140, 80, -3.6, 2.2, 100, 57.14},
      {"drawn smaller than its pixels (1.5 to 1)", 150, 81, -1.3, 0.7, 100, 54},
      {"inside the area, bands all round", 50, 30, 10.5, 8.25, 60, 36},
      {"covering the area", 120, 68, -10, -6.5, 115.3, 65},
      {"off the area", 30, 30, 200, 0, 30, 30},
      {"one pixel wide", 1, 40, 47.5, 0, 1.2, 54},
  };
  const int w = 96, h = 54;
  for (const Case& c : cases) {
    transitions::TMotionLayers m;
    m.ShowWidth = w;
    m.ShowHeight = h;
    m.Photo = Pattern(c.pw, c.ph);
    const gfx::Bitmap still = Still(w, h);
    const TFraming d{std::llround(c.x * kOne), std::llround(c.y * kOne), std::llround(c.w * kOne),
                     std::llround(c.h * kOne)};
    const gfx::Bitmap reference = PlacedReference(m.Photo, still, d);
    gfx::Bitmap plain;
    transitions::SetPanZoomVectorForTesting(0);
    transitions::RenderMotionFrame(m, still, d, plain);
    EXPECT_LE(Largest(plain, reference), 2) << c.what;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool on = x + 0.5 >= c.x && x + 0.5 < c.x + c.w && y + 0.5 >= c.y && y + 0.5 < c.y + c.h;
        if (!on) {
          ASSERT_EQ(plain.Pixel(x, y), still.Pixel(x, y)) << c.what << " at " << x << "," << y;
        }
      }
    for (int level : {1, 2}) {
      gfx::Bitmap vector;
      transitions::SetPanZoomVectorForTesting(level);
      transitions::RenderMotionFrame(m, still, d, vector);
      EXPECT_TRUE(vector.SamePixels(plain)) << c.what << " level " << level;
    }
  }
  transitions::SetPanZoomVectorForTesting(2);
}

// The caption stays where the composition put it while the photo moves
// beneath: where its letters cover a pixel fully, every frame has the
// letters' colour; where they do not touch it, the photo; in between, the
// mix by the coverage. Off the photo the still picture shows as it is (it
// has the caption burnt in already).
TEST(PanZoom, CaptionStaysOnTopWhileThePhotoMoves) {
  const int w = 80, h = 60;
  transitions::TMotionLayers m;
  m.ShowWidth = w;
  m.ShowHeight = h;
  m.Photo = Pattern(100, 75);
  m.CaptionRect = {20, 44, 60, 56};
  const gfx::Color ink = gfx::RGB(250, 240, 10);
  m.CaptionInk = gfx::Bitmap(40, 12, gfx::Color(0));
  m.CaptionPaper = gfx::Bitmap(40, 12, gfx::Color(0xFFFFFF));
  auto coverage = [](int x, int y) { return x < 10 ? 0 : x < 20 ? 255 : (x * 13 + y * 7) % 256; };
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 40; ++x) {
      const int a = coverage(x, y);
      auto on = [&](int level, int paper) { return (level * a + paper * (255 - a) + 127) / 255; };
      m.CaptionInk.SetPixel(x, y, gfx::RGB(on(gfx::RedOf(ink), 0), on(gfx::GreenOf(ink), 0), on(gfx::BlueOf(ink), 0)));
      m.CaptionPaper.SetPixel(x, y, gfx::RGB(on(gfx::RedOf(ink), 255), on(gfx::GreenOf(ink), 255),
                                             on(gfx::BlueOf(ink), 255)));
    }
  transitions::TMotionLayers bare = m;
  bare.CaptionInk = bare.CaptionPaper = gfx::Bitmap();
  const gfx::Bitmap still = Still(w, h);
  const transitions::TPanZoomPath path{{-10 * kOne, -7 * kOne, 100 * kOne, 75 * kOne},
                                       {-25 * kOne, -3 * kOne, 115 * kOne, 86 * kOne}};
  for (std::int64_t progress : {0, 20000, 65536}) {
    const TFraming d = transitions::FramingAt(path, progress);
    gfx::Bitmap frame, photo;
    transitions::RenderMotionFrame(m, still, d, frame);
    transitions::RenderMotionFrame(bare, still, d, photo);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool inside = x >= 20 && x < 60 && y >= 44 && y < 56;
        const int a = inside ? coverage(x - 20, y - 44) : 0;
        const gfx::Color p = photo.Pixel(x, y), f = frame.Pixel(x, y);
        if (a == 255) {
          ASSERT_EQ(f, ink) << progress << " at " << x << "," << y;
        } else if (a == 0) {
          ASSERT_EQ(f, p) << progress << " at " << x << "," << y;
        } else {
          auto mix = [&](int level, int under) { return (level * a + under * (255 - a)) / 255.0; };
          ASSERT_NEAR(gfx::RedOf(f), mix(gfx::RedOf(ink), gfx::RedOf(p)), 1.5) << x << "," << y;
          ASSERT_NEAR(gfx::BlueOf(f), mix(gfx::BlueOf(ink), gfx::BlueOf(p)), 1.5) << x << "," << y;
        }
      }
  }
  // The photo off the caption's left half: there the still picture, as it is.
  gfx::Bitmap frame;
  transitions::RenderMotionFrame(m, still, {40 * kOne, 0, 40 * kOne, 60 * kOne}, frame);
  for (int y = 44; y < 56; ++y)
    for (int x = 0; x < 80; ++x) {
      if (x < 40) {
        ASSERT_EQ(frame.Pixel(x, y), still.Pixel(x, y)) << x << "," << y;
      } else if (x < 60 && coverage(x - 20, y - 44) == 255) {
        ASSERT_EQ(frame.Pixel(x, y), ink) << x << "," << y;
      }
    }
}

// The photo's placements: zoomed 100 % to 100 % + amount from where the
// size mode put it; covering the area along a side where it is larger,
// centred where it was put along a side where it is smaller; a photo of
// another shape pans from one end of its long side to the other.
TEST(PanZoom, PhotoPlacementsCoverTheAreaAndTravelAlongTheLongSide) {
  std::mt19937 rng(5);
  auto random = [&](int n) { return int(rng() % unsigned(n)); };
  const int w = 1920, h = 1080;
  struct Shape {
    const char* what;
    gfx::Rect placed;
    bool tall, wide;
  };
  const Shape shapes[] = {{"same shape, filling the area", {0, 0, w, h}, false, false},
                          {"portrait fitted between bars", {600, 0, 1320, 1080}, true, false},
                          {"panorama fitted between bands", {0, 390, 1920, 690}, false, true},
                          {"small photo in the middle", {760, 390, 1160, 690}, false, false}};
  for (int round = 0; round < 200; ++round) {
    const int amount = round % 51;
    for (const Shape& s : shapes) {
      const auto p = transitions::ChooseMotionPath(w, h, s.placed, amount, random);
      for (const TFraming& f : {p.from, p.to}) {
        const double zoom = double(f.w) / (s.placed.Width() * kOne);
        EXPECT_GE(zoom, 1.0 - 1e-6) << s.what;
        EXPECT_LE(zoom, 1.0 + amount / 100.0 + 1e-6) << s.what;
        EXPECT_NEAR(double(f.h) / (s.placed.Height() * kOne), zoom, 1e-4) << s.what;
        // Along each side: covering where larger, centred where smaller.
        if (f.w >= w * kOne) {
          EXPECT_LE(f.x, 0) << s.what;
          EXPECT_GE(f.x + f.w, w * kOne) << s.what;
        } else {
          EXPECT_NEAR(double(f.x + f.w / 2) / kOne, (s.placed.Left + s.placed.Right) / 2.0, 1) << s.what;
        }
        if (f.h >= h * kOne) {
          EXPECT_LE(f.y, 0) << s.what;
          EXPECT_GE(f.y + f.h, h * kOne) << s.what;
        } else {
          EXPECT_NEAR(double(f.y + f.h / 2) / kOne, (s.placed.Top + s.placed.Bottom) / 2.0, 1) << s.what;
        }
      }
      if (s.tall || s.wide) {
        // One zoom, at least half the amount: the photo pans its long side
        // from one end (its top, its left) to the other.
        EXPECT_EQ(p.from.w, p.to.w) << s.what;
        EXPECT_GE(p.from.w, s.placed.Width() * kOne * (200 + amount) / 200 - kOne) << s.what;
        if (s.tall && amount > 0) {
          EXPECT_EQ(p.from.y, 0) << s.what;
          EXPECT_EQ(p.to.y + p.to.h, h * kOne) << s.what;
        }
        if (s.wide && amount > 0) {
          EXPECT_EQ(p.from.x, 0) << s.what;
          EXPECT_EQ(p.to.x + p.to.w, w * kOne) << s.what;
        }
      }
    }
  }
}

// The motion's frames are the engine's own arithmetic: the same bytes on
// every platform and vector path. The hash was taken from these frames once;
// the Windows build checks it too.
TEST(PanZoom, MotionFramesHaveTheSameBytesOnEveryPlatform) {
  const int w = 120, h = 68;
  transitions::TMotionLayers m;
  m.ShowWidth = w;
  m.ShowHeight = h;
  m.Photo = Pattern(61, 97);
  m.CaptionRect = {30, 50, 90, 62};
  m.CaptionInk = gfx::Bitmap(60, 12, gfx::Color(0));
  m.CaptionPaper = gfx::Bitmap(60, 12, gfx::Color(0xFFFFFF));
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 60; ++x) {
      const int a = (x * 29 + y * 11) % 256;
      m.CaptionInk.SetPixel(x, y, gfx::RGB(a, a * 3 / 4, 0));
      m.CaptionPaper.SetPixel(x, y, gfx::RGB(255, 255 - a / 4, 255 - a));
    }
  const gfx::Bitmap still = Still(w, h);
  const std::vector<TFraming> placements = {
      {std::llround(40.3 * kOne), std::llround(-9.7 * kOne), std::llround(48.9 * kOne), std::llround(77.8 * kOne)},
      {std::llround(-3.1 * kOne), std::llround(-20.2 * kOne), std::llround(130.4 * kOne), std::llround(100.6 * kOne)},
      {std::llround(10.5 * kOne), std::llround(5.25 * kOne), std::llround(40.2 * kOne), std::llround(30.9 * kOne)}};
  for (int level : {0, 1, 2}) {
    transitions::SetPanZoomVectorForTesting(level);
    std::uint64_t hash = 0xcbf29ce484222325ull;
    gfx::Bitmap frame;
    for (const TFraming& d : placements) {
      transitions::RenderMotionFrame(m, still, d, frame);
      for (int y = 0; y < h; ++y)
        for (int k = 0; k < w * 3; ++k) {
          hash ^= frame.Row(y)[k];
          hash *= 0x100000001B3ull;
        }
    }
    EXPECT_EQ(hash, 0x669e8bdc4b537d62ull) << "level " << level;
  }
  transitions::SetPanZoomVectorForTesting(2);
}

}  // namespace
