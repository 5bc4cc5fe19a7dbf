// Block copies between bitmaps: plain, through a region, and stretched.
// Everything is clipped to the bitmaps involved; nothing outside them is read
// or written, and row padding is never touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "gfx/Bitmap.h"
#include "gfx/Region.h"

namespace gfx {

// Copies `srcRect` of `src` so that its top-left lands at (dx, dy) of `dst`.
// `src` and `dst` may be the same bitmap: overlapping copies come out as if
// the source had been read completely before writing.
void CopyRect(Bitmap& dst, int dx, int dy, const Bitmap& src, const Rect& srcRect);

// Draws `src` with its top-left at (dx, dy) onto `dst`, only inside `clip`
// (clip in `dst` coordinates). An empty clip draws nothing.
void CopyThroughRegion(Bitmap& dst, const Bitmap& src, const Region& clip, int dx = 0, int dy = 0);

// One pass doing what CopyRect(dst, 0, 0, back, back.Bounds()) followed by
// CopyThroughRegion(dst, front, clip) does: every pixel inside `clip` that
// `front` covers takes front's pixel, every other pixel that `back` covers
// takes back's, the rest of dst is left alone. Each pixel is written once.
// `dst` must be neither `back` nor `front` (such calls take the two steps).
void ComposeThroughRegion(Bitmap& dst, const Bitmap& back, const Bitmap& front, const Region& clip);

// StretchBlt-style copy with nearest-pixel sampling: the source area
// (sx, sy, sw, sh) is mapped onto the destination area (dx, dy, dw, dh).
// A negative dw or dh (or sw, sh) mirrors in that direction, as the system's
// stretched copy does. `src` may be `dst`: the source is read as it was
// before the copy.
//
// Exact coverage. An area (x, w) covers the pixels between its two corner
// coordinates x and x + w, the larger one excluded: [x, x + w) for w > 0 and
// [x + w, x) for w < 0, so (10, -4) covers pixels 6, 7, 8, 9 just like
// (6, 4). The copy is mirrored horizontally when dw and sw have different
// signs (vertically likewise with dh and sh). Destination pixel i of the
// covered run (i = 0 at its smaller end) samples source pixel
// j = floor((2i + 1) * |sw| / (2 * |dw|)) counted from the smaller end of the
// source run, or from its larger end when mirrored: the source pixel under
// the centre of the destination pixel. Equal sizes thus copy pixel for
// pixel; a mirrored copy of equal size reverses the run exactly.
// Destination pixels whose sample falls outside `src` are left untouched.
void StretchCopy(Bitmap& dst, int dx, int dy, int dw, int dh, const Bitmap& src, int sx, int sy,
                 int sw, int sh);

// The pixels of `dst` that StretchCopy(dst, dx, dy, dw, dh, src, sx, sy,
// sw, sh) writes: those of the covered area inside dst whose sample falls
// inside src. They always form one rectangle (empty when none).
Rect StretchCoverage(const Bitmap& dst, int dx, int dy, int dw, int dh, const Bitmap& src, int sx,
                     int sy, int sw, int sh);
inline Rect StretchCoverage(const Bitmap& dst, const Rect& d, const Bitmap& src, const Rect& s) {
  return StretchCoverage(dst, d.Left, d.Top, d.Width(), d.Height(), src, s.Left, s.Top, s.Width(),
                         s.Height());
}

// Test seam: with false, stretched copies leave out the 64-byte permute
// path of processors with AVX-512 VBMI, so that tests reach the 16-byte
// shuffle on such processors too; true restores the normal choice. Nothing
// but tests calls it.
void SetStretchPermuteForTesting(bool enabled);

// Convenience: stretch rectangle `s` of `src` onto rectangle `d` of `dst`.
inline void StretchCopy(Bitmap& dst, const Rect& d, const Bitmap& src, const Rect& s) {
  StretchCopy(dst, d.Left, d.Top, d.Width(), d.Height(), src, s.Left, s.Top, s.Width(), s.Height());
}

// Blends the rectangle (left, top, width, height) of `picture` into the same
// rectangle of `screen`: a = MulDiv(256, percent, 100) and for every byte
// d := d + floor((s - d) * a / 256).
// Copies the pixels at byte offsets offs[0..n) of `in` to consecutive
// pixels of `out`. Eight pixels go out as three 8-byte stores; each source
// pixel is read as four bytes, so the caller guarantees one readable byte
// past every sampled pixel.
void GatherPixels(std::uint8_t* out, const std::uint8_t* in, const std::int32_t* offs, std::size_t n);

// GatherPixels for many rows by one list of offsets, planned once: the
// rows go through the same 16- to 64-byte shuffled blocks as stretched
// copies where the processor has them.
class RowGather {
 public:
  RowGather();
  ~RowGather();
  RowGather(const RowGather&) = delete;
  RowGather& operator=(const RowGather&) = delete;
  // The byte offsets of the n source pixels, in target order.
  void Plan(const std::int32_t* offs, std::size_t n);
  // The planned pixels of `in` (inBytes readable bytes; every offset must
  // lie within them) to consecutive pixels of `out`. Spare readable bytes
  // after the last pixel (up to 256) let the widest blocks run.
  void Row(std::uint8_t* out, const std::uint8_t* in, std::size_t inBytes) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

void BlendRect(Bitmap& screen, const Bitmap& picture, int percent, int left, int top, int width,
               int height);

// Blends `srcRect` of `src` over `dst` with its top-left at (dx, dy), at
// `alpha` (0 leaves dst alone, 255 copies): d := (d * (255 - alpha) +
// s * alpha + 127) / 255, per byte. Clipped to both bitmaps.
void AlphaBlend(Bitmap& dst, int dx, int dy, const Bitmap& src, const Rect& srcRect, int alpha);

}  // namespace gfx
