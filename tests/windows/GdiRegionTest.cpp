// gfx::Region's shapes against GDI32's own region calls: polygons
// (CreatePolygonRgn, WINDING), ellipses (CreateEllipticRgn) and rounded
// rectangles (CreateRoundRectRgn), pixel by pixel over the shape's box and
// a margin; then whole frames of the region styles drawn once with our
// shapes and once with GDI's.
//
// Wine's GDI is the reference. One Wine defect is left out of the
// comparison, on the rows it concerns only: Wine traces a corner curve
// from its middle row outwards and stops as soon as its inset passes the
// middle column. On a narrow, tall corner (an ellipse of 3 to 7 pixels
// across and several times as high, say) that happens before the last rows
// of the corner are reached, and Wine never writes those rows: they hold
// whatever the memory held before (rectangles with left > right, far
// outside the box, or stale ones from an earlier region). Windows cannot
// be run here to show what it gives on those rows; ours keep the inset of
// the last row the walk reached. Which rows those are is worked out below
// by the same walk, step by step (WalkReach), independently of the closed
// form that gfx::Region uses.
#include <gtest/gtest.h>

#include <windows.h>
#undef RGB  // gfx::RGB is the one used here

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gfx/Blit.h"
#include "gfx/Region.h"
#include "transitions/ClassicStyles.h"
#include "transitions/FrameInputs.h"
#include "transitions/ShowEffects.h"
#include "util/Random.h"

namespace {

using gfx::Point;
using gfx::Rect;
using gfx::Region;

// A GDI region as a gfx::Region, made from its rectangles. Rows listed in
// `skip` are dropped (the rows Wine leaves unwritten).
Region FromGdi(HRGN h, const std::set<int>& skip = {}) {
  Region out;
  if (!h) return out;
  const DWORD size = GetRegionData(h, 0, nullptr);
  std::vector<std::uint8_t> buf(size);
  if (size == 0 || GetRegionData(h, size, reinterpret_cast<RGNDATA*>(buf.data())) != size) {
    ADD_FAILURE() << "GetRegionData failed";
    return out;
  }
  const auto* data = reinterpret_cast<const RGNDATA*>(buf.data());
  const auto* rects = reinterpret_cast<const RECT*>(data->Buffer);
  std::vector<Rect> rs;
  for (DWORD i = 0; i < data->rdh.nCount; ++i) {
    const RECT& r = rects[i];
    for (int y = r.top; y < r.bottom; ++y)
      if (!skip.count(y)) rs.push_back({r.left, y, r.right, y + 1});
  }
  return Region::FromRects(rs.data(), rs.size());
}

Region Without(const Region& r, const std::set<int>& rows) {
  Region out = r;
  for (int y : rows) out = out.Subtract(Region::FromRect(INT_MIN / 2, y, INT_MAX / 2, y + 1));
  return out;
}

// The number of rows from the middle that the corner walk of an ellipse in
// a box of a + 1 columns and b + 1 rows reaches before its inset passes the
// middle column (row 0 is the middle row).
int WalkReach(std::int64_t a, std::int64_t b) {
  const std::int64_t b1 = b & 1;
  std::int64_t dx = 4 * (1 - a) * b * b, dy = 4 * (b1 + 1) * a * a;
  std::int64_t err = dx + dy + b1 * a * a, u = 0;
  int reached = 0;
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
      ++reached;
    }
  }
  return reached;
}

// Rows of CreateRoundRectRgn(l, t, r, b, ew, eh) that Wine never writes.
std::set<int> UnwrittenRows(int l, int t, int r, int b, int ew, int eh) {
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  --r;
  --b;
  ew = std::min(r - l, std::abs(ew));
  eh = std::min(b - t, std::abs(eh));
  std::set<int> rows;
  if (ew < 2 || eh < 2) return rows;
  const int reach = WalkReach(ew - 1, eh - 1), half = (eh - 1) / 2;
  for (int v = reach + 1; v <= half; ++v) {
    rows.insert(t + half - v);
    rows.insert(b - eh + eh / 2 + v);
  }
  return rows;
}

struct Shape {
  char kind;  // 'P' polygon, 'E' ellipse, 'R' rounded rectangle
  std::vector<Point> points;
  int l = 0, t = 0, r = 0, b = 0, ew = 0, eh = 0;

