#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "transitions/EffectHelpers.h"
#include "transitions/RegionBuilders.h"
#include "util/Random.h"

using namespace transitions;
using gfx::Rect;
using gfx::Region;
using util::SharedRandom;

namespace {

Region Transpose(const Region& r) {
  std::vector<Rect> t;
  for (const Rect& b : r.Boxes()) t.push_back({b.Top, b.Left, b.Bottom, b.Right});
  return Region::FromRects(t.data(), t.size());
}

Region Rows(std::initializer_list<Rect> rs) {
  return Region::FromRects(rs.begin(), rs.size());
}

// The covered x-spans of row y.
std::vector<std::pair<int, int>> SpansOfRow(const Region& r, int y) {
  std::vector<std::pair<int, int>> out;
  for (const Rect& b : r.Boxes())
    if (b.Top <= y && y < b.Bottom) out.push_back({b.Left, b.Right});
  return out;
}

}  // namespace

TEST(BarsRegion, RowCodesFillEvenSlotsFirstAndOddSlotsInTheSecondPhase) {
  const int W = 100, H = 30;
  struct Case { int xp, band, rows; Region want; } cases[] = {
      // From the right, first phase: 5-pixel bars every 10 rows (the last one past H).
      {40, 0, 1, Rows({{60, 0, 100, 5}, {60, 10, 100, 15}, {60, 20, 100, 25}, {60, 30, 100, 35}})},
      {40, 0, 2, Rows({{0, 0, 40, 5}, {0, 10, 40, 15}, {0, 20, 40, 25}, {0, 30, 40, 35}})},
      // Within Band of full length: full length.
      {90, 11, 5, Rows({{0, 0, 100, 5}, {0, 10, 100, 15}, {0, 20, 100, 25}, {0, 30, 100, 35}})},
      {90, 10, 5, Rows({{10, 0, 100, 5}, {10, 10, 100, 15}, {10, 20, 100, 25}, {10, 30, 100, 35}})},
      // Alternating sides.
      {30, 0, 3, Rows({{70, 0, 100, 5}, {0, 5, 30, 10}, {70, 10, 100, 15}, {0, 15, 30, 20},
                       {70, 20, 100, 25}, {0, 25, 30, 30}, {70, 30, 100, 35}, {0, 35, 30, 40}})},
      // Second phase: even slots full, odd slots growing from the other side for 4 and 1.
      {130, 0, 4, Rows({{0, 0, 100, 5}, {70, 5, 100, 10}, {0, 10, 100, 15}, {70, 15, 100, 20},
                        {0, 20, 100, 25}, {70, 25, 100, 30}})},
      {130, 0, 1, Rows({{0, 0, 100, 5}, {70, 5, 100, 10}, {0, 10, 100, 15}, {70, 15, 100, 20},
                        {0, 20, 100, 25}, {70, 25, 100, 30}})},
      {130, 0, 5, Rows({{0, 0, 100, 5}, {0, 5, 30, 10}, {0, 10, 100, 15}, {0, 15, 30, 20},
                        {0, 20, 100, 25}, {0, 25, 30, 30}})},
      {130, 0, 3, Rows({{0, 0, 100, 5}, {0, 10, 100, 15}, {0, 20, 100, 25}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "XP " << c.xp << " rows " << c.rows);
    EXPECT_EQ(BarsRegion(c.xp, 0, W, H, c.band, c.rows, 0), c.want);
    // Columns are the same bars with x and y exchanged.
    EXPECT_EQ(BarsRegion(0, c.xp, H, W, c.band, 0, c.rows), Transpose(c.want));
  }
  EXPECT_TRUE(BarsRegion(50, 50, W, H, 0, 0, 0).IsEmpty());
  // Both parts are united.
  EXPECT_EQ(BarsRegion(40, 12, W, H, 0, 1, 2),
            BarsRegion(40, 0, W, H, 0, 1, 0).Union(BarsRegion(0, 12, W, H, 0, 0, 2)));
}

TEST(UnevenShredRegion, StripsEndWithinTheJitterAndStraightenAtTheEnd) {
  const int W = 140, H = 52;  // c = 20; H mod 5 = 2, so strips are 7 rows high
  for (int code = 1; code <= 4; ++code) {
    SCOPED_TRACE(code);
    SharedRandom::Seed(2024);
    Region r = UnevenShredRegion(60, 0, W, H, code, 0);
    for (int t = 0; t < H; t += 5) {
      auto spans = SpansOfRow(r, t);
      ASSERT_FALSE(spans.empty()) << t;
      switch (code) {
        case 1:
          ASSERT_EQ(spans.size(), 1u);
          EXPECT_EQ(spans[0].second, W);
          EXPECT_GE(spans[0].first, W - 60 - 19);
          EXPECT_LE(spans[0].first, W - 60 + 19);
          break;
        case 2:
          EXPECT_EQ(spans.front().first, 0);
          EXPECT_GE(spans.back().second, 60 - 19);
          EXPECT_LE(spans.back().second, 60 + 19);
          break;
        case 3:  // around the centre line, about XP/2 on each side
          EXPECT_TRUE(r.Contains(W / 2, t) || r.Contains(W / 2 - 1, t));
          EXPECT_FALSE(r.Contains(0, t));
          EXPECT_FALSE(r.Contains(W - 1, t));
          break;
        case 4:  // from both edges, about XP/2 each
          EXPECT_TRUE(r.Contains(0, t));
          EXPECT_TRUE(r.Contains(W - 1, t));
          EXPECT_FALSE(r.Contains(W / 2, t));
          break;
      }
    }
    // Strips are 5 apart but 5 + H mod 5 high: they overlap the next one.
    EXPECT_EQ(r.Bounds().Bottom, 50 + 7);
    // Columns: the same with x and y exchanged (same draws in the same order).
    SharedRandom::Seed(2024);
    EXPECT_EQ(UnevenShredRegion(0, 60, H, W, 0, code), Transpose(r));
  }
  // Once XP reaches W there is no jitter left: a straight full edge.
  for (int code = 1; code <= 4; ++code)
    EXPECT_EQ(UnevenShredRegion(W, 0, W, H, code, 0).Intersect(Region::FromRect(0, 0, W, H)),
              Region::FromRect(0, 0, W, H))
        << code;
}

TEST(SpeckleRegion, SolidEdgeWithSpecklesAheadThatThinOut) {
  // W = 400: zone e = 40, speckle f = 2, K = 20, near limit L = 15.
  const int W = 400, H = 1000, X = 100;
  Region frame = Region::FromRect(0, 0, W, H);
  std::vector<int> hits(21);
  SharedRandom::Seed(5);
  for (int rep = 0; rep < 8; ++rep) {
    Region r = SpeckleRegion(X, 0, W, H, 2, 0).Intersect(frame);
    EXPECT_EQ(r.Intersect(Region::FromRect(0, 0, X, H)), Region::FromRect(0, 0, X, H));
    EXPECT_TRUE(r.Subtract(Region::FromRect(0, 0, X + 40, H)).IsEmpty());  // nothing beyond the zone
    for (int y = 0; y < H; y += 2)
      for (int k = 1; k <= 20; ++k) hits[std::size_t(k)] += r.Contains(X + 2 * k - 1, y);
  }
  const double rows = 8 * H / 2;
  // Rows overlap by half a speckle, so a cell shows when either of two
  // draws chose it: 1 - (1 - q)^2 for chance q per draw.
  auto cover = [](double q) { return 1 - (1 - q) * (1 - q); };
  EXPECT_EQ(hits[1], rows);  // 2/k >= 1 for the first two squares
  EXPECT_EQ(hits[2], rows);
  EXPECT_NEAR(hits[10] / rows, cover(2.0 / 10), 0.04);
  EXPECT_NEAR(hits[18] / rows, cover(1.0 / 18), 0.03);
  // Right to left is the mirror image in distribution; at X = W it is solid.
  EXPECT_EQ(SpeckleRegion(W, 0, W, H, 1, 0).Intersect(frame), frame);
  EXPECT_EQ(SpeckleRegion(0, H, W, H, 0, 2).Intersect(frame), frame);
}

TEST(RandomSquaresRegion, OverlappingSquaresOnAGridChosenByProgress) {
  // 300 x 200 at 40: d = 200/50 + 4 = 8; squares of 16 centred every 8 pixels.
  SharedRandom::Seed(11);
  auto r = RandomSquaresRegion(300, 200, 40);
  ASSERT_TRUE(r.has_value());
  for (const Rect& b : r->Boxes()) {
    EXPECT_EQ(((b.Left % 8) + 8) % 8, 0);
    EXPECT_EQ(((b.Top % 8) + 8) % 8, 0);
  }
  // Every pixel lies in four squares, each chosen with chance 0.4: it is
  // covered with chance 1 - 0.6^4.
  double share = double(r->Intersect(Region::FromRect(0, 0, 300, 200)).Area()) / (300 * 200);
  EXPECT_NEAR(share, 1 - 0.6 * 0.6 * 0.6 * 0.6, 0.04);
}

TEST(MirrorStretchCopy, MirroredRunIsOnePixelWiderOnEachMirroredSide) {
  gfx::Bitmap src(10, 10), dst(12, 12, gfx::RGB(0, 0, 0));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) src.SetPixel(x, y, gfx::RGB(10 + x, 10 + y, 1));
  // Source (8, 2, 14, 4) is clipped to (8, 2, 10, 4): two columns.
  MirrorStretchCopy(dst, Rect{3, 2, 7, 4}, src, Rect{8, 2, 14, 4}, true, false);
  // Target columns 2..7 (six pixels) take source columns 9, 9, 9, 8, 8, 8.
  const int want[] = {9, 9, 9, 8, 8, 8};
  for (int x = 2; x <= 7; ++x) EXPECT_EQ(dst.Pixel(x, 3), src.Pixel(want[x - 2], 3)) << x;
  EXPECT_EQ(dst.Pixel(1, 3), gfx::RGB(0, 0, 0));
  EXPECT_EQ(dst.Pixel(8, 3), gfx::RGB(0, 0, 0));
  EXPECT_EQ(dst.Pixel(4, 1), gfx::RGB(0, 0, 0));  // not mirrored vertically: rows 2..3 only
  // A source wholly outside the bitmap draws nothing.
  gfx::Bitmap untouched(12, 12, gfx::RGB(0, 0, 0));
  MirrorStretchCopy(untouched, Rect{0, 0, 5, 5}, src, Rect{20, 0, 30, 5}, true, true);
  EXPECT_TRUE(untouched.SamePixels(gfx::Bitmap(12, 12, gfx::RGB(0, 0, 0))));
}

namespace {

// A picture whose every pixel differs from its neighbours in all three bytes.
gfx::Bitmap PatternPicture(int w, int h, int salt) {
  gfx::Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = b.Row(y) + 3 * x;
      p[0] = std::uint8_t(x * 7 + y * 13 + salt);
      p[1] = std::uint8_t(x * 29 + y * 3 + 2 * salt);
      p[2] = std::uint8_t(x + y * 31 + 3 * salt + 1);
    }
  return b;
}

// The pivot written out directly: u = CX + Round(dx * c - dy * s),
// v = CY + Round(dx * s + dy * c), rounding half to even.
gfx::Bitmap ReferencePivot(gfx::Bitmap screen, const gfx::Bitmap& picture, int cx, int cy,
                           int progress) {
  double s, c;
  StableSinCos((double(100 - progress) * 3.14159265358979323846) / 200.0, s, c);
  for (int n = 0; n < screen.Height(); ++n)
    for (int m = 0; m < screen.Width(); ++m) {
      const double dx = double(m - cx), dy = double(n - cy);
      const double a = dx * c, b = dy * s, e = dx * s, f = dy * c;
      const long long u = cx + std::llrint(a - b), v = cy + std::llrint(e + f);
      if (u < 0 || u >= picture.Width() || v < 0 || v >= picture.Height()) continue;
      std::memcpy(screen.Row(n) + 3 * m, picture.Row(int(v)) + 3 * u, 3);
    }
  return screen;
}

}  // namespace

