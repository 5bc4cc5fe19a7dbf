#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "gfx/Region.h"
#include "gfx/WideInt.h"

using namespace gfx;

namespace {

// Independent winding test at the centre of pixel (x, y): every edge that
// crosses the row's centre line at or left of the pixel centre adds its
// direction (a centre exactly on an edge counts as right of it).
bool WindingInside(const std::vector<Point>& pts, int x, int y) {
  int wind = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    Point a = pts[i], b = pts[(i + 1) % pts.size()];
    if (a.y == b.y) continue;
    int dir = b.y > a.y ? 1 : -1;
    if (b.y < a.y) std::swap(a, b);
    if (!(a.y <= y && y < b.y)) continue;  // centre y + 0.5 within [a.y, b.y)
    // Crossing X = a.x + (2y + 1 - 2a.y)(b.x - a.x) / (2(b.y - a.y)); compare
    // 2X <= 2x + 1 exactly, scaled by 2(b.y - a.y) > 0.
    using W = WideInt;
    W dy = W(b.y) - a.y, dx = W(b.x) - a.x;
    W lhs = W(2) * a.x * 2 * dy + W(2) * (W(2) * y + 1 - W(2) * a.y) * dx;
    W rhs = (W(2) * x + 1) * 2 * dy;
    if (lhs <= rhs) wind += dir;
  }
  return wind != 0;
}

}  // namespace

TEST(Region, RectanglesAreOrderedAndHalfOpen) {
  struct Case { int l, t, r, b; std::int64_t area; Rect bounds; } cases[] = {
      {0, 0, 10, 5, 50, {0, 0, 10, 5}},
      {10, 5, 0, 0, 50, {0, 0, 10, 5}},  // corners given the other way round
      {-7, -3, -2, 4, 35, {-7, -3, -2, 4}},
      {3, 3, 3, 9, 0, {}},
  };
  for (const auto& c : cases) {
    Region r = Region::FromRect(c.l, c.t, c.r, c.b);
    EXPECT_EQ(r.Area(), c.area);
    EXPECT_EQ(r.Bounds(), c.bounds);
    EXPECT_EQ(r.IsEmpty(), c.area == 0);
  }
  Region r = Region::FromRect(0, 0, 10, 5);
  EXPECT_TRUE(r.Contains(0, 0));
  EXPECT_TRUE(r.Contains(9, 4));
  EXPECT_FALSE(r.Contains(10, 4));
  EXPECT_FALSE(r.Contains(9, 5));
  EXPECT_FALSE(r.Contains(-1, 0));
}

TEST(Region, BooleanOperationsOnOverlappingRectangles) {
  Region a = Region::FromRect(0, 0, 10, 10), b = Region::FromRect(5, 5, 15, 15);
  EXPECT_EQ(a.Union(b).Area(), 175);
  EXPECT_EQ(a.Intersect(b), Region::FromRect(5, 5, 10, 10));
  EXPECT_EQ(a.Subtract(b).Area(), 75);
  EXPECT_FALSE(a.Subtract(b).Contains(7, 7));
  Region x = a.Xor(b);
  EXPECT_EQ(x.Area(), 150);
  EXPECT_FALSE(x.Contains(5, 5));
  EXPECT_TRUE(x.Contains(4, 5));
  EXPECT_TRUE(x.Contains(14, 14));
  EXPECT_EQ(x, a.Union(b).Subtract(a.Intersect(b)));
  EXPECT_TRUE(a.Xor(a).IsEmpty());
  EXPECT_EQ(a.Xor(Region()), a);
  EXPECT_EQ(Region().Xor(a), a);
  EXPECT_TRUE(a.Intersect(Region()).IsEmpty());
  EXPECT_TRUE(a.Intersect(Region::FromRect(10, 0, 20, 10)).IsEmpty());  // touching only
}