  std::string Describe() const {
    std::ostringstream s;
    s << kind;
    if (kind == 'P') {
      for (const Point& p : points) s << " (" << p.x << "," << p.y << ")";
    } else {
      s << " " << l << "," << t << "," << r << "," << b;
      if (kind == 'R') s << " corner " << ew << "x" << eh;
    }
    return s.str();
  }
};

Shape Poly(std::vector<Point> pts) { return {'P', std::move(pts)}; }
Shape Ell(int l, int t, int r, int b) { return {'E', {}, l, t, r, b}; }
Shape Round(int l, int t, int r, int b, int ew, int eh) { return {'R', {}, l, t, r, b, ew, eh}; }

// Compares one shape; returns a description of the first difference.
std::string Compare(const Shape& s) {
  HRGN h = nullptr;
  Region ours;
  std::set<int> skip;
  if (s.kind == 'P') {
    std::vector<POINT> pts;
    for (const Point& p : s.points) pts.push_back({p.x, p.y});
    h = CreatePolygonRgn(pts.data(), int(pts.size()), WINDING);
    ours = Region::FromPolygon(s.points);
  } else if (s.kind == 'E') {
    h = CreateEllipticRgn(s.l, s.t, s.r, s.b);
    ours = Region::FromEllipse(s.l, s.t, s.r, s.b);
    skip = UnwrittenRows(s.l, s.t, s.r, s.b, std::abs(s.r - s.l), std::abs(s.b - s.t));
  } else {
    h = CreateRoundRectRgn(s.l, s.t, s.r, s.b, s.ew, s.eh);
    ours = Region::FromRoundRect(s.l, s.t, s.r, s.b, s.ew, s.eh);
    skip = UnwrittenRows(s.l, s.t, s.r, s.b, s.ew, s.eh);
  }
  // Fewer than two points is an error for GDI (no region); ours is empty.
  Region gdi = FromGdi(h, skip);
  if (h) DeleteObject(h);
  ours = Without(ours, skip);
  if (gdi == ours) return {};
  // Name the first pixel that differs, scanning the union's bounds and a
  // margin of two pixels.
  Rect box = gdi.Union(ours).Bounds();
  for (int y = box.Top - 2; y < box.Bottom + 2; ++y)
    for (int x = box.Left - 2; x < box.Right + 2; ++x)
      if (gdi.Contains(x, y) != ours.Contains(x, y)) {
        std::ostringstream m;
        m << s.Describe() << ": pixel " << x << "," << y << " is " << (gdi.Contains(x, y) ? "in" : "out")
          << " for GDI, " << (ours.Contains(x, y) ? "in" : "out") << " for ours";
        return m.str();
      }
  return s.Describe() + ": regions differ";
}

// Also checks the pixels one by one with PtInRegion over the box and a
// margin, so that a fault in reading GetRegionData cannot hide one.
void CheckWithPtInRegion(const Shape& s) {
  if (s.kind != 'P') return;
  std::vector<POINT> pts;
  for (const Point& p : s.points) pts.push_back({p.x, p.y});
  HRGN h = CreatePolygonRgn(pts.data(), int(pts.size()), WINDING);
  ASSERT_NE(h, nullptr);
  Region ours = Region::FromPolygon(s.points);
  int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
  for (const Point& p : s.points) {
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  }
  for (int y = minY - 3; y <= maxY + 3; ++y)
    for (int x = minX - 3; x <= maxX + 3; ++x)
      ASSERT_EQ(PtInRegion(h, x, y) != 0, ours.Contains(x, y)) << s.Describe() << " at " << x << "," << y;
  DeleteObject(h);
}

