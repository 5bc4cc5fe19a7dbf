// Frames of the procedure styles 128..172 checked against their formulas:
// region styles by the exact set of pixels where the new picture shows,
// push styles against copies from an unchanged old screen, pixel styles
// byte for byte.
#include "transitions/ProcedureStyles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "gfx/Bitmap.h"
#include "gfx/Blit.h"
#include "gfx/Geometry.h"
#include "gfx/Region.h"
#include "transitions/EffectHelpers.h"
#include "transitions/FrameInputs.h"
#include "transitions/ShowEffects.h"
#include "util/Random.h"

namespace transitions {
namespace {

using gfx::Bitmap;
using gfx::Region;

constexpr gfx::Color kOld = 0x000000;
constexpr gfx::Color kNew = 0xFFFFFF;

using Mask = std::vector<std::vector<bool>>;

// Runs `style` on a black old screen with a white new picture and returns
// where the new picture shows.
Mask RevealMask(int style, int W, int H, int progress, std::uint32_t seed = 2) {
  Bitmap screen(W, H, kOld), picture(W, H, kNew);
  picture.SetSeed(seed);
  FrameInputs in = ComputeFrameInputs(W, H, progress, 1);
  EffectTable[style].Proc(screen, picture, W, H, in.X, in.Y, progress);
  Mask m(H, std::vector<bool>(W));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      gfx::Color c = screen.Pixel(x, y);
      EXPECT_TRUE(c == kOld || c == kNew) << "mixed pixel at " << x << "," << y;
      m[y][x] = c == kNew;
    }
  return m;
}

Mask MaskOf(int W, int H, const std::function<bool(int, int)>& inside) {
  Mask m(H, std::vector<bool>(W));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) m[y][x] = inside(x, y);
  return m;
}

Mask MaskOf(int W, int H, const Region& r) {
  return MaskOf(W, H, [&](int x, int y) { return r.Contains(x, y); });
}

long Count(const Mask& m) {
  long n = 0;
  for (auto& row : m)
    for (bool b : row) n += b;
  return n;
}

// Reports the first differing pixel instead of two huge dumps.
::testing::AssertionResult SameMask(const Mask& got, const Mask& want) {
  for (std::size_t y = 0; y < want.size(); ++y)
    for (std::size_t x = 0; x < want[y].size(); ++x)
      if (got[y][x] != want[y][x])
        return ::testing::AssertionFailure()
               << "pixel (" << x << ", " << y << ") is " << (got[y][x] ? "new" : "old")
               << ", expected " << (want[y][x] ? "new" : "old") << " (" << Count(got)
               << " new pixels, expected " << Count(want) << ")";
  return ::testing::AssertionSuccess();
}

Region Poly(std::vector<gfx::Point> pts) { return Region::FromPolygon(pts); }

// A picture whose every pixel differs from every other, so that moved or
// mixed-up pixels show.
Bitmap Pattern(int W, int H, int salt) {
  Bitmap b(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) b.SetPixel(x, y, gfx::RGB(x * 7 + salt, y * 11 + salt * 3, x + y + salt));
  return b;
}

// ---------------------------------------------------------------------------
// Push styles: the old content moves (as if read before writing) and the
// adjoining edge of the new picture slides in.

struct PushCase {
  int style;
  int progress;
};
void PrintTo(const PushCase& c, std::ostream* os) { *os << "style " << c.style << " at " << c.progress; }

class PushTest : public ::testing::TestWithParam<PushCase> {};

TEST_P(PushTest, MovesOldContentAndSlidesNewEdgeIn) {
  const auto [style, progress] = GetParam();
  const int W = 23, H = 17;
  const Bitmap old = Pattern(W, H, 1);
  const Bitmap picture = Pattern(W, H, 90);
  FrameInputs in = ComputeFrameInputs(W, H, progress, 1);
  const int X = in.X, Y = in.Y;
  Bitmap screen = old;
  EffectTable[style].Proc(screen, picture, W, H, X, Y, progress);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      gfx::Color want = 0;
      switch (style) {
        case 129: want = x >= X ? old.Pixel(x - X, y) : picture.Pixel(W - X + x, y); break;
        case 130: want = x < W - X ? old.Pixel(x + X, y) : picture.Pixel(x - (W - X), y); break;
        case 133: want = y >= Y ? old.Pixel(x, y - Y) : picture.Pixel(x, H - Y + y); break;
        case 134: want = y < H - Y ? old.Pixel(x, y + Y) : picture.Pixel(x, y - (H - Y)); break;
      }
      ASSERT_EQ(screen.Pixel(x, y), want) << "style " << style << " at " << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Push, PushTest,
                         ::testing::Values(PushCase{129, 30}, PushCase{129, 99}, PushCase{130, 30},
                                           PushCase{130, 1}, PushCase{133, 45}, PushCase{133, 99},
                                           PushCase{134, 45}, PushCase{134, 2}));