// Every path (the widest vectors the processor has, AVX2, and pixel by
// pixel) against the formula, byte for byte, on geometry that stresses the
// edges: centres outside and inside, angles at and next to 0 and a quarter
// turn, sizes that are no multiple of the vector width or the tile, narrow
// pictures, pictures smaller and larger than the screen, and pictures whose
// last row has no padding (the last pixel ends the storage). Each path runs
// both on a screen that holds the old picture and on a screen of other
// bytes given the old picture beside it, which must come out the same.
TEST(PivotCopy, VectorAndPixelPathsMatchTheFormulaOnAwkwardGeometry) {
  struct Case { int w, h, pw, ph, cx, cy; } cases[] = {
      {160, 120, 160, 120, -1, -1},   {160, 120, 160, 120, -1, 120}, {160, 120, 160, 120, 160, -1},
      {160, 120, 160, 120, 160, 120}, {131, 70, 131, 70, 65, 35},    {37, 23, 37, 23, -300, 200},
      {200, 90, 4, 90, -1, -1},       {200, 90, 4, 9, 0, 0},         {64, 64, 1, 64, 10, -1},
      {70, 40, 200, 5, 70, 40},       {17, 300, 16, 8, -1, 300},     {96, 50, 40, 20, 2000, -1500},
  };
  const int progresses[] = {0, 1, 2, 37, 50, 63, 98, 99, 100};
  for (const Case& k : cases) {
    const gfx::Bitmap picture = PatternPicture(k.pw, k.ph, 5);
    const gfx::Bitmap old = PatternPicture(k.w, k.h, 101);
    const gfx::Bitmap other = PatternPicture(k.w, k.h, 203);
    for (int progress : progresses) {
      const gfx::Bitmap want = ReferencePivot(old, picture, k.cx, k.cy, progress);
      for (PivotPath path : {PivotPath::Best, PivotPath::Avx2, PivotPath::Plain})
        for (bool besideOld : {false, true}) {
          SetPivotPathForTesting(path);
          gfx::Bitmap got = besideOld ? other : old;
          PivotCopy(got, picture, k.cx, k.cy, progress, besideOld ? &old : nullptr);
          SetPivotPathForTesting(PivotPath::Best);
          EXPECT_EQ(0, std::memcmp(got.Data(), want.Data(), want.SizeBytes()))
              << k.w << "x" << k.h << " picture " << k.pw << "x" << k.ph << " about (" << k.cx << ", "
              << k.cy << ") progress " << progress << " path " << int(path)
              << (besideOld ? " old beside" : " old in place");
        }
    }
  }
}
