#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "gfx/Region.h"
#include "gfx/WideInt.h"

using namespace gfx;

namespace {

// Independent winding test at the top-left corner (x, y) of a pixel: every
// edge that crosses the line y at or left of x adds its direction (a corner
// lying exactly on an edge counts as right of it). Edges cover the lines
// from their upper end to just above their lower end.
bool WindingInside(const std::vector<Point>& pts, int x, int y) {
  int wind = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    Point a = pts[i], b = pts[(i + 1) % pts.size()];
    if (a.y == b.y) continue;
    int dir = b.y > a.y ? 1 : -1;
    if (b.y < a.y) std::swap(a, b);
    if (!(a.y <= y && y < b.y)) continue;
    // Crossing X = a.x + (y - a.y)(b.x - a.x) / (b.y - a.y); compare X <= x
    // exactly, scaled by b.y - a.y > 0.
    using W = WideInt;
    W dy = W(b.y) - a.y, dx = W(b.x) - a.x;
    if (W(a.x) * dy + (W(y) - a.y) * dx <= W(x) * dy) wind += dir;
  }
  return wind != 0;
}

// The corner curve as an integer midpoint ellipse walk traces it, step by
// step: the ellipse in a box of a + 1 columns and b + 1 rows, from its
// middle row outwards; entry v is the number of pixels cut off each side of
// row v (v = 0 is the middle row). The walk ends once its inset passes the
// middle column, which for narrow, tall ellipses is before the last rows.
std::vector<std::int64_t> WalkInsets(std::int64_t a, std::int64_t b) {
  std::vector<std::int64_t> inset{0};
  const std::int64_t b1 = b & 1;
  std::int64_t dx = 4 * (1 - a) * b * b, dy = 4 * (b1 + 1) * a * a;
  std::int64_t err = dx + dy + b1 * a * a, u = 0;
  while (2 * u <= a) {
    const std::int64_t e2 = 2 * err;
    if (e2 >= dx) {
      ++u;
      dx += 8 * b * b;
      err += dx;
    }
    if (e2 <= dy) {
      dy += 8 * a * a;
      err += dy;
      inset.push_back(u);
    }
  }
  return inset;
}