// The squeeze styles stretch the whole old frame into what is left; the
// result must equal a stretch from an untouched copy of the old frame.
TEST(PushAndSqueeze, EqualsStretchFromUnchangedOldFrame) {
  const int W = 31, H = 19;
  const Bitmap old = Pattern(W, H, 5);
  const Bitmap picture = Pattern(W, H, 77);
  for (int style : {131, 132, 135, 136}) {
    for (int progress : {10, 50, 97}) {
      FrameInputs in = ComputeFrameInputs(W, H, progress, 1);
      const int X = in.X, Y = in.Y;
      Bitmap screen = old;
      EffectTable[style].Proc(screen, picture, W, H, X, Y, progress);

      Bitmap want = old;
      gfx::Rect squeezed, from, to;
      switch (style) {
        case 131: squeezed = {X, 0, W, H}; from = {W - X, 0, W, H}; to = {0, 0, X, H}; break;
        case 132: squeezed = {0, 0, W - X, H}; from = {0, 0, X, H}; to = {W - X, 0, W, H}; break;
        case 135: squeezed = {0, Y, W, H}; from = {0, H - Y, W, H}; to = {0, 0, W, Y}; break;
        case 136: squeezed = {0, 0, W, H - Y}; from = {0, 0, W, Y}; to = {0, H - Y, W, H}; break;
      }
      gfx::StretchCopy(want, squeezed, old, {0, 0, W, H});
      gfx::CopyRect(want, to.Left, to.Top, picture, from);
      EXPECT_TRUE(screen.SamePixels(want)) << "style " << style << " at " << progress;
      // The new picture's edge is in place, unscaled.
      EXPECT_EQ(screen.Pixel(to.Left, to.Top), picture.Pixel(from.Left, from.Top));
      EXPECT_EQ(screen.Pixel(to.Right - 1, to.Bottom - 1),
                picture.Pixel(from.Right - 1, from.Bottom - 1));
    }
  }
}

// ---------------------------------------------------------------------------
// Blinds.

TEST(Blinds, VerticalStripsOn800x600AtHalfway) {
  // n = 21, a = 11: strips (10, 0, 32, 600), (52, 0, 74, 600), ... every 42
  // pixels; the strip centred at 819 still lies right of the frame.
  Mask got = RevealMask(137, 800, 600, 50);
  Mask want = MaskOf(800, 600, [](int x, int) { return x >= 10 && (x - 10) % 42 < 22; });
  EXPECT_TRUE(SameMask(got, want));
  EXPECT_EQ(Count(got), 19L * 22 * 600);
}

TEST(Blinds, HorizontalStripsCoverTheLastPartialStrip) {
  // H = 50: n = 2, a = MulDiv(2, 75, 100) = 2 (1.5 rounded away from zero):
  // strips of 4 rows centred on 2, 6, 10, ... 50: the frame is covered.
  EXPECT_EQ(Count(RevealMask(138, 30, 50, 75)), 30L * 50);
  // At 20: a = 0, nothing shows.
  EXPECT_EQ(Count(RevealMask(138, 30, 50, 20)), 0);
  // At 50: a = 1: rows c - 1 and c for c = 2, 6, ... 50.
  Mask want = MaskOf(30, 50, [](int, int y) { return y % 4 == 1 || y % 4 == 2; });
  EXPECT_TRUE(SameMask(RevealMask(138, 30, 50, 50), want));
}

// ---------------------------------------------------------------------------
// Uneven blinds: the period is X (or Y) and the strips are MulDiv(X, P, 100)
// thick.

TEST(UnevenBlinds, StripsFollowTheScaledProgress) {
  struct Case {
    int style, W, H, progress;
    std::function<bool(int, int)> inside;
  };
  const std::vector<Case> cases = {
      // 100 x 50 at 50: X = 50, a = 25.
      {139, 100, 50, 50, [](int x, int) { return x % 50 < 25; }},
      {140, 100, 50, 50, [](int x, int) { return x % 50 >= 25; }},
      // 100 x 50 at 30: X = 30, a = 9: from the left at 0, 30, 60, 90.
      {139, 100, 50, 30, [](int x, int) { return x % 30 < 9; }},
      // From the right: ends at 100, 70, 40, 10 (the last one clipped).
      {140, 100, 50, 30, [](int x, int) { return (100 - x - 1) % 30 < 9; }},
      // 40 x 100 (taller): Y = 40 at 40, a = 16.
      {141, 40, 100, 40, [](int, int y) { return y % 40 < 16; }},
      {142, 40, 100, 40, [](int, int y) { return (100 - y - 1) % 40 < 16; }},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(SameMask(RevealMask(c.style, c.W, c.H, c.progress), MaskOf(c.W, c.H, c.inside)))
        << "style " << c.style << " at " << c.progress;
  }
}

TEST(UnevenBlinds, NothingWhileTheStripsAreEmptyOrThePeriodIsZero) {
  // 800 wide at 1: X = 8 but a = MulDiv(8, 1, 100) = 0.
  EXPECT_EQ(Count(RevealMask(139, 800, 20, 1)), 0);
  EXPECT_EQ(Count(RevealMask(140, 800, 20, 1)), 0);
  // 30 x 10 at 1: Y = 0 (the period is zero; the loop must not spin).
  EXPECT_EQ(Count(RevealMask(141, 30, 10, 1)), 0);
  EXPECT_EQ(Count(RevealMask(142, 30, 10, 1)), 0);
}

