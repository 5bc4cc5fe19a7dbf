#include <gtest/gtest.h>

#include <vector>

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
