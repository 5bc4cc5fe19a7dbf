// Regions: sets of pixels made of disjoint boxes sorted into y-x bands (rows
// of boxes with equal top and bottom, boxes sorted by x inside a band, no two
// boxes of a band touching). Union, intersection, subtraction and
// exclusive-or are merges of bands; a clipped copy walks the boxes.
//
// The shapes give the pixels that Windows GDI gives for the same calls, so
// that frames come out the same as the system's regions would draw them:
// rectangles (coordinates are put in order first, as CreateRectRgn does),
// rectangle lists (ExtCreateRegion: a rectangle with Right <= Left or
// Bottom <= Top adds nothing), polygons with the winding rule
// (CreatePolygonRgn with WINDING), rounded rectangles (CreateRoundRectRgn)
// and ellipses (CreateEllipticRgn). Right and Bottom are exclusive; the
// curved shapes leave out the last column and row of their box, as the
// system's do. The Windows test suite checks these shapes against GDI32.
//
// Every region lies inside the square [-2^18, 2^18] on both axes, far
// beyond any frame: shapes reaching further are cut there, so extreme
// coordinates neither overflow nor cost more than that many rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gfx/Geometry.h"

namespace gfx {

class Region {
 public:
  Region() = default;  // the empty region
  Region(const Region&) = default;
  Region(Region&&) noexcept = default;
  Region& operator=(const Region&) = default;
  Region& operator=(Region&&) noexcept = default;
  // Hands the box storage back to this thread's pool for the next region.
  ~Region();

  static Region FromRect(int left, int top, int right, int bottom);
  static Region FromRect(const Rect& r) { return FromRect(r.Left, r.Top, r.Right, r.Bottom); }
  static Region FromRects(const Rect* rects, std::size_t count);
  static Region FromPolygon(const Point* points, std::size_t count);
  static Region FromPolygon(const std::vector<Point>& points) {
    return FromPolygon(points.data(), points.size());
  }
  static Region FromRoundRect(int left, int top, int right, int bottom, int ellipseWidth,
                              int ellipseHeight);
  static Region FromEllipse(int left, int top, int right, int bottom);

  bool IsEmpty() const { return boxes_.empty(); }
  Rect Bounds() const;
  bool Contains(int x, int y) const;
  std::int64_t Area() const;  // number of pixels
  // The boxes, disjoint, sorted by band (top) and then by x.
  const std::vector<Rect>& Boxes() const { return boxes_; }

  Region Union(const Region& other) const;
  Region Intersect(const Region& other) const;
  Region Subtract(const Region& other) const;
  Region Xor(const Region& other) const;
  void Offset(int dx, int dy);

  friend bool operator==(const Region& a, const Region& b) { return a.boxes_ == b.boxes_; }

  // Test seam: while set, FromPolygon, FromRoundRect and FromEllipse hand
  // their arguments to these builders instead (the Windows tests make the
  // shapes with the system's own region calls and compare whole frames).
  // Null restores the engine's own builders; nothing but tests sets it.
  struct ShapeBuilders {
    Region (*Polygon)(const Point* points, std::size_t count);
    Region (*RoundRect)(int left, int top, int right, int bottom, int ellipseWidth,
                        int ellipseHeight);
    Region (*Ellipse)(int left, int top, int right, int bottom);
  };
  static void SetShapeBuildersForTesting(const ShapeBuilders* builders);

 private:
  std::vector<Rect> boxes_;
};

}  // namespace gfx