// ---------------------------------------------------------------------------
// Growing cells: grid of side 2n, n = IntMin(W, H) div 10 + 1, centres at
// n + 2n*i.

TEST(GrowingCells, SquaresAroundEveryCellCentre) {
  // 40 x 20: n = 3, a = MulDiv(3, 50, 100) = 2; squares (cx-2, cy-2, cx+2,
  // cy+2) with cx = 3, 9, ..., 39 and cy = 3, 9, 15, 21 (the last clipped).
  Mask want = MaskOf(40, 20, [](int x, int y) { return (x % 6) >= 1 && (x % 6) < 5 && (y % 6) >= 1 && (y % 6) < 5; });
  Mask got = RevealMask(143, 40, 20, 50);
  EXPECT_TRUE(SameMask(got, want));
  EXPECT_EQ(Count(got), 27 * 13);
  // At 99 the squares fill their cells: a = 3 covers every pixel.
  EXPECT_EQ(Count(RevealMask(143, 40, 20, 99)), 40 * 20);
}

TEST(GrowingCells, CirclesAndDiamondsAreUnionsOverTheGrid) {
  // 50 x 30: n = 4, cells of side 8, centres 4, 12, ..., 52 by 4, 12, 20, 28.
  const int W = 50, H = 30, n = 4;
  for (int progress : {30, 70}) {
    const int r = gfx::MulDiv(3 * n, progress, 200);  // circles
    const int d = gfx::MulDiv(n, progress, 50);       // diamonds
    Region circles, diamonds;
    for (int cx = n; cx - n < W; cx += 2 * n)
      for (int cy = n; cy - n < H; cy += 2 * n) {
        circles = circles.Union(Region::FromEllipse(cx - r, cy - r, cx + r, cy + r));
        diamonds = diamonds.Union(Poly({{cx - d, cy}, {cx, cy - d}, {cx + d, cy}, {cx, cy + d}}));
      }
    EXPECT_TRUE(SameMask(RevealMask(153, W, H, progress), MaskOf(W, H, circles))) << progress;
    EXPECT_TRUE(SameMask(RevealMask(164, W, H, progress), MaskOf(W, H, diamonds))) << progress;
  }
  // Small shapes stay inside their cells: the corners of the cells are old.
  // At 30 the circle's box is (2, 2, 6, 6); an ellipse leaves out the last
  // column and row of its box, so it is the 3 x 3 plus sign about (3, 3).
  Mask circles = RevealMask(153, W, H, 30);
  EXPECT_TRUE(circles[3][3]);
  EXPECT_TRUE(circles[2][3]);
  EXPECT_FALSE(circles[2][2]);
  EXPECT_FALSE(circles[4][4]);
  EXPECT_FALSE(circles[0][0]);
  EXPECT_FALSE(circles[8][8]);
}

// ---------------------------------------------------------------------------
// Sweeps: a sector about the centre from twelve o'clock, (Progress - 1) * 3.6
// degrees wide.

TEST(Sweep, NothingAtOneThinWedgeAtTwo) {
  EXPECT_EQ(Count(RevealMask(144, 100, 100, 1)), 0);
  EXPECT_EQ(Count(RevealMask(145, 100, 100, 1)), 0);
  // At 2: centre (50, 50), R = 71, one step of 3.6 degrees; the wedge runs
  // from (50, -21) to (54, -21) clockwise, or to (46, -21) anticlockwise.
  Mask cw = RevealMask(144, 100, 100, 2);
  Mask acw = RevealMask(145, 100, 100, 2);
  EXPECT_GT(Count(cw), 0);
  EXPECT_GT(Count(acw), 0);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      if (cw[y][x]) {
        EXPECT_TRUE(x >= 50 && x < 55 && y < 51) << x << "," << y;
      }
      if (acw[y][x]) {
        EXPECT_TRUE(x >= 45 && x <= 50 && y < 51) << x << "," << y;
      }
    }
  // At y = 10.5 the slanted edge is at x = 52.2 (or 47.8).
  EXPECT_TRUE(cw[10][51]);
  EXPECT_FALSE(cw[10][53]);
  EXPECT_TRUE(acw[10][48]);
  EXPECT_FALSE(acw[10][46]);
}

TEST(Sweep, HalfwayCoversAlmostHalfTheFrameOnItsSide) {
  // At 51 the sector spans 50 steps of 3.6 degrees: the right half.
  Mask cw = RevealMask(144, 120, 80, 51);
  Mask acw = RevealMask(145, 120, 80, 51);
  EXPECT_TRUE(cw[20][100]);
  EXPECT_TRUE(cw[60][100]);
  EXPECT_FALSE(cw[40][10]);
  EXPECT_TRUE(acw[40][10]);
  EXPECT_FALSE(acw[40][110]);
  const double share = double(Count(cw)) / (120 * 80);
  EXPECT_NEAR(share, 0.5, 0.02);
}

// ---------------------------------------------------------------------------
// Rectangles: bands every 3m pixels, thickening, plus uneven blinds across.