// The rows of FromRoundRect(l, t, r, b, ew, eh) built from the walk: the
// shape leaves out the box's last column and row, the corner ellipse is cut
// to the box, corners under two pixels leave the rectangle, and rows the
// walk does not reach keep the inset of the last row it reached.
Region ModelRoundRect(int l, int t, int r, int b, int ew, int eh) {
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  --r;
  --b;
  ew = std::min(r - l, std::abs(ew));
  eh = std::min(b - t, std::abs(eh));
  if (ew < 2 || eh < 2) return Region::FromRect(l, t, r, b);
  const std::vector<std::int64_t> walk = WalkInsets(ew - 1, eh - 1);
  const int half = (eh - 1) / 2, topMid = t + half, bottomMid = b - eh + eh / 2;
  std::vector<Rect> rows;
  for (int y = t; y < b; ++y) {
    int v = y <= topMid ? topMid - y : std::max(0, y - bottomMid);
    int u = int(walk[std::min<std::size_t>(std::size_t(v), walk.size() - 1)]);
    rows.push_back({l + u, y, r - u, y + 1});
  }
  return Region::FromRects(rows.data(), rows.size());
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

TEST(Region, PolygonPixelsAreThoseWhoseTopLeftCornerIsInside) {
  // Right triangle with legs of 10: a pixel is in when its top-left corner
  // is inside or on a left edge, so the corners on the hypotenuse are out
  // and each row ends one pixel further right than with centres.
  std::vector<Point> tri = {{0, 0}, {10, 0}, {0, 10}};
  Region t = Region::FromPolygon(tri);
  EXPECT_EQ(t.Area(), 55);
  EXPECT_TRUE(t.Contains(9, 0));
  EXPECT_FALSE(t.Contains(10, 0));
  EXPECT_TRUE(t.Contains(0, 9));
  EXPECT_FALSE(t.Contains(0, 10));
  EXPECT_TRUE(t.Contains(4, 5));
  EXPECT_FALSE(t.Contains(5, 5));
  // The other half of the square: its slanted edge is a left edge, and the
  // corners on it are in. The two halves tile the square exactly.
  std::vector<Point> mirrored = {{10, 0}, {10, 10}, {0, 10}};
  Region m = Region::FromPolygon(mirrored);
  EXPECT_EQ(m.Area(), 45);
  EXPECT_TRUE(m.Intersect(t).IsEmpty());
  EXPECT_EQ(m.Union(t), Region::FromRect(0, 0, 10, 10));
  EXPECT_TRUE(m.Contains(5, 5));
  EXPECT_FALSE(m.Contains(4, 5));
  EXPECT_TRUE(m.Contains(9, 1));
  EXPECT_FALSE(m.Contains(9, 0));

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

TEST(Region, EllipsesLeaveOutTheLastRowAndColumnAndAreSymmetric) {
  // The ellipse fills the box less its last column and row; it is
  // symmetric in that reduced box and close to the true area.
  struct Case { int l, t, r, b; } cases[] = {{0, 0, 10, 10}, {0, 0, 201, 101}, {-31, 7, 20, 60},
                                             {0, 0, 4, 8}, {0, 0, 3, 7}, {-9, -2, -1, 40}};
  for (const auto& c : cases) {
    Region e = Region::FromEllipse(c.l, c.t, c.r, c.b);
    const int r = c.r - 1, b = c.b - 1, w = r - c.l, h = b - c.t;
    EXPECT_EQ(e.Bounds(), (Rect{c.l, c.t, r, b})) << w << "x" << h;
    for (int y = c.t; y < b; ++y)
      for (int x = c.l; x < r; ++x) {
        int mx = c.l + r - 1 - x, my = c.t + b - 1 - y;
        ASSERT_EQ(e.Contains(x, y), e.Contains(mx, y));
        ASSERT_EQ(e.Contains(x, y), e.Contains(x, my));
      }
    if (w >= 100) {
      EXPECT_NEAR(double(e.Area()), M_PI * w * h / 4, 0.02 * w * h);
    }
  }
  // Given corners the other way round: the same ellipse.
  EXPECT_EQ(Region::FromEllipse(10, 10, 0, 0), Region::FromEllipse(0, 0, 10, 10));
  // The circle of box 10 x 10, row by row: 9 x 9 pixels.
  const char* rows[] = {"...###....", ".#######..", ".#######..", "#########.", "#########.",
                        "#########.", ".#######..", ".#######..", "...###....", ".........."};
  Region c = Region::FromEllipse(0, 0, 10, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(c.Contains(x, y), rows[y][x] == '#') << x << "," << y;
  // Boxes under three pixels wide or high are the reduced rectangle, put in
  // order: a zero-width box gives the column left of it.
  EXPECT_EQ(Region::FromEllipse(0, 0, 2, 9), Region::FromRect(0, 0, 1, 8));
  EXPECT_EQ(Region::FromEllipse(0, 0, 0, 5), Region::FromRect(-1, 0, 0, 4));
  EXPECT_TRUE(Region::FromEllipse(5, 5, 6, 6).IsEmpty());
}

TEST(Region, CurvesFollowTheMidpointWalkRowByRow) {
  // Every ellipse and rounded rectangle of a table, and many seeded ones,
  // against the shape built from the step-by-step walk of its corner.
  struct Case { int l, t, r, b, ew, eh; };
  std::vector<Case> cases = {
      {0, 0, 20, 10, 6, 4}, {0, 0, 30, 12, 300, 120}, {0, 0, 30, 12, 0, 5}, {0, 0, 30, 12, 2, 2},
      {0, 0, 30, 12, 3, -3}, {40, 30, -10, -20, 17, 9}, {-1600, -5, 400, 605, 1600, 1600},
      {0, 0, 5, 60, 5, 60}, {0, 0, 60, 5, 60, 5}, {0, 0, 100, 90, 4, 80}, {0, 0, 9, 300, 9, 300}};
  for (int w = 0; w <= 41; ++w)
    for (int h = 0; h <= 41; h += (w % 5 == 0 ? 1 : 7)) cases.push_back({0, 0, w, h, w, h});
  std::uint32_t seed = 99;
  auto rnd = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 8) % std::uint32_t(n));
  };
  for (int i = 0; i < 1500; ++i)
    cases.push_back({rnd(200) - 100, rnd(200) - 100, rnd(200) - 100, rnd(200) - 100,
                     rnd(260) - 30, rnd(260) - 30});
  for (const Case& c : cases) {
    ASSERT_EQ(Region::FromRoundRect(c.l, c.t, c.r, c.b, c.ew, c.eh),
              ModelRoundRect(c.l, c.t, c.r, c.b, c.ew, c.eh))
        << c.l << "," << c.t << "," << c.r << "," << c.b << " corner " << c.ew << "x" << c.eh;
  }
  // An ellipse is the rounded rectangle whose corner is the whole box.
  for (int i = 0; i < 300; ++i) {
    int l = rnd(120) - 60, t = rnd(120) - 60, r = rnd(120) - 60, b = rnd(120) - 60;
    ASSERT_EQ(Region::FromEllipse(l, t, r, b), ModelRoundRect(l, t, r, b, std::abs(r - l), std::abs(b - t)));
  }
}