TEST(Region, CanonicalFormMakesEqualPixelSetsEqual) {
  // Four quarters united in scrambled order are the whole square: touching
  // boxes merge sideways and identical bands merge downwards.
  Region q = Region::FromRect(5, 5, 10, 10)
                 .Union(Region::FromRect(0, 0, 5, 5))
                 .Union(Region::FromRect(5, 0, 10, 5))
                 .Union(Region::FromRect(0, 5, 5, 10));
  EXPECT_EQ(q, Region::FromRect(0, 0, 10, 10));
  EXPECT_EQ(q.Boxes().size(), 1u);
  // Boxes are disjoint, sorted by band and by x, and never touch in a band.
  Region ring = Region::FromRect(0, 0, 30, 30).Subtract(Region::FromRect(10, 10, 20, 20));
  const auto& bx = ring.Boxes();
  ASSERT_EQ(bx.size(), 4u);
  EXPECT_EQ(bx[0], (Rect{0, 0, 30, 10}));
  EXPECT_EQ(bx[1], (Rect{0, 10, 10, 20}));
  EXPECT_EQ(bx[2], (Rect{20, 10, 30, 20}));
  EXPECT_EQ(bx[3], (Rect{0, 20, 30, 30}));
}

TEST(Region, RectangleListsSkipEmptyRectanglesAndUniteTheRest) {
  std::vector<Rect> rs = {{0, 0, 4, 4}, {2, 2, 6, 6}, {5, 0, 3, 9} /* Right < Left */,
                          {0, 7, 8, 7} /* no height */, {4, 0, 6, 2}};
  Region r = Region::FromRects(rs.data(), rs.size());
  Region want = Region::FromRect(0, 0, 4, 4).Union(Region::FromRect(2, 2, 6, 6)).Union(
      Region::FromRect(4, 0, 6, 2));
  EXPECT_EQ(r, want);
  EXPECT_EQ(r.Area(), 16 + 16 - 4 + 4);
  EXPECT_TRUE(Region::FromRects(rs.data() + 2, 2).IsEmpty());
  EXPECT_TRUE(Region::FromRects(nullptr, 0).IsEmpty());

  // Thousands of overlapping squares: the same pixels as uniting them one by one.
  std::vector<Rect> many;
  Region slow;
  for (int i = 0; i < 40; ++i)
    for (int j = 0; j < 30; ++j)
      if ((i * 7 + j * 13) % 5 != 0) {
        Rect s{i * 6 - 5, j * 6 - 5, i * 6 + 5, j * 6 + 5};
        many.push_back(s);
        slow = slow.Union(Region::FromRect(s));
      }
  EXPECT_EQ(Region::FromRects(many.data(), many.size()), slow);
}

TEST(Region, AxisAlignedPolygonsCoverExactlyTheirOutline) {
  // A rectangle outlined clockwise and anticlockwise, and an L shape.
  std::vector<Point> cw = {{2, 3}, {12, 3}, {12, 8}, {2, 8}};
  std::vector<Point> ccw = {{2, 3}, {2, 8}, {12, 8}, {12, 3}};
  EXPECT_EQ(Region::FromPolygon(cw), Region::FromRect(2, 3, 12, 8));
  EXPECT_EQ(Region::FromPolygon(ccw), Region::FromRect(2, 3, 12, 8));
  std::vector<Point> ell = {{0, 0}, {4, 0}, {4, 6}, {10, 6}, {10, 9}, {0, 9}};
  EXPECT_EQ(Region::FromPolygon(ell),
            Region::FromRect(0, 0, 4, 9).Union(Region::FromRect(4, 6, 10, 9)));
  // Fewer than three points, or all on one line, give nothing.
  std::vector<Point> two = {{0, 0}, {5, 5}};
  std::vector<Point> line = {{0, 0}, {5, 5}, {10, 10}};
  EXPECT_TRUE(Region::FromPolygon(two).IsEmpty());
  EXPECT_TRUE(Region::FromPolygon(line).IsEmpty());
}

