#include "gfx/Blit.h"
#include "gfx/WideInt.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace gfx {
namespace {

// A copy of the area `r` of `b` (for copies whose source is their target).
Bitmap Snapshot(const Bitmap& b, const Rect& r) {
  Bitmap s(r.Width(), r.Height());
  for (int y = 0; y < r.Height(); ++y)
    std::memcpy(s.Row(y), b.Row(r.Top + y) + std::size_t(r.Left) * 3, std::size_t(r.Width()) * 3);
  return s;
}

// memcpy for the short runs of narrow boxes (a bar five pixels wide is 15
// bytes): fixed-size moves that the compiler inlines, longer runs to memcpy.
inline void CopyBytes(std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
  if (n > 32) {
    std::memcpy(d, s, n);
  } else if (n >= 16) {
    std::uint64_t a[2], b[2];
    std::memcpy(a, s, 16);
    std::memcpy(b, s + n - 16, 16);
    std::memcpy(d, a, 16);
    std::memcpy(d + n - 16, b, 16);
  } else if (n >= 8) {
    std::uint64_t a, b;
    std::memcpy(&a, s, 8);
    std::memcpy(&b, s + n - 8, 8);
    std::memcpy(d, &a, 8);
    std::memcpy(d + n - 8, &b, 8);
  } else if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, s, 4);
    std::memcpy(&b, s + n - 4, 4);
    std::memcpy(d, &a, 4);
    std::memcpy(d + n - 4, &b, 4);
  } else if (n > 0) {
    d[0] = s[0];
    if (n > 1) d[1] = s[1];
    if (n > 2) d[2] = s[2];
  }
}

}  // namespace

void CopyRect(Bitmap& dst, int dx, int dy, const Bitmap& src, const Rect& srcRect) {
  // Clip the source to its bitmap, then the target to its bitmap, moving the
  // other side along.
  std::int64_t sl = srcRect.Left, st = srcRect.Top, sr = srcRect.Right, sb = srcRect.Bottom;
  std::int64_t ox = std::int64_t(dx) - sl, oy = std::int64_t(dy) - st;  // dst = src + o
  sl = std::max<std::int64_t>(sl, 0);
  st = std::max<std::int64_t>(st, 0);
  sr = std::min<std::int64_t>(sr, src.Width());
  sb = std::min<std::int64_t>(sb, src.Height());
  sl = std::max<std::int64_t>(sl, -ox);
  st = std::max<std::int64_t>(st, -oy);
  sr = std::min<std::int64_t>(sr, dst.Width() - ox);
  sb = std::min<std::int64_t>(sb, dst.Height() - oy);
  if (sr <= sl || sb <= st) return;
  const std::size_t bytes = std::size_t(sr - sl) * 3;
  const int rows = int(sb - st);
  const int tx = int(sl + ox), ty = int(st + oy);
  if (&dst == &src && ty > st) {
    // Moving down within one bitmap: copy bottom-up so no row is read after
    // being overwritten. memmove takes care of overlap within a row.
    for (int k = rows - 1; k >= 0; --k)
      std::memmove(dst.Row(ty + k) + std::size_t(tx) * 3, src.Row(int(st) + k) + sl * 3, bytes);
    return;
  }
  for (int k = 0; k < rows; ++k)
    std::memmove(dst.Row(ty + k) + std::size_t(tx) * 3, src.Row(int(st) + k) + sl * 3, bytes);
}

