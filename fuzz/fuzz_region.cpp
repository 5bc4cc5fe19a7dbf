// Regions and copies on arbitrary shapes: builds shapes from the input
// (any coordinates, extreme ones included), combines them and checks that
// every result is in canonical band form, that the set algebra holds, and
// that copies through and stretches of any geometry stay inside the bitmaps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gfx/Bitmap.h"
#include "gfx/Blit.h"
#include "gfx/Region.h"

namespace {

class Input {
 public:
  Input(const std::uint8_t* d, std::size_t n) : d_(d), n_(n) {}
  bool More() const { return i_ < n_; }
  std::uint8_t Byte() { return i_ < n_ ? d_[i_++] : 0; }
  // Small coordinates, and with `far` now and then extreme ones. Scan-
  // converted shapes get small ones only: far-reaching polygons and
  // ellipses cost one step per row of the clipping square, which the unit
  // tests cover; here they would only slow the search down.
  int Coord(bool far = true) {
    std::int16_t v = std::int16_t(Byte() | (Byte() << 8));
    if (far && (Byte() & 31) == 0) return v >= 0 ? 2147483647 - (v & 7) : -2147483647 - 1 + (v & 7);
    return v % 2048;
  }

 private:
  const std::uint8_t* d_;
  std::size_t n_, i_ = 0;
};

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckCanonical(const gfx::Region& r) {
  const auto& b = r.Boxes();
  for (std::size_t i = 0; i < b.size(); ++i) {
    Check(b[i].Left < b[i].Right && b[i].Top < b[i].Bottom);
    Check(b[i].Left >= -(1 << 18) && b[i].Right <= (1 << 18));
    Check(b[i].Top >= -(1 << 18) && b[i].Bottom <= (1 << 18));
    if (i == 0) continue;
    const gfx::Rect& p = b[i - 1];
    if (p.Top == b[i].Top) {
      Check(p.Bottom == b[i].Bottom && p.Right < b[i].Left);  // same band: apart
    } else {
      Check(p.Bottom <= b[i].Top);  // next band below
    }
  }
}

gfx::Region Shape(Input& in) {
  switch (in.Byte() % 5) {
    case 0: return gfx::Region::FromRect(in.Coord(), in.Coord(), in.Coord(), in.Coord());
    case 1: {
      std::vector<gfx::Rect> rs(in.Byte() % 12);
      for (auto& r : rs) r = {in.Coord(), in.Coord(), in.Coord(), in.Coord()};
      return gfx::Region::FromRects(rs.data(), rs.size());
    }
    case 2: {
      std::vector<gfx::Point> pts(in.Byte() % 9);
      for (auto& p : pts) p = {in.Coord(false), in.Coord(false)};
      return gfx::Region::FromPolygon(pts);
    }
    case 3: {
      int l = in.Coord(false), t = in.Coord(false), r = in.Coord(false), b = in.Coord(false);
      return gfx::Region::FromRoundRect(l, t, r, b, in.Coord(), in.Coord());
    }
    default:
      return gfx::Region::FromEllipse(in.Coord(false), in.Coord(false), in.Coord(false),
                                      in.Coord(false));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  gfx::Region a = Shape(in), b = Shape(in);
  CheckCanonical(a);
  CheckCanonical(b);
  gfx::Region u = a.Union(b), x = a.Intersect(b), s = a.Subtract(b), e = a.Xor(b);
  for (const gfx::Region* r : {&u, &x, &s, &e}) CheckCanonical(*r);
  Check(u.Area() + x.Area() == a.Area() + b.Area());
  Check(s.Area() == a.Area() - x.Area());
  Check(e == u.Subtract(x));
  Check(gfx::Region::FromRects(u.Boxes().data(), u.Boxes().size()) == u);
  gfx::Region moved = e;
  moved.Offset(in.Coord(), in.Coord());
  CheckCanonical(moved);

  gfx::Bitmap dst(13, 7, 0x102030), src(9, 5, 0x405060);
  gfx::CopyThroughRegion(dst, src, u, in.Coord(), in.Coord());
  gfx::CopyThroughRegion(dst, dst, e, in.Coord() % 20, in.Coord() % 20);
  gfx::CopyRect(dst, in.Coord(), in.Coord(), dst, {in.Coord(), in.Coord(), in.Coord(), in.Coord()});
  int dx = in.Coord(), dy = in.Coord(), dw = in.Coord() % 64, dh = in.Coord() % 64;
  gfx::StretchCopy(dst, dx % 40, dy % 40, dw, dh, src, in.Coord(), in.Coord(), in.Coord(), in.Coord());
  gfx::BlendRect(dst, src, in.Byte() % 101, in.Coord(), in.Coord(), in.Coord(), in.Coord());
  return 0;
}