TEST(Region, PolygonsFillByTheWindingRule) {
  // Pentagram: the inner pentagon has winding 2, so it is filled (the
  // even-odd rule would leave it empty).
  std::vector<Point> star = {{50, 0}, {79, 90}, {2, 34}, {98, 34}, {21, 90}};
  Region s = Region::FromPolygon(star);
  EXPECT_TRUE(s.Contains(50, 50));
  EXPECT_TRUE(s.Contains(50, 5));
  EXPECT_FALSE(s.Contains(5, 80));
  // A square traced twice in the same direction is still just the square;
  // two squares traced in opposite directions and overlapping cancel out in
  // the overlap.
  std::vector<Point> twice = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0},
                              {10, 0}, {10, 10}, {0, 10}};
  EXPECT_EQ(Region::FromPolygon(twice), Region::FromRect(0, 0, 10, 10));
  std::vector<Point> opposite = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0},
                                 {5, 0}, {5, 10}, {15, 10}, {15, 0}, {5, 0}};
  Region o = Region::FromPolygon(opposite);
  EXPECT_TRUE(o.Contains(2, 5));
  EXPECT_FALSE(o.Contains(7, 5));
  EXPECT_TRUE(o.Contains(12, 5));
}

TEST(Region, PolygonPixelsAreTheCentresInside) {
  // Right triangle with legs of 10: centres on the hypotenuse are out.
  std::vector<Point> tri = {{0, 0}, {10, 0}, {0, 10}};
  Region t = Region::FromPolygon(tri);
  EXPECT_EQ(t.Area(), 45);
  EXPECT_TRUE(t.Contains(8, 0));
  EXPECT_FALSE(t.Contains(9, 0));
  EXPECT_TRUE(t.Contains(0, 8));
  EXPECT_FALSE(t.Contains(0, 9));

  // Many pseudo-random polygons (self-intersecting, with repeated and
  // collinear points) against the direct winding test at every pixel centre.
  std::uint32_t seed = 12345;
  auto rnd = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 8) % std::uint32_t(n));
  };
  for (int iter = 0; iter < 300; ++iter) {
    std::vector<Point> pts(std::size_t(3 + rnd(6)));
    for (auto& p : pts) p = {rnd(40) - 5, rnd(40) - 5};
    Region r = Region::FromPolygon(pts);
    for (int y = -6; y < 36; ++y)
      for (int x = -6; x < 36; ++x)
        ASSERT_EQ(r.Contains(x, y), WindingInside(pts, x, y)) << "polygon " << iter << " at " << x << "," << y;
  }
}