void CopyThroughRegion(Bitmap& dst, const Bitmap& src, const Region& clip, int dx, int dy) {
  if (clip.IsEmpty()) return;
  // Pixels of dst that both the bitmap and the placed source cover.
  const std::int64_t L = std::max<std::int64_t>(0, dx), T = std::max<std::int64_t>(0, dy);
  const std::int64_t R = std::min<std::int64_t>(dst.Width(), std::int64_t(dx) + src.Width());
  const std::int64_t B = std::min<std::int64_t>(dst.Height(), std::int64_t(dy) + src.Height());
  if (R <= L || B <= T) return;
  const Bitmap* from = &src;
  Bitmap copy;
  if (&dst == &src && (dx != 0 || dy != 0)) {
    copy = Snapshot(src, src.Bounds());
    from = &copy;
  }
  const auto& boxes = clip.Boxes();
  // Boxes are sorted by band: skip straight to the first band that reaches
  // T, then copy each band row by row (all boxes of a row in turn), which
  // walks both bitmaps in memory order.
  auto it = std::upper_bound(boxes.begin(), boxes.end(), T,
                             [](std::int64_t v, const Rect& r) { return v < r.Bottom; });
  while (it != boxes.end() && it->Top < B) {
    auto end = it;
    while (end != boxes.end() && end->Top == it->Top) ++end;
    const std::int64_t t = std::max<std::int64_t>(it->Top, T), b = std::min<std::int64_t>(it->Bottom, B);
    // The boxes of this band clipped to the columns L..R.
    auto first = it;
    while (first != end && first->Right <= L) ++first;
    auto last = first;
    while (last != end && last->Left < R) ++last;
    for (std::int64_t y = t; y < b; ++y) {
      std::uint8_t* out = dst.Row(int(y));
      const std::uint8_t* in = from->Row(int(y - dy));
      for (auto box = first; box != last; ++box) {
        const std::int64_t l = std::max<std::int64_t>(box->Left, L);
        const std::int64_t r = std::min<std::int64_t>(box->Right, R);
        CopyBytes(out + l * 3, in + (l - dx) * 3, std::size_t(r - l) * 3);
      }
    }
    it = end;
  }
}

