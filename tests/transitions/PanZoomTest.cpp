// Pan and zoom: the framings chosen for a picture and the frames resampled
// from them, against a reference bilinear resampling in floating point.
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

}  // namespace