TEST(Region, HugeAndNegativeCoordinatesStayExactNearTheFrameAndCheap) {
  // A triangle with far-away vertices: near the origin its pixels are those
  // of the exact winding test; it is built quickly and stays bounded.
  std::vector<Point> tri = {{-2000000000, -1900000000}, {2100000000, 40}, {-300, 2000000000}};
  Region r = Region::FromPolygon(tri);
  Region e = Region::FromEllipse(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  Region rr = Region::FromRoundRect(-1000000000, -5, 2000000000, 1000, 2000000000, 2000000000);
  Region big = Region::FromRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  for (int y = -50; y < 50; y += 3)
    for (int x = -50; x < 50; x += 3) EXPECT_EQ(r.Contains(x, y), WindingInside(tri, x, y));
  EXPECT_TRUE(e.Contains(0, 0));
  EXPECT_TRUE(rr.Contains(0, 500));
  EXPECT_TRUE(big.Contains(0, 0));
  EXPECT_TRUE(big.Contains(-100000, 100000));
  EXPECT_FALSE(big.Contains(-1000000, 1000000));  // beyond the clipping square
  for (const Region* g : {&r, &e, &rr, &big}) {
    Rect b = g->Bounds();
    EXPECT_GE(b.Left, -(1 << 18));
    EXPECT_LE(b.Right, 1 << 18);
    EXPECT_GE(b.Top, -(1 << 18));
    EXPECT_LE(b.Bottom, 1 << 18);
    EXPECT_GT(g->Area(), 0);
  }
  // Operations on huge regions neither overflow nor lose the frame.
  EXPECT_EQ(big.Intersect(Region::FromRect(-5, -5, 5, 5)), Region::FromRect(-5, -5, 5, 5));
  EXPECT_TRUE(big.Xor(big).IsEmpty());
  Region moved = Region::FromRect(0, 0, 10, 10);
  moved.Offset(INT_MAX, INT_MIN);
  EXPECT_FALSE(moved.Contains(0, 0));
}

TEST(Region, EllipsesAreSymmetricFillTheirBoxAndApproachTheTrueArea) {
  struct Case { int l, t, r, b; } cases[] = {{0, 0, 10, 10}, {0, 0, 200, 100}, {-31, 7, 20, 60},
                                             {0, 0, 3, 7}, {5, 5, 6, 6}};
  for (const auto& c : cases) {
    Region e = Region::FromEllipse(c.l, c.t, c.r, c.b);
    int w = c.r - c.l, h = c.b - c.t;
    EXPECT_EQ(e.Bounds(), (Rect{c.l, c.t, c.r, c.b})) << w << "x" << h;
    for (int y = c.t; y < c.b; ++y)
      for (int x = c.l; x < c.r; ++x) {
        int mx = c.l + c.r - 1 - x, my = c.t + c.b - 1 - y;
        ASSERT_EQ(e.Contains(x, y), e.Contains(mx, y));
        ASSERT_EQ(e.Contains(x, y), e.Contains(x, my));
      }
    if (w >= 100) {
      EXPECT_NEAR(double(e.Area()), M_PI * w * h / 4, 0.02 * w * h);
    }
  }
  // Given corners the other way round: the same ellipse.
  EXPECT_EQ(Region::FromEllipse(10, 10, 0, 0), Region::FromEllipse(0, 0, 10, 10));
  // The 10 x 10 circle, row by row.
  const char* rows[] = {"...####...", ".########.", ".########.", "##########", "##########",
                        "##########", "##########", ".########.", ".########.", "...####..."};
  Region c = Region::FromEllipse(0, 0, 10, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(c.Contains(x, y), rows[y][x] == '#') << x << "," << y;
}

TEST(Region, RoundRectanglesCutTheirCornersAndClampTheEllipse) {
  // Corners of 6 x 4 on a 20 x 10 rectangle: the middle rows and columns
  // are full, the corners are cut symmetrically.
  Region r = Region::FromRoundRect(0, 0, 20, 10, 6, 4);
  EXPECT_EQ(r.Bounds(), (Rect{0, 0, 20, 10}));
  EXPECT_FALSE(r.Contains(0, 0));
  EXPECT_FALSE(r.Contains(19, 9));
  EXPECT_TRUE(r.Contains(0, 2));
  EXPECT_TRUE(r.Contains(3, 0));
  EXPECT_TRUE(r.Contains(16, 9));
  EXPECT_EQ(r.Intersect(Region::FromRect(3, 0, 17, 10)), Region::FromRect(3, 0, 17, 10));
  EXPECT_EQ(r.Intersect(Region::FromRect(0, 2, 20, 8)), Region::FromRect(0, 2, 20, 8));
  // An ellipse larger than the rectangle becomes the inscribed ellipse; a
  // zero ellipse is the plain rectangle.
  EXPECT_EQ(Region::FromRoundRect(0, 0, 30, 12, 300, 120), Region::FromEllipse(0, 0, 30, 12));
  EXPECT_EQ(Region::FromRoundRect(0, 0, 30, 12, 0, 5), Region::FromRect(0, 0, 30, 12));
  // The curved-reveal shape: the corner ellipse is cut to the rectangle's
  // height, so the right edge is half an ellipse 1600 wide and 610 high
  // centred on column -400 and row 300. On row 0 (599/2 rows above the
  // centre) it ends where (2x + 1 + 800)^2 <= 1600^2 (610^2 - 599^2) / 610^2.
  Region curve = Region::FromRoundRect(-1600, -5, 400, 605, 1600, 1600);
  EXPECT_TRUE(curve.Contains(399, 300));
  EXPECT_FALSE(curve.Contains(400, 300));
  EXPECT_TRUE(curve.Contains(-250, 0));
  EXPECT_FALSE(curve.Contains(-249, 0));
  EXPECT_TRUE(curve.Contains(-250, 599));
  EXPECT_FALSE(curve.Contains(-249, 599));
}

TEST(Region, OffsetMovesEveryBox) {
  Region r = Region::FromRect(0, 0, 4, 4).Union(Region::FromRect(6, 0, 8, 2));
  Region m = r;
  m.Offset(-3, 5);
  EXPECT_EQ(m, Region::FromRect(-3, 5, 1, 9).Union(Region::FromRect(3, 5, 5, 7)));
  EXPECT_EQ(m.Area(), r.Area());
}