TEST(Rectangles, BandsAndBlindsTogether) {
  // 100 x 40 at 50: X = 50, Y = 20, m = 2, band half-thickness 1: bands
  // centred on -2, 4, 10, ...; blinds of 25 every 50 columns.
  auto band = [](int v) {  // rows (or columns) b - 1 and b for b = -2, 4, 10, ... below 40
    for (int b = -2; b < 40; b += 6)
      if (v == b - 1 || v == b) return true;
    return false;
  };
  Mask left = RevealMask(146, 100, 40, 50);
  EXPECT_TRUE(SameMask(left, MaskOf(100, 40, [&](int x, int y) { return band(y) || x % 50 < 25; })));
  Mask right = RevealMask(147, 100, 40, 50);
  EXPECT_TRUE(SameMask(right, MaskOf(100, 40, [&](int x, int y) { return band(y) || x % 50 >= 25; })));
  // Transposed: 40 x 100, m = 2, Y = 50.
  Mask top = RevealMask(148, 40, 100, 50);
  EXPECT_TRUE(SameMask(top, MaskOf(40, 100, [&](int x, int y) { return band(x) || y % 50 < 25; })));
  Mask bottom = RevealMask(149, 40, 100, 50);
  EXPECT_TRUE(SameMask(bottom, MaskOf(40, 100, [&](int x, int y) { return band(x) || y % 50 >= 25; })));
}

TEST(Rectangles, NothingWithoutBandPitchOrProgress) {
  // Less than 20 pixels across the bands: m = 0.
  EXPECT_EQ(Count(RevealMask(146, 100, 19, 60)), 0);
  EXPECT_EQ(Count(RevealMask(148, 19, 100, 60)), 0);
  // The governing scaled value is 0 (X for 147 on a tall thin frame at 1).
  EXPECT_EQ(Count(RevealMask(147, 20, 400, 1)), 0);
}

// ---------------------------------------------------------------------------
// Rotating shapes.

std::vector<gfx::Point> Turned(std::vector<gfx::Point> pts, int cx, int cy, double angle) {
  RotatePoints(pts, cx, cy, angle);
  return pts;
}

TEST(RotatingShapes, DirectionFollowsBitZeroOfThePictureSeed) {
  // A long thin bar on 400 x 40 at 12: X = 48, Y = 5, turned by 43.2
  // degrees about (200, 20). Clockwise on screen its right arm points down.
  Mask cw = RevealMask(150, 400, 40, 12, /*seed=*/0x1000);
  Mask acw = RevealMask(150, 400, 40, 12, /*seed=*/0x1001);
  EXPECT_TRUE(cw[33][214]);
  EXPECT_FALSE(cw[6][214]);
  EXPECT_TRUE(acw[6][214]);
  EXPECT_FALSE(acw[33][214]);
  // Every frame of one picture turns the same way.
  for (int progress : {5, 12, 20}) {
    Mask m = RevealMask(150, 400, 40, progress, 0x1000);
    FrameInputs in = ComputeFrameInputs(400, 40, progress, 1);
    std::vector<gfx::Point> bar = {{200 - in.X / 2, 20 - in.Y / 2},
                                   {200 + in.X / 2, 20 - in.Y / 2},
                                   {200 + in.X / 2, 20 + in.Y / 2},
                                   {200 - in.X / 2, 20 + in.Y / 2}};
    EXPECT_TRUE(SameMask(m, MaskOf(400, 40, Poly(Turned(bar, 200, 20, progress * std::numbers::pi / 50)))))
        << progress;
  }
}

TEST(RotatingShapes, StarAndSpiralRectangle) {
  // 90 x 60 at 20: X = 18, Y = 12; a quarter... angle 0.4 pi.
  const int W = 90, H = 60, X = 18, Y = 12, P = 20;
  const double angle = P * std::numbers::pi / 50;
  std::vector<gfx::Point> star = {{45 - 36, 30}, {45 - 9, 30 - 6}, {45, 30 - 24}, {45 + 9, 30 - 6},
                                  {45 + 36, 30}, {45 + 9, 30 + 6}, {45, 30 + 24}, {45 - 9, 30 + 6}};
  EXPECT_TRUE(SameMask(RevealMask(151, W, H, P, 4), MaskOf(W, H, Poly(Turned(star, 45, 30, angle)))));
  EXPECT_TRUE(SameMask(RevealMask(151, W, H, P, 5), MaskOf(W, H, Poly(Turned(star, 45, 30, -angle)))));
  // The spiral turns the centred rectangle about (X, Y).
  std::vector<gfx::Point> rect = {{36, 24}, {54, 24}, {54, 36}, {36, 36}};
  EXPECT_TRUE(SameMask(RevealMask(152, W, H, P, 4), MaskOf(W, H, Poly(Turned(rect, X, Y, angle)))));
  Mask spiral = RevealMask(152, W, H, P, 4);
  EXPECT_GT(Count(spiral), 0);
}

// ---------------------------------------------------------------------------
// Polygon reveals on 60 x 40 with the coordinates worked out by hand.

struct PolygonCase {
  int style;
  int progress;
  std::function<Region()> want;
};

