// Helpers shared by the region-based styles: polygon and sector regions,
// point rotation, drawing the picture through a region, and a sine/cosine
// that gives the same bits on every platform (frames must be identical on
// every build, so the styles never call the C library's sin and cos).
//
// Angles are doubles (IEEE binary64): the sector and rotation arithmetic is
// done in plain double additions and multiplications, which every supported
// build evaluates identically (SSE2 floating point, no fused multiply-add).
#pragma once

#include <initializer_list>
#include <optional>
#include <vector>

#include "gfx/Bitmap.h"
#include "gfx/Geometry.h"
#include "gfx/Region.h"

namespace transitions {

using gfx::IntMax;
using gfx::IntMin;

// Polygon through the points x0, y0, x1, y1, ... (closed back to the first
// point), winding fill. An odd trailing value is ignored.
gfx::Region PolygonRegion(const std::vector<int>& xy);
gfx::Region PolygonRegion(std::initializer_list<int> xy);

// The centre (CX, CY) and Count points on the circle of radius R, starting
// at StartAngle and stepping by (EndAngle - StartAngle) / Count (the angle is
// accumulated by repeated addition), each rounded half to even; winding
// fill. The last point lies one step short of EndAngle. Count < 2 gives a
// degenerate polygon, which is empty.
gfx::Region SectorRegion(int CX, int CY, int R, double StartAngle, double EndAngle, int Count);

// Turns each point about (CX, CY) by Angle (radians; positive turns clockwise
// on screen, since y grows downwards), rounding half to even.
void RotatePoints(std::vector<gfx::Point>& Points, int CX, int CY, double Angle);
void RotatePoints(gfx::Point* Points, int Count, int CX, int CY, double Angle);

// The old picture beneath a procedure frame. While one lives on this thread,
// Screen has not had the old picture put down: a procedure that writes every
// pixel of the frame anyway takes the old picture's pixels from here as it
// goes (one pass instead of a whole-frame copy that is then overwritten).
// The caller gives one only to the styles ProcedureTakesOldBeneath names,
// all of the same size as Screen, and copies the old picture itself when
// the procedure took nothing (Taken() false: it drew nothing either).
class TOldBeneath {
 public:
  explicit TOldBeneath(const gfx::Bitmap& Old);
  ~TOldBeneath();
  TOldBeneath(const TOldBeneath&) = delete;
  TOldBeneath& operator=(const TOldBeneath&) = delete;
  bool Taken() const { return taken_; }

  // The old picture, for a procedure that now writes every pixel of Screen
  // (old or new); null when there is none or it was taken already (Screen
  // then holds the old picture or more). With WritesEveryPixel false the
  // old picture is copied onto Screen here and null is returned.
  static const gfx::Bitmap* Take(gfx::Bitmap& Screen, bool WritesEveryPixel = true);

 private:
  const gfx::Bitmap* old_;
  TOldBeneath* outer_;
  bool taken_ = false;
};

// Copies Picture (0, 0, W, H) onto Screen at (0, 0) through the region. No
// region (the empty optional) draws nothing. Under a TOldBeneath the old
// picture goes down outside the region in the same pass.
void DrawThroughRegion(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H,
                       const std::optional<gfx::Region>& Rgn);

// sin and cos of a (radians), computed with a fixed sequence of double
// operations (argument reduction by pi/2 in three parts, then polynomials),
// accurate to about one unit in the last place for |a| < 10^5.
void StableSinCos(double a, double& s, double& c);

}  // namespace transitions
