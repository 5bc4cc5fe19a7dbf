/*
 * Builds polygon and sector regions, rotates points and draws a picture through a region for the
 * transition styles. SectorRegion and RotatePoints take their angles through StableSinCos and
 * round the results to whole pixels. TOldBeneath passes the old picture down the call stack
 * through a thread-local pointer instead of a parameter. DrawThroughRegion asks it for that
 * picture, and the answer decides between composing old and new in one pass and copying only the
 * new pixels.
 */
#include "transitions/EffectHelpers.h"

#include <cmath>
#include <cstdint>

#include "gfx/Blit.h"

namespace transitions {

gfx::Region PolygonRegion(const std::vector<int>& xy) {
  std::vector<gfx::Point> pts(xy.size() / 2);
  for (std::size_t i = 0; i < pts.size(); ++i) pts[i] = {xy[2 * i], xy[2 * i + 1]};
  return gfx::Region::FromPolygon(pts);
}

gfx::Region PolygonRegion(std::initializer_list<int> xy) {
  return PolygonRegion(std::vector<int>(xy));
}

void StableSinCos(double a, double& s, double& c) {
  // pi/2 split into three parts whose leading two have 33 significant bits,
  // so k * part is exact for the multiples k that occur here.
  constexpr double kTwoOverPi = 6.36619772367581382433e-01;
  constexpr double kPio2a = 1.57079632673412561417e+00;
  constexpr double kPio2b = 6.07710050630396597660e-11;
  constexpr double kPio2c = 2.02226624879595063154e-21;
  // Nearest multiple of pi/2, which leaves |r| within about pi/4: a = 3 gives k = 2 and r = 3 -
  // pi, about -0.1416.
  const double k = std::nearbyint(a * kTwoOverPi);
  // Largest part first: the later, smaller parts restore the digits of pi/2 that the first one
  // lacks. Merging or reordering these subtractions changes the resulting bits.
  double r = a - k * kPio2a;
  r = r - k * kPio2b;
  r = r - k * kPio2c;
  const double r2 = r * r;
  // Taylor series to degree 17 / 18 on |r| <= pi/4.
  double ps = -1.0 / 355687428096000.0;  // 1/17!
  ps = ps * r2 + 1.0 / 1307674368000.0;
  ps = ps * r2 - 1.0 / 6227020800.0;
  ps = ps * r2 + 1.0 / 39916800.0;
  ps = ps * r2 - 1.0 / 362880.0;
  ps = ps * r2 + 1.0 / 5040.0;
  ps = ps * r2 - 1.0 / 120.0;
  ps = ps * r2 + 1.0 / 6.0;
  const double sr = r - (r * r2) * ps;
  double pc = 1.0 / 6402373705728000.0;  // 1/18!
  pc = pc * r2 - 1.0 / 20922789888000.0;
  pc = pc * r2 + 1.0 / 87178291200.0;
  pc = pc * r2 - 1.0 / 479001600.0;
  pc = pc * r2 + 1.0 / 3628800.0;
  pc = pc * r2 - 1.0 / 40320.0;
  pc = pc * r2 + 1.0 / 720.0;
  pc = pc * r2 - 1.0 / 24.0;
  pc = pc * r2 + 0.5;
  const double cr = 1.0 - r2 * pc;
  // The quadrant picks the series and sign. The mask also works for negative k: k = -1 gives 3, so
  // s = -cr and c = sr, as for an angle near -pi/2.
  switch (static_cast<std::int64_t>(k) & 3) {
    case 0: s = sr; c = cr; break;
    case 1: s = cr; c = -sr; break;
    case 2: s = -sr; c = -cr; break;
    default: s = -cr; c = sr; break;
  }
}

gfx::Region SectorRegion(int CX, int CY, int R, double StartAngle, double EndAngle, int Count) {
  if (Count < 1) return {};
  std::vector<gfx::Point> pts;
  pts.reserve(std::size_t(Count) + 1);
  pts.push_back({CX, CY});
  const double step = (EndAngle - StartAngle) / Count;
  double angle = StartAngle;
  for (int k = 1; k <= Count; ++k) {
    double s, c;
    StableSinCos(angle, s, c);
    pts.push_back({CX + gfx::RoundHalfEven(R * c), CY + gfx::RoundHalfEven(R * s)});
    angle = angle + step;
  }
  return gfx::Region::FromPolygon(pts);
}

void RotatePoints(gfx::Point* Points, int Count, int CX, int CY, double Angle) {
  double s, c;
  StableSinCos(Angle, s, c);
  for (int i = 0; i < Count; ++i) {
    const double dx = double(Points[i].x) - CX, dy = double(Points[i].y) - CY;
    const double nx = dx * c - dy * s;
    const double ny = dx * s + dy * c;
    Points[i] = {CX + gfx::RoundHalfEven(nx), CY + gfx::RoundHalfEven(ny)};
  }
}

void RotatePoints(std::vector<gfx::Point>& Points, int CX, int CY, double Angle) {
  RotatePoints(Points.data(), int(Points.size()), CX, CY, Angle);
}

namespace {
// Innermost object of this thread. Each one remembers its predecessor, so they must be destroyed
// in reverse order of construction, on the thread that made them.
thread_local TOldBeneath* currentBeneath = nullptr;
}  // namespace

TOldBeneath::TOldBeneath(const gfx::Bitmap& Old) : old_(&Old), outer_(currentBeneath) {
  currentBeneath = this;
}

TOldBeneath::~TOldBeneath() { currentBeneath = outer_; }

const gfx::Bitmap* TOldBeneath::Take(gfx::Bitmap& Screen, bool WritesEveryPixel) {
  TOldBeneath* b = currentBeneath;
  // Only the innermost object is asked; once it is taken, an outer one is not tried.
  if (!b || b->taken_) return nullptr;
  b->taken_ = true;
  if (!WritesEveryPixel) {
    gfx::CopyRect(Screen, 0, 0, *b->old_, b->old_->Bounds());
    return nullptr;
  }
  return b->old_;
}

void DrawThroughRegion(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H,
                       const std::optional<gfx::Region>& Rgn) {
  // Returning before Take leaves Taken() false, so the caller still has to put the old picture
  // down.
  if (!Rgn || Rgn->IsEmpty()) return;
  const bool whole = W >= Picture.Width() && H >= Picture.Height();
  const gfx::Region clipped =
      whole ? gfx::Region() : Rgn->Intersect(gfx::Region::FromRect(0, 0, W, H));
  const gfx::Region& clip = whole ? *Rgn : clipped;
  if (const gfx::Bitmap* old = TOldBeneath::Take(Screen))
    gfx::ComposeThroughRegion(Screen, *old, Picture, clip);
  else
    gfx::CopyThroughRegion(Screen, Picture, clip);
}

}  // namespace transitions