Region Tri(int x0, int y0, int x1, int y1, int x2, int y2) {
  return Poly({{x0, y0}, {x1, y1}, {x2, y2}});
}
Region Quad(int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3) {
  return Poly({{x0, y0}, {x1, y1}, {x2, y2}, {x3, y3}});
}
Region Frame() { return Region::FromRect(0, 0, 60, 40); }

TEST(PolygonReveals, RegionsAt25And50) {
  // 60 x 40: at 25 X = 15, Y = 10; at 50 X = 30, Y = 20.
  const std::vector<PolygonCase> cases = {
      {154, 25, [] { return Tri(0, 10, 30, 20, 0, 30); }},
      {155, 25, [] { return Tri(60, 10, 30, 20, 60, 30); }},
      {156, 25, [] { return Tri(15, 0, 30, 20, 45, 0); }},
      {157, 25, [] { return Tri(15, 40, 30, 20, 45, 40); }},
      // Horizontal bow tie: depth X, meeting in the middle at 50.
      {158, 50, [] { return Tri(0, 0, 30, 20, 0, 40).Union(Tri(60, 0, 30, 20, 60, 40)); }},
      {158, 25, [] { return Tri(0, 10, 15, 20, 0, 30).Union(Tri(60, 10, 45, 20, 60, 30)); }},
      // Vertical bow tie: depth 2Y, meeting in the middle at 25.
      {159, 25, [] { return Tri(15, 0, 30, 20, 45, 0).Union(Tri(15, 40, 30, 20, 45, 40)); }},
      // Cross in at 50: p = 15, q = 10.
      {160, 50, [] {
         return Tri(0, 10, 15, 20, 0, 30)
             .Union(Tri(60, 10, 45, 20, 60, 30))
             .Union(Tri(15, 0, 30, 10, 45, 0))
             .Union(Tri(15, 40, 30, 30, 45, 40));
       }},
      // Cross out at 25: p = (60 - 15) / 2 = 22, q = 15.
      {161, 25, [] {
         return Frame()
             .Xor(Tri(0, 5, 22, 20, 0, 35))
             .Xor(Tri(60, 5, 38, 20, 60, 35))
             .Xor(Tri(8, 0, 30, 15, 52, 0))
             .Xor(Tri(8, 40, 30, 25, 52, 40));
       }},
      {165, 25, [] { return Quad(15, 20, 30, 10, 45, 20, 30, 30); }},
      // Diamond in at 25: (15-30, 20), (30, 10-20), (90-15, 20), (30, 60-10).
      {166, 25, [] { return Frame().Xor(Quad(-15, 20, 30, -10, 75, 20, 30, 50)); }},
      // Box out at 50: a = 30, d = 20, c = 15, b = 10.
      {167, 50, [] { return Quad(-15, 20, 30, -10, 75, 20, 30, 50).Xor(Quad(15, 20, 30, 10, 45, 20, 30, 30)); }},
  };
  for (const PolygonCase& c : cases) {
    Mask got = RevealMask(c.style, 60, 40, c.progress);
    EXPECT_TRUE(SameMask(got, MaskOf(60, 40, c.want()))) << "style " << c.style << " at " << c.progress;
    EXPECT_GT(Count(got), 0) << "style " << c.style;
  }
}

TEST(PolygonReveals, CrossesShowTheRightParts) {
  // Cross in: the new picture in the four edge triangles, the old one along
  // the diagonals (the corners and the centre stay old).
  Mask in = RevealMask(160, 60, 40, 50);
  EXPECT_TRUE(in[20][3]);
  EXPECT_FALSE(in[0][0]);
  EXPECT_FALSE(in[20][30]);
  // Cross out: the complement idea, the new picture as a growing cross.
  Mask out = RevealMask(161, 60, 40, 25);
  EXPECT_TRUE(out[0][0]);
  EXPECT_TRUE(out[20][30]);
  EXPECT_FALSE(out[20][3]);
  // Diamond in to centre: the corners show the new picture, the centre not.
  Mask diamondIn = RevealMask(166, 60, 40, 25);
  EXPECT_TRUE(diamondIn[0][0]);
  EXPECT_FALSE(diamondIn[20][30]);
  // The box ring: the edge middles new, the centre and the corners old.
  Mask box = RevealMask(167, 60, 40, 50);
  EXPECT_TRUE(box[20][1]);
  EXPECT_FALSE(box[20][30]);
  EXPECT_FALSE(box[0][0]);
}

// ---------------------------------------------------------------------------
// Zigzags: a 24-point band around a 12-point zigzag line.

