/*
 * Checks the smooth bitmap resampler, both as a resize that returns a new bitmap and as a stretch
 * between rectangles of two bitmaps. Small grey rows with hand-worked results fix the arithmetic
 * in each direction. Larger pictures then check properties that hold at any scale: flat colour
 * stays flat and shrinking keeps the mean. The stretch tests compare the whole target, so that
 * stray writes outside the clipped rectangle show up too.
 */
#include "gfx/Halftone.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using gfx::Bitmap;
using gfx::RGB;

// A one-row (or one-column) bitmap of grey levels.
Bitmap Greys(const std::vector<int>& v, bool column = false) {
  Bitmap b(column ? 1 : int(v.size()), column ? int(v.size()) : 1);
  for (int i = 0; i < int(v.size()); ++i) b.SetPixel(column ? 0 : i, column ? i : 0, RGB(v[i], v[i], v[i]));
  return b;
}

// Reads red alone, which is enough for grey. Scanning row by row gives a one-row and a one-column
// bitmap the same list, so one expected vector serves both directions.
std::vector<int> GreysOf(const Bitmap& b) {
  std::vector<int> v;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) v.push_back(gfx::RedOf(b.Pixel(x, y)));
  return v;
}

TEST(Halftone, ResamplesOneDirectionAsAreaAverageOrInterpolation) {
  struct Case {
    const char* what;
    std::vector<int> in;
    int out;
    std::vector<int> expected;
  };
  // Three to two: (0 + 45) / 1.5 = 30 and (45 + 180) / 1.5 = 150. Doubling: the output centres lie
  // at -0.25, 0.25, 0.75 and 1.25 in source pixels, so the outer two take the edge values and the
  // inner two mix to 50 and 150.
  const Case cases[] = {
      {"same size copies", {3, 80, 250}, 3, {3, 80, 250}},
      {"halving averages pairs", {0, 100, 200, 255}, 2, {50, 228}},  // 227.5 rounds up
      {"three to two covers a pixel and a half each", {0, 90, 180}, 2, {30, 150}},
      {"five to two", {10, 20, 30, 40, 50}, 2, {18, 42}},  // (10 + 20 + 15) / 2.5, (15 + 40 + 50) / 2.5
      {"everything to one pixel", {0, 60, 120, 255}, 1, {109}},  // 435 / 4 = 108.75
      {"doubling interpolates between centres", {0, 200}, 4, {0, 50, 150, 200}},
      {"one pixel fills any size", {77}, 5, {77, 77, 77, 77, 77}},
  };
  for (const auto& c : cases) {
    for (bool column : {false, true}) {
      const Bitmap in = Greys(c.in, column);
      const Bitmap out = gfx::HalftoneResize(in, column ? 1 : c.out, column ? c.out : 1);
      EXPECT_EQ(GreysOf(out), c.expected) << c.what << (column ? " (vertical)" : " (horizontal)");
    }
  }
}

TEST(Halftone, UniformPictureStaysUniformAtAnySize) {
  Bitmap in(37, 23, RGB(12, 200, 99));
  // Covers shrinking, copying, growing by a single pixel, and shrinking one way while growing the
  // other. Weights that did not add up to one would shift the colour.
  const int sizes[][2] = {{1, 1}, {5, 3}, {36, 22}, {37, 23}, {38, 24}, {100, 7}, {7, 100}, {111, 69}};
  for (const auto& s : sizes) {
    const Bitmap out = gfx::HalftoneResize(in, s[0], s[1]);
    for (int y = 0; y < out.Height(); ++y)
      for (int x = 0; x < out.Width(); ++x)
        ASSERT_EQ(out.Pixel(x, y), RGB(12, 200, 99)) << s[0] << "x" << s[1] << " at " << x << "," << y;
  }
}