std::vector<Shape> AdversarialPolygons() {
  std::vector<Shape> v;
  // Edges through pixel corners and centres, every slope sign, steep and
  // shallow, both orientations.
  for (int dx = -12; dx <= 12; ++dx)
    for (int h : {1, 2, 3, 5, 8, 13}) {
      v.push_back(Poly({{20, 0}, {40, 0}, {40, h}, {20 + dx, h}}));  // slanted left edge
      v.push_back(Poly({{0, 0}, {20, 0}, {20 + dx, h}, {0, h}}));    // slanted right edge
      v.push_back(Poly({{20 + dx, h}, {40, h}, {40, 0}, {20, 0}}));  // anticlockwise
    }
  // Horizontal and vertical edges, collinear and repeated points.
  v.push_back(Poly({{2, 3}, {12, 3}, {12, 8}, {2, 8}}));
  v.push_back(Poly({{2, 3}, {7, 3}, {12, 3}, {12, 8}, {12, 8}, {2, 8}, {2, 5}}));
  v.push_back(Poly({{0, 0}, {4, 0}, {4, 6}, {10, 6}, {10, 9}, {0, 9}}));
  v.push_back(Poly({{0, 0}, {5, 5}, {10, 10}}));                    // all on one line
  v.push_back(Poly({{0, 0}, {10, 0}, {5, 0}}));                     // horizontal only
  v.push_back(Poly({{3, 3}, {3, 3}, {3, 3}}));                      // one point
  v.push_back(Poly({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));              // one pixel
  v.push_back(Poly({{0, 0}, {2, 1}, {0, 1}}));                      // a sliver
  v.push_back(Poly({{0, 0}, {7, 3}}));                              // two points
  // Self-intersecting outlines under the winding rule.
  v.push_back(Poly({{50, 0}, {79, 90}, {2, 34}, {98, 34}, {21, 90}}));
  v.push_back(Poly({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}, {0, 10}}));
  v.push_back(Poly({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {5, 0}, {5, 10}, {15, 10}, {15, 0}, {5, 0}}));
  v.push_back(Poly({{0, 0}, {20, 20}, {20, 0}, {0, 20}}));          // bow tie
  v.push_back(Poly({{0, 0}, {30, 0}, {0, 20}, {30, 20}, {15, -5}, {15, 25}}));
  // Negative coordinates and the reversed outline of each.
  v.push_back(Poly({{-20, -7}, {-3, -15}, {-1, 9}, {-17, 4}}));
  v.push_back(Poly({{-17, 4}, {-1, 9}, {-3, -15}, {-20, -7}}));
  v.push_back(Poly({{-1000, 3}, {1000, -2}, {7, 500}}));
  return v;
}

std::vector<Shape> AdversarialCurves() {
  std::vector<Shape> v;
  // Ellipses and rounded rectangles from 1 to 40 pixels in each direction
  // (odd and even), given both ways round.
  for (int w = 0; w <= 41; ++w)
    for (int h = 0; h <= 41; ++h) {
      v.push_back(Ell(0, 0, w, h));
      if ((w + h) % 3 == 0) v.push_back(Ell(w - 7, h - 5, -7, -5));
    }
  for (int w = 1; w <= 40; ++w)
    for (int h = 1; h <= 40; h += 3)
      for (int c : {0, 1, 2, 3, 4, 7, 10, 21, 40, 41, 100, -6}) {
        v.push_back(Round(0, 0, w, h, c, h / 2 + 1));
        v.push_back(Round(-3, 5, w - 3, h + 5, w / 2 + 1, c));
      }
  // Corners larger than the box, negative and zero corner sizes, swapped
  // coordinates.
  v.push_back(Round(0, 0, 30, 12, 300, 120));
  v.push_back(Round(0, 0, 30, 12, -40, -7));
  v.push_back(Round(30, 12, 0, 0, 9, 5));
  v.push_back(Round(-50, -40, -10, -5, 0, 0));
  v.push_back(Round(-1600, -5, 400, 605, 1600, 1600));
  v.push_back(Ell(-300, -200, 500, 100));
  return v;
}

std::vector<Shape> RandomShapes(int count) {
  std::uint32_t seed = 20261215;
  auto rnd = [&](int n) {
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % std::uint32_t(n));
  };
  std::vector<Shape> v;
  for (int i = 0; i < count; ++i) {
    switch (i % 4) {
      case 0:
      case 1: {
        std::vector<Point> pts(std::size_t(3 + rnd(8)));
        const int span = i % 8 < 4 ? 30 : 300;
        for (Point& p : pts) p = {rnd(span) - span / 4, rnd(span) - span / 4};
        v.push_back(Poly(std::move(pts)));
        break;
      }
      case 2: v.push_back(Ell(rnd(120) - 60, rnd(120) - 60, rnd(120) - 60, rnd(120) - 60)); break;
      default:
        v.push_back(Round(rnd(160) - 80, rnd(160) - 80, rnd(160) - 80, rnd(160) - 80, rnd(200) - 40,
                          rnd(200) - 40));
    }
  }
  return v;
}

TEST(GdiRegions, AdversarialPolygonsMatchCreatePolygonRgn) {
  for (const Shape& s : AdversarialPolygons()) {
    EXPECT_EQ(Compare(s), "");
    CheckWithPtInRegion(s);
  }
}