TEST(Zigzag, BandAroundTheZigzagLine) {
  // 100 x 60 at 40: X = 40, Y = 24, step 10, h = 6, t = MulDiv(6, 40, 100)
  // + 12 = 14 (2.4 -> 2), low 36, high 24.
  std::vector<gfx::Point> pts;
  for (int k = 0; k <= 11; ++k) pts.push_back({k * 10, (k % 2 ? 24 : 36) - 14});
  for (int k = 11; k >= 0; --k) pts.push_back({k * 10, (k % 2 ? 24 : 36) + 14});
  EXPECT_TRUE(SameMask(RevealMask(162, 100, 60, 40), MaskOf(100, 60, Poly(pts))));
  // Vertical on 60 x 100: the same shape with x and y exchanged.
  std::vector<gfx::Point> swapped;
  for (auto p : pts) swapped.push_back({p.y, p.x});
  Mask vertical = RevealMask(163, 60, 100, 40);
  EXPECT_TRUE(SameMask(vertical, MaskOf(60, 100, Poly(swapped))));
  // The first row: the band around x = 36, 14 pixels each side.
  EXPECT_TRUE(vertical[0][36]);
  EXPECT_TRUE(vertical[0][48]);
  EXPECT_FALSE(vertical[0][51]);
}

// ---------------------------------------------------------------------------
// Pixelate.

TEST(Pixelate, HalfwayOn800x600ZoomsIntoTheCentreOfTheBlendedOldFrame) {
  // k = 98, xs = 392, ys = 294, sw = 16, sh = 12; the blend is at 50 %.
  const int W = 800, H = 600;
  const Bitmap old = Pattern(W, H, 3);
  const Bitmap picture = Pattern(W, H, 140);
  Bitmap screen = old;
  EffectTable[168].Proc(screen, picture, W, H, 400, 300, 50);

  Bitmap blended = old;
  gfx::BlendRect(blended, picture, 50, 392, 294, 16, 12);
  Bitmap want = old;
  gfx::StretchCopy(want, -784, -588, W + 1568, H + 1176, blended, 392, 294, 16, 12);
  EXPECT_TRUE(screen.SamePixels(want));

  // Every pixel of the frame comes from the 16 x 12 centre window.
  std::vector<gfx::Color> window;
  for (int y = 294; y < 306; ++y)
    for (int x = 392; x < 408; ++x) window.push_back(blended.Pixel(x, y));
  for (int y = 0; y < H; y += 7)
    for (int x = 0; x < W; x += 13)
      ASSERT_NE(std::find(window.begin(), window.end(), screen.Pixel(x, y)), window.end())
          << x << "," << y;
}

TEST(Pixelate, OldContentBeforeTheBlendWindowNewAfter) {
  const int W = 64, H = 48;
  const Bitmap old(W, H, kOld), picture(W, H, kNew);
  for (int progress : {10, 40, 60, 90}) {
    FrameInputs in = ComputeFrameInputs(W, H, progress, 1);
    Bitmap screen = old;
    EffectTable[168].Proc(screen, picture, W, H, in.X, in.Y, progress);
    const gfx::Color want = progress <= 50 ? kOld : kNew;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) ASSERT_EQ(screen.Pixel(x, y), want) << progress;
  }
  // Inside the window, the blend: 41 gives 5 %, 59 gives 95 %.
  for (auto [progress, value] : {std::pair{41, 12}, std::pair{59, 242}}) {
    FrameInputs in = ComputeFrameInputs(W, H, progress, 1);
    Bitmap screen = old;
    EffectTable[168].Proc(screen, picture, W, H, in.X, in.Y, progress);
    // a = MulDiv(256, 5, 100) = 13: 0 + floor(255 * 13 / 256) = 12;
    // a = MulDiv(256, 95, 100) = 243: floor(255 * 243 / 256) = 242.
    EXPECT_EQ(screen.Pixel(W / 2, H / 2), gfx::RGB(value, value, value)) << progress;
  }
}

// ---------------------------------------------------------------------------
// Random styles: same choices every frame, generator untouched.

// What the random styles must show, worked out from the shared generator
// seeded with the picture's seed, in each style's visiting order.
std::vector<bool> Draws(std::uint32_t seed, int count, int progress) {
  util::SharedRandom::Seed(seed);
  std::vector<bool> shown(count);
  for (int i = 0; i < count; ++i) shown[i] = util::SharedRandom::Next(100) < progress;
  return shown;
}

TEST(RandomStyles, ItemsFollowTheSeededDrawsInOrder) {
  const int W = 30, H = 20, P = 37;
  const std::uint32_t seed = 0xC0FFEE;
  util::SharedRandom::Seed(4242);
  // Random squares: s = 1, cells of 2 x 2, visited column by column.
  std::vector<bool> cells = Draws(seed, 15 * 10, P);
  Mask squares = MaskOf(W, H, [&](int x, int y) { return cells[(x / 2) * 10 + y / 2]; });
  EXPECT_TRUE(SameMask(RevealMask(128, W, H, P, seed), squares));
  // Dissolve: rows from the bottom up, pixels left to right.
  std::vector<bool> pixels = Draws(seed, W * H, P);
  Mask dissolve = MaskOf(W, H, [&](int x, int y) { return pixels[(H - 1 - y) * W + x]; });
  EXPECT_TRUE(SameMask(RevealMask(169, W, H, P, seed), dissolve));
  // Random bars: rows from the bottom up; columns left to right.
  std::vector<bool> rows = Draws(seed, H, P);
  EXPECT_TRUE(SameMask(RevealMask(170, W, H, P, seed), MaskOf(W, H, [&](int, int y) { return rows[H - 1 - y]; })));
  std::vector<bool> cols = Draws(seed, W, P);
  EXPECT_TRUE(SameMask(RevealMask(171, W, H, P, seed), MaskOf(W, H, [&](int x, int) { return cols[x]; })));
}