TEST(Region, RoundRectanglesCutTheirCornersAndClampTheEllipse) {
  // Corners of 6 x 4 on a 20 x 10 box: the shape covers 19 x 9 pixels, the
  // middle rows and columns are full, the corners are cut symmetrically.
  Region r = Region::FromRoundRect(0, 0, 20, 10, 6, 4);
  EXPECT_EQ(r.Bounds(), (Rect{0, 0, 19, 9}));
  EXPECT_FALSE(r.Contains(0, 0));
  EXPECT_TRUE(r.Contains(1, 0));
  EXPECT_TRUE(r.Contains(17, 0));
  EXPECT_FALSE(r.Contains(18, 0));
  EXPECT_FALSE(r.Contains(0, 8));
  EXPECT_TRUE(r.Contains(0, 1));
  EXPECT_TRUE(r.Contains(18, 7));
  EXPECT_EQ(r.Area(), 19 * 9 - 4);
  // An ellipse larger than the box becomes the inscribed ellipse; a corner
  // under two pixels is the plain reduced rectangle.
  EXPECT_EQ(Region::FromRoundRect(0, 0, 30, 12, 300, 120), Region::FromEllipse(0, 0, 30, 12));
  EXPECT_EQ(Region::FromRoundRect(0, 0, 30, 12, 0, 5), Region::FromRect(0, 0, 29, 11));
  EXPECT_EQ(Region::FromRoundRect(0, 0, 30, 12, 1, 50), Region::FromRect(0, 0, 29, 11));
  // Huge curves stay exact: a corner 2^16 wide and high (its products need
  // more than 64 bits) against the walk, on the rows near the frame.
  const int big = 1 << 16;
  Region huge = Region::FromRoundRect(-big, -big, 300, 200, big, big);
  Region model = ModelRoundRect(-big, -big, 300, 200, big, big);
  // Around the point of the bottom-right corner curve at 45 degrees.
  Region frame = Region::FromRect(-9700, -9800, -8900, -9000);
  EXPECT_EQ(huge.Intersect(frame), model.Intersect(frame));
  EXPECT_FALSE(huge.Intersect(frame).IsEmpty());
}

TEST(Region, OffsetMovesEveryBox) {
  Region r = Region::FromRect(0, 0, 4, 4).Union(Region::FromRect(6, 0, 8, 2));
  Region m = r;
  m.Offset(-3, 5);
  EXPECT_EQ(m, Region::FromRect(-3, 5, 1, 9).Union(Region::FromRect(3, 5, 5, 7)));
  EXPECT_EQ(m.Area(), r.Area());
}