void StretchCopy(Bitmap& dst, int dx, int dy, int dw, int dh, const Bitmap& src, int sx, int sy,
                 int sw, int sh) {
  if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return;
  // Normalise both areas to their pixel sets and remember the flips.
  const bool flipX = (dw < 0) != (sw < 0);
  const bool flipY = (dh < 0) != (sh < 0);
  const std::int64_t dL = std::min<std::int64_t>(dx, std::int64_t(dx) + dw);
  const std::int64_t dT = std::min<std::int64_t>(dy, std::int64_t(dy) + dh);
  const std::int64_t sL = std::min<std::int64_t>(sx, std::int64_t(sx) + sw);
  const std::int64_t sT = std::min<std::int64_t>(sy, std::int64_t(sy) + sh);
  const std::int64_t DW = dw < 0 ? -std::int64_t(dw) : dw, DH = dh < 0 ? -std::int64_t(dh) : dh;
  const std::int64_t SW = sw < 0 ? -std::int64_t(sw) : sw, SH = sh < 0 ? -std::int64_t(sh) : sh;

  // Visible destination part.
  const std::int64_t x0 = std::max<std::int64_t>(dL, 0), x1 = std::min<std::int64_t>(dL + DW, dst.Width());
  const std::int64_t y0 = std::max<std::int64_t>(dT, 0), y1 = std::min<std::int64_t>(dT + DH, dst.Height());
  if (x1 <= x0 || y1 <= y0) return;

  // Source column (row) of destination offset i: the source pixel under the
  // centre of destination pixel i, counted from the far side when flipped.
  auto sample = [](std::int64_t i, std::int64_t D, std::int64_t S, bool flip) {
    std::int64_t j =
        std::int64_t(WideInt::FloorDivMod((WideInt(2) * i + 1) * S, 2 * D).quotient);
    return flip ? S - 1 - j : j;
  };

  if (!flipX && !flipY && DW == SW && DH == SH) {
    CopyRect(dst, int(dL), int(dT), src,
             Rect{int(sL), int(sT), int(std::min<std::int64_t>(sL + SW, INT32_MAX)),
                  int(std::min<std::int64_t>(sT + SH, INT32_MAX))});
    return;
  }

  const Bitmap* from = &src;
  Bitmap copy;
  if (&dst == &src) {
    copy = Snapshot(src, src.Bounds());
    from = &copy;
  }
  // Byte offsets of the sampled source pixels for the visible columns; -1
  // marks samples outside the source.
  const std::size_t n = std::size_t(x1 - x0);
  std::vector<std::int32_t> offs(n);
  bool anyCol = false, allCols = true, contiguous = true;
  std::int64_t maxOff = 0;
  for (std::int64_t x = x0; x < x1; ++x) {
    const std::int64_t s = sL + sample(x - dL, DW, SW, flipX);
    const std::size_t k = std::size_t(x - x0);
    offs[k] = (s >= 0 && s < from->Width()) ? std::int32_t(s * 3) : -1;
    if (offs[k] < 0) {
      allCols = false;
      contiguous = false;
      continue;
    }
    anyCol = true;
    maxOff = std::max<std::int64_t>(maxOff, offs[k]);
    if (k > 0 && offs[k] != offs[k - 1] + 3) contiguous = false;
  }
  if (!anyCol) return;
  std::int64_t prevSrcRow = -1;
  const std::uint8_t* prevDstRow = nullptr;
  const std::size_t rowBytes = n * 3;
  const std::uint8_t* srcEnd = from->Data() + from->SizeBytes();
  for (std::int64_t y = y0; y < y1; ++y) {
    const std::int64_t sr = sT + sample(y - dT, DH, SH, flipY);
    if (sr < 0 || sr >= from->Height()) continue;
    std::uint8_t* out = dst.Row(int(y)) + x0 * 3;
    if (sr == prevSrcRow && prevDstRow != nullptr) {
      std::memcpy(out, prevDstRow, rowBytes);  // same source row: repeat the row just made
      continue;
    }
    const std::uint8_t* in = from->Row(int(sr));
    if (contiguous) {
      std::memcpy(out, in + offs[0], rowBytes);
    } else if (allCols && in + maxOff + 4 <= srcEnd) {
      // Four-byte moves: the fourth byte lands on the next target pixel,
      // which is written afterwards; the last pixel gets three bytes.
      for (std::size_t k = 0; k + 1 < n; ++k) {
        std::uint32_t v;
        std::memcpy(&v, in + offs[k], 4);
        std::memcpy(out + 3 * k, &v, 4);
      }
      const std::uint8_t* p = in + offs[n - 1];
      std::uint8_t* q = out + 3 * (n - 1);
      q[0] = p[0];
      q[1] = p[1];
      q[2] = p[2];
    } else {
      for (std::size_t k = 0; k < n; ++k) {
        if (offs[k] < 0) continue;
        const std::uint8_t* p = in + offs[k];
        std::uint8_t* q = out + 3 * k;
        q[0] = p[0];
        q[1] = p[1];
        q[2] = p[2];
      }
    }
    prevSrcRow = sr;
    prevDstRow = out;
  }
}

void BlendRect(Bitmap& screen, const Bitmap& picture, int percent, int left, int top, int width,
               int height) {
  const int a = MulDiv(256, percent, 100);
  const std::int64_t l = std::max<std::int64_t>(left, 0), t = std::max<std::int64_t>(top, 0);
  std::int64_t r = std::min<std::int64_t>(std::int64_t(left) + width, screen.Width());
  std::int64_t b = std::min<std::int64_t>(std::int64_t(top) + height, screen.Height());
  r = std::min<std::int64_t>(r, picture.Width());
  b = std::min<std::int64_t>(b, picture.Height());
  if (r <= l || b <= t) return;
  for (std::int64_t y = t; y < b; ++y) {
    std::uint8_t* d = screen.Row(int(y)) + l * 3;
    const std::uint8_t* s = picture.Row(int(y)) + l * 3;
    for (std::int64_t n = (r - l) * 3; n > 0; --n, ++d, ++s) {
      // Arithmetic right shift is a floor division by 256, also for negatives.
      *d = std::uint8_t(*d + (((int(*s) - int(*d)) * a) >> 8));
    }
  }
}

}  // namespace gfx