// The dissolve with and without its widest vector path, on row lengths
// around the vector widths (so that rows end and the next begins inside a
// batch) and at the ends of the progress range: the same draws, pixel for
// pixel, as the generator's own sequence.
TEST(RandomStyles, DissolveFollowsTheDrawsOnEveryPath) {
  const std::uint32_t seed = 0x5EED5;
  struct Size { int w, h; } sizes[] = {{15, 9}, {16, 7}, {17, 5}, {21, 6}, {23, 4}, {33, 5}, {47, 3}, {101, 4}};
  for (const Size& z : sizes)
    for (int progress : {0, 1, 50, 99, 100})
      for (bool wide : {true, false}) {
        SetDissolveAvx512ForTesting(wide);
        const Mask got = RevealMask(169, z.w, z.h, progress, seed);
        SetDissolveAvx512ForTesting(true);
        const std::vector<bool> pixels = Draws(seed, z.w * z.h, progress);
        const Mask want =
            MaskOf(z.w, z.h, [&](int x, int y) { return pixels[(z.h - 1 - y) * z.w + x]; });
        EXPECT_TRUE(SameMask(got, want)) << z.w << "x" << z.h << " progress " << progress
                                         << (wide ? " widest" : " narrower");
      }
}

TEST(RandomStyles, StableFromFrameToFrameAndGeneratorNeutral) {
  const int W = 120, H = 90;
  for (int style : {128, 169, 170, 171}) {
    util::SharedRandom::Seed(777);
    const std::uint32_t before = util::SharedRandom::State();
    Mask at40 = RevealMask(style, W, H, 40, 99);
    EXPECT_EQ(util::SharedRandom::State(), before) << "style " << style;
    Mask at41 = RevealMask(style, W, H, 41, 99);
    Mask again = RevealMask(style, W, H, 40, 99);
    EXPECT_EQ(util::SharedRandom::State(), before) << "style " << style;
    EXPECT_TRUE(SameMask(again, at40)) << "style " << style;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (at40[y][x]) {
          ASSERT_TRUE(at41[y][x]) << "style " << style << " lost " << x << "," << y;
        }
    EXPECT_GE(Count(at41), Count(at40));
    // Another picture makes other choices.
    EXPECT_FALSE(SameMask(RevealMask(style, W, H, 40, 100), at40)) << "style " << style;
  }
  // Dissolve shows about Progress percent of the pixels.
  const double share = double(Count(RevealMask(169, 200, 150, 40, 1234))) / (200 * 150);
  EXPECT_NEAR(share, 0.40, 0.02);
}

// ---------------------------------------------------------------------------
// Channel mix.

TEST(ChannelMix, ChannelsArriveOneAfterAnother) {
  const int W = 5, H = 3;
  const std::uint32_t seed = 31337;
  util::SharedRandom::Seed(5);
  // The order the style will use, from the same seeded draws.
  util::SharedRandom::Seed(seed);
  const int first = util::SharedRandom::Next(3);
  int second;
  do second = util::SharedRandom::Next(3); while (second == first);
  const int third = 3 - first - second;
  util::SharedRandom::Seed(5);

  auto frame = [&](int progress) {
    Bitmap screen(W, H, gfx::RGB(200, 200, 200)), picture(W, H, gfx::RGB(10, 10, 10));
    picture.SetSeed(seed);
    EffectTable[172].Proc(screen, picture, W, H, 0, 0, progress);
    EXPECT_EQ(util::SharedRandom::State(), 5u);
    const std::uint8_t* p = screen.Row(1) + 3 * 2;
    return std::vector<int>{p[0], p[1], p[2]};
  };
  // Blending by a means d + floor((s - d) * a / 256); with s < d the floor
  // rounds away from zero. At 20: a = 155, 200 + floor(-190 * 155 / 256) = 84.
  struct Case {
    int progress, first, second, third;
  };
  for (Case c : {Case{20, 84, 200, 200}, Case{33, 10, 200, 200}, Case{50, 10, 102, 200},
                 Case{66, 10, 10, 200}, Case{67, 10, 10, 194}, Case{99, 10, 10, 10}}) {
    std::vector<int> px = frame(c.progress);
    EXPECT_EQ(px[first], c.first) << c.progress;
    EXPECT_EQ(px[second], c.second) << c.progress;
    EXPECT_EQ(px[third], c.third) << c.progress;
  }
}

TEST(ChannelMix, OrderVariesBetweenPictures) {
  std::vector<bool> firstSeen(3);
  for (std::uint32_t seed = 1; seed < 40; ++seed) {
    Bitmap screen(2, 2, 0), picture(2, 2, gfx::RGB(255, 255, 255));
    picture.SetSeed(seed);
    EffectTable[172].Proc(screen, picture, 2, 2, 0, 0, 33);
    const std::uint8_t* p = screen.Row(0);
    int replaced = 0;
    for (int ch = 0; ch < 3; ++ch)
      if (p[ch] == 255) {
        firstSeen[ch] = true;
        ++replaced;
      }
    EXPECT_EQ(replaced, 1);
  }
  EXPECT_TRUE(firstSeen[0] && firstSeen[1] && firstSeen[2]);
}