TEST(GdiRegions, EllipsesAndRoundRectanglesMatchTheSystem) {
  int narrow = 0;
  for (const Shape& s : AdversarialCurves()) {
    EXPECT_EQ(Compare(s), "");
    if (s.kind != 'P' && !UnwrittenRows(s.l, s.t, s.r, s.b, s.kind == 'E' ? std::abs(s.r - s.l) : s.ew,
                                        s.kind == 'E' ? std::abs(s.b - s.t) : s.eh).empty())
      ++narrow;
  }
  // The Wine defect above concerns a minority of the table only.
  EXPECT_GT(narrow, 0);
  EXPECT_LT(narrow, int(AdversarialCurves().size()) / 4);
}

TEST(GdiRegions, SeededRandomShapesMatchTheSystem) {
  const std::vector<Shape> shapes = RandomShapes(4000);
  int failures = 0;
  for (const Shape& s : shapes) {
    const std::string diff = Compare(s);
    if (!diff.empty() && ++failures <= 10) ADD_FAILURE() << diff;
  }
  EXPECT_EQ(failures, 0);
  for (std::size_t i = 0; i < shapes.size(); i += 40) CheckWithPtInRegion(shapes[i]);
}

// ---- Whole frames: the region styles with GDI's shapes and with ours ----

Region GdiPolygon(const Point* points, std::size_t count) {
  std::vector<POINT> pts;
  for (std::size_t i = 0; i < count; ++i) pts.push_back({points[i].x, points[i].y});
  HRGN h = count ? CreatePolygonRgn(pts.data(), int(count), WINDING) : nullptr;
  Region r = FromGdi(h);
  if (h) DeleteObject(h);
  return r;
}

Region GdiRoundRect(int l, int t, int r, int b, int ew, int eh) {
  HRGN h = CreateRoundRectRgn(l, t, r, b, ew, eh);
  Region out = FromGdi(h);
  if (h) DeleteObject(h);
  return out;
}

Region GdiEllipse(int l, int t, int r, int b) {
  HRGN h = CreateEllipticRgn(l, t, r, b);
  Region out = FromGdi(h);
  if (h) DeleteObject(h);
  return out;
}

const Region::ShapeBuilders kGdiShapes = {GdiPolygon, GdiRoundRect, GdiEllipse};

gfx::Bitmap Picture(int w, int h) {
  gfx::Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, gfx::RGB(x % 251, y % 241, 200 + (x + y) % 50));
  return b;
}

// One frame as the display control draws it: the old screen (black), the
// style, then the picture through the style's region (classic styles) or
// the procedure's own drawing.
gfx::Bitmap Frame(int style, const gfx::Bitmap& picture, int progress) {
  using namespace transitions;
  const int w = picture.Width(), h = picture.Height();
  gfx::Bitmap screen(w, h, gfx::RGB(0, 0, 0));
  util::SharedRandom::Seed(4242);
  const FrameInputs in = ComputeFrameInputs(w, h, progress, 4);
  if (style <= 127) {
    ClassicResult r = RunClassicStyle(style, in, screen, picture, nullptr);
    if (r.Kind == ClassicKind::Region && r.StyleRegion) gfx::CopyThroughRegion(screen, picture, *r.StyleRegion);
  } else {
    EffectTable[style].Proc(screen, picture, w, h, in.X, in.Y, in.Progress);
  }
  return screen;
}

TEST(GdiRegions, RegionStyleFramesMatchFramesDrawnWithTheSystemsShapes) {
  // Every style that draws through a region: the classic region styles and
  // the procedure styles (those that build no polygon, ellipse or rounded
  // rectangle come out the same by construction).
  std::vector<int> styles;
  for (int s = 58; s <= 117; ++s) styles.push_back(s);
  for (int s = 123; s <= 172; ++s) styles.push_back(s);
  for (auto [w, h] : {std::pair{200, 150}, std::pair{97, 131}}) {
    const gfx::Bitmap picture = Picture(w, h);
    for (int style : styles)
      for (int progress : {23, 50, 77}) {
        const gfx::Bitmap ours = Frame(style, picture, progress);
        Region::SetShapeBuildersForTesting(&kGdiShapes);
        const gfx::Bitmap gdi = Frame(style, picture, progress);
        Region::SetShapeBuildersForTesting(nullptr);
        int differ = 0;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) differ += ours.Pixel(x, y) != gdi.Pixel(x, y);
        EXPECT_EQ(differ, 0) << "style " << style << " at " << w << "x" << h << ", progress " << progress;
      }
  }
}

}  // namespace