TEST(Halftone, ShrinkingKeepsTheAverageBrightness) {
  // A busy picture: every channel a different pattern.
  Bitmap in(301, 203);
  std::uint32_t seed = 12345;
  double sum[3] = {0, 0, 0};
  for (int y = 0; y < in.Height(); ++y)
    for (int x = 0; x < in.Width(); ++x) {
      seed = seed * 1103515245u + 12345u;
      const int r = int(seed >> 24), g = (x * 7 + y) & 255, b = (x ^ y) & 255;
      in.SetPixel(x, y, RGB(r, g, b));
      sum[0] += r, sum[1] += g, sum[2] += b;
    }
  const Bitmap out = gfx::HalftoneResize(in, 43, 29);  // 7 x 7 blocks exactly
  double osum[3] = {0, 0, 0};
  for (int y = 0; y < out.Height(); ++y)
    for (int x = 0; x < out.Width(); ++x) {
      const gfx::Color c = out.Pixel(x, y);
      osum[0] += gfx::RedOf(c), osum[1] += gfx::GreenOf(c), osum[2] += gfx::BlueOf(c);
    }
  const double n = 301.0 * 203.0, m = 43.0 * 29.0;
  // Rounding to the nearest level moves each output pixel by at most half a level, so the mean can
  // move no further than that.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(osum[k] / m, sum[k] / n, 0.5) << "channel " << k;

  // Each output pixel is the plain mean of its 7 x 7 block.
  for (int oy : {0, 13, 28})
    for (int ox : {0, 20, 42}) {
      int acc = 0;
      for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) acc += gfx::RedOf(in.Pixel(ox * 7 + x, oy * 7 + y));
      // A mean of 49 integers is never exactly halfway between levels; rounding it is off by at
      // most 24 / 49, just under the tolerance.
      EXPECT_NEAR(gfx::RedOf(out.Pixel(ox, oy)), acc / 49.0, 0.51) << ox << "," << oy;
    }
}

TEST(Halftone, WritesOnlyInsideTargetRectangleAndBitmap) {
  Bitmap src(4, 4, RGB(200, 10, 10));
  Bitmap dst(10, 10, RGB(1, 2, 3));
  // Partly outside the target bitmap on the right and bottom.
  gfx::HalftoneStretch(dst, {6, 7, 14, 15}, src, src.Bounds());
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      // The 8 x 8 target shows only its first four columns and three rows here.
      const bool inside = x >= 6 && y >= 7;
      EXPECT_EQ(dst.Pixel(x, y), inside ? RGB(200, 10, 10) : RGB(1, 2, 3)) << x << "," << y;
    }
  // Source part only: the right half of a two-colour picture.
  Bitmap two(4, 2, RGB(0, 0, 0));
  // The black half borders the green source part, so interpolation that reached past the source
  // rectangle would darken the output's left column.
  two.FillRect({2, 0, 4, 2}, RGB(0, 255, 0));
  Bitmap out(3, 3, RGB(9, 9, 9));
  gfx::HalftoneStretch(out, out.Bounds(), two, {2, 0, 4, 2});
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(out.Pixel(x, y), RGB(0, 255, 0));
  // Empty rectangles do nothing.
  gfx::HalftoneStretch(out, {1, 1, 1, 3}, two, two.Bounds());
  // Here it is the source rectangle that has no width, while the target is the whole bitmap.
  gfx::HalftoneStretch(out, out.Bounds(), two, {3, 0, 3, 2});
  EXPECT_EQ(out.Pixel(1, 1), RGB(0, 255, 0));
}

}  // namespace

namespace {

// One to one, the stretch is a plain copy: also where the target rectangle
// hangs over the bitmap's edges (a picture larger than the screen, cut to
// its middle) and for a part of the source.
TEST(Halftone, SameSizeCopiesEveryPixelOfTheVisiblePart) {
  Bitmap src(37, 23);
  // A fixed start value gives the same noise in each run, and noise makes a copy shifted by a
  // pixel show up.
  std::uint32_t v = 12345;
  for (int y = 0; y < src.Height(); ++y)
    for (int x = 0; x < src.Width(); ++x) {
      v = v * 1103515245u + 12345u;
      src.SetPixel(x, y, RGB(int(v >> 24), int(v >> 16) & 255, int(v >> 8) & 255));
    }
  struct Case {
    const char* what;
    gfx::Rect d;
    gfx::Rect s;
  };
  const Case cases[] = {
      {"whole picture inside", {3, 2, 40, 25}, {0, 0, 37, 23}},
      {"over the left and top edges", {-5, -4, 32, 19}, {0, 0, 37, 23}},
      {"over every edge", {-8, -3, 29, 20}, {0, 0, 37, 23}},
      {"part of the source", {1, 1, 12, 8}, {20, 10, 31, 17}},
  };
  for (const Case& c : cases) {
    Bitmap dst(30, 18, RGB(1, 2, 3));
    gfx::HalftoneStretch(dst, c.d, src, c.s);
    for (int y = 0; y < dst.Height(); ++y)
      for (int x = 0; x < dst.Width(); ++x) {
        const bool inside = x >= c.d.Left && x < c.d.Right && y >= c.d.Top && y < c.d.Bottom;
        // Clipping must not shift the picture: with a target starting at column -5 and a source at
        // 0, bitmap column 0 shows source column 5.
        const gfx::Color want =
            inside ? src.Pixel(c.s.Left + x - c.d.Left, c.s.Top + y - c.d.Top) : RGB(1, 2, 3);
        ASSERT_EQ(dst.Pixel(x, y), want) << c.what << " at " << x << "," << y;
      }
  }
}

}  // namespace