// ---------------------------------------------------------------------------
// Pixel styles on a picture 801 pixels wide (2403 bytes of pixels, 1 byte of
// padding per row): only pixel bytes change.

TEST(PixelStyles, LeaveRowPaddingAlone) {
  const int W = 801, H = 40;
  ASSERT_EQ(Bitmap::StrideFor(W), 2404);
  for (int style : {168, 169, 170, 171, 172}) {
    for (int progress : {20, 45, 50, 55, 80}) {
      Bitmap screen = Pattern(W, H, 9), picture = Pattern(W, H, 200);
      for (int y = 0; y < H; ++y) {
        screen.Row(y)[2403] = 0xAB;
        picture.Row(y)[2403] = 0xCD;
      }
      FrameInputs in = ComputeFrameInputs(W, H, progress, 1);
      EffectTable[style].Proc(screen, picture, W, H, in.X, in.Y, progress);
      for (int y = 0; y < H; ++y)
        ASSERT_EQ(screen.Row(y)[2403], 0xAB) << "style " << style << " at " << progress;
      // And they did draw.
      EXPECT_FALSE(screen.SamePixels(Pattern(W, H, 9))) << "style " << style << " at " << progress;
    }
  }
}

// The region procedures never change the picture and keep the old content
// outside their region; the full set is exercised on an odd size.
TEST(ProcedureStyles, EveryStyleDrawsOnlyOldOrNewPixelsOnOddSizes) {
  for (int style = 128; style <= 172; ++style) {
    for (auto [W, H] : {std::pair{37, 23}, std::pair{23, 37}, std::pair{1, 1}}) {
      const Bitmap old(W, H, kOld);
      const Bitmap picture(W, H, kNew);
      for (int progress : {1, 50, 99}) {
        Bitmap screen = old;
        FrameInputs in = ComputeFrameInputs(W, H, progress, 1);
        EffectTable[style].Proc(screen, picture, W, H, in.X, in.Y, progress);
        EXPECT_EQ(picture.Pixel(0, 0), kNew);
        if (style == 168 || style == 172) continue;  // blends
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x) {
            const gfx::Color c = screen.Pixel(x, y);
            ASSERT_TRUE(c == kOld || c == kNew) << "style " << style << " " << W << "x" << H;
          }
      }
    }
  }
}

// A style drawn with the old picture taken as it goes must give the same
// bytes as the old picture copied first and the procedure drawn over it,
// whatever Screen held before (here: another picture, with row padding of
// its own that must survive). Sizes: odd widths past and around the
// dissolve's 32-pixel runs, a tall narrow one, one pixel; the progresses include the pixelate blend window's edges
// and both ends of the push and squeeze.
TEST(ProcedureStyles, TakingTheOldPictureAsTheyGoWritesTheSameBytes) {
  for (auto [W, H] : {std::pair{203, 61}, std::pair{70, 9}, std::pair{23, 97}, std::pair{1, 1}}) {
    const Bitmap old = Pattern(W, H, 5), picture = Pattern(W, H, 140);
    Bitmap stale = Pattern(W, H, 77);
    const std::size_t pad = Bitmap::StrideFor(W) - std::size_t(W) * 3;
    for (int y = 0; y < H && pad > 0; ++y) stale.Row(y)[W * 3] = 0xAB;
    for (int style = 128; style <= 172; ++style) {
      if (!ProcedureTakesOldBeneath(style)) continue;
      // The dissolve's vector path that reads the old picture, and without it.
      for (bool vector : {true, false}) {
        if (!vector && style != 169) continue;
        SetDissolveOverAvx2ForTesting(vector);
        for (int progress : {1, 5, 33, 40, 41, 50, 51, 59, 60, 77, 99, 100}) {
          const FrameInputs in = ComputeFrameInputs(W, H, progress, 4);
          Bitmap want = old;
          EffectTable[style].Proc(want, picture, W, H, in.X, in.Y, in.Progress);
          Bitmap got = stale;
          {
            TOldBeneath beneath(old);
            EffectTable[style].Proc(got, picture, W, H, in.X, in.Y, in.Progress);
            if (!beneath.Taken()) gfx::CopyRect(got, 0, 0, old, old.Bounds());
          }
          EXPECT_TRUE(got.SamePixels(want)) << "style " << style << " at " << progress << " on "
                                            << W << "x" << H << (vector ? "" : " (plain path)");
          for (int y = 0; y < H && pad > 0; ++y)
            EXPECT_EQ(got.Row(y)[W * 3], 0xAB) << "style " << style << " padding";
        }
        SetDissolveOverAvx2ForTesting(true);
      }
    }
  }
  // Outside a TOldBeneath nothing is taken: Take hands out nothing.
  Bitmap screen(4, 4);
  EXPECT_EQ(TOldBeneath::Take(screen), nullptr);
}

}  // namespace
}  // namespace transitions
