#include "gfx/Blit.h"
#include "gfx/WideInt.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The byte shuffle of SSSE3 moves a whole 16-byte block of a stretched row
// in one step. It is chosen at run time (the baseline x86 targets stop at
// SSE2); every path writes the same bytes.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define GFX_SHUFFLE_STRETCH 1
#include <tmmintrin.h>
#endif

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

// The sample positions of a stretch along one axis: destination offsets
// i = i0, i0 + 1, ... map to j(i) = floor((2i + 1) * S / (2D)). One exact
// wide division finds the first; the others follow by exact additions
// (numerator grows by 2S per step), with no division per pixel.
class SampleWalk {
 public:
  SampleWalk(std::int64_t i0, std::int64_t D, std::int64_t S) : den_(2 * D) {
    const auto start = WideInt::FloorDivMod((WideInt(2) * i0 + 1) * S, den_);
    q_ = std::int64_t(start.quotient);
    r_ = start.remainder;
    stepQ_ = (2 * S) / den_;  // 2S and 2D both fit 64 bits comfortably
    stepR_ = (2 * S) % den_;
  }
  std::int64_t Value() const { return q_; }
  void Next() {
    q_ += stepQ_;
    r_ += stepR_;
    if (r_ >= den_) {
      r_ -= den_;
      ++q_;
    }
  }

 private:
  std::int64_t den_, q_ = 0, r_ = 0, stepQ_ = 0, stepR_ = 0;
};

// A stretched row cut into 16-byte blocks of destination bytes. A block
// whose source bytes lie within 48 bytes of its lowest one (enlargements
// and shrinks down to about a third) takes one to three 16-byte loads and
// as many byte shuffles; the others, and the bytes after the last whole
// block, are copied one by one. The plan depends on the columns only, so
// one plan serves every row of a stretch.
struct ShufflePlan {
  static constexpr int kMaxLoads = 3;
  std::size_t blocks = 0, usable = 0;
  std::vector<std::int32_t> base;    // lowest source byte of each block
  std::vector<std::uint8_t> loads;   // 16-byte loads of each block, 0: copy bytewise
  std::vector<std::uint8_t> masks;   // 16 per load: 0x80 leaves a byte zero
  std::int32_t maxBase = 0;

  void Build(const std::vector<std::int32_t>& offs, std::size_t n) {
    blocks = n * 3 / 16;
    usable = 0;
    base.assign(blocks, 0);
    loads.assign(blocks, 0);
    masks.resize(blocks * 16 * kMaxLoads);
    maxBase = 0;
    for (std::size_t b = 0; b < blocks; ++b) {
      std::int32_t src[16];
      std::int32_t lo = INT32_MAX, hi = 0;
      for (std::size_t i = 0; i < 16; ++i) {
        const std::size_t d = 16 * b + i;
        src[i] = offs[d / 3] + std::int32_t(d % 3);
        lo = std::min(lo, src[i]);
        hi = std::max(hi, src[i]);
      }
      const int k = (hi - lo) / 16 + 1;
      if (k > kMaxLoads) continue;
      base[b] = lo;
      loads[b] = std::uint8_t(k);
      ++usable;
      maxBase = std::max(maxBase, lo);
      std::uint8_t* m = &masks[16 * kMaxLoads * b];
      for (int l = 0; l < k; ++l)
        for (std::size_t i = 0; i < 16; ++i) {
          const int rel = src[i] - lo - 16 * l;
          m[16 * l + i] = rel >= 0 && rel < 16 ? std::uint8_t(rel) : 0x80;
        }
    }
  }
  // Whether shuffling beats gathering pixel by pixel for this stretch.
  bool Pays() const { return blocks > 0 && usable * 8 >= blocks * 7; }
};

#ifdef GFX_SHUFFLE_STRETCH
bool HasShuffle() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

// Sixteen bytes from p picked by the mask.
__attribute__((target("ssse3"))) inline __m128i ShuffledLoad(const std::uint8_t* p,
                                                     const std::uint8_t* mask) {
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask)));
}

// One row by the plan; `in` must have 48 readable bytes from every block base.
__attribute__((target("ssse3"))) void ShuffleRow(std::uint8_t* out, const std::uint8_t* in,
                                                 const std::int32_t* offs, std::size_t n,
                                                 const ShufflePlan& plan) {
  for (std::size_t b = 0; b < plan.blocks; ++b) {
    std::uint8_t* q = out + 16 * b;
    const std::uint8_t* p = in + plan.base[b];
    const std::uint8_t* m = &plan.masks[16 * ShufflePlan::kMaxLoads * b];
    __m128i v;
    switch (plan.loads[b]) {
      case 1: v = ShuffledLoad(p, m); break;
      case 2: v = _mm_or_si128(ShuffledLoad(p, m), ShuffledLoad(p + 16, m + 16)); break;
      case 3:
        v = _mm_or_si128(_mm_or_si128(ShuffledLoad(p, m), ShuffledLoad(p + 16, m + 16)), ShuffledLoad(p + 32, m + 32));
        break;
      default:
        for (std::size_t d = 16 * b; d < 16 * b + 16; ++d) out[d] = in[offs[d / 3] + d % 3];
        continue;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q), v);
  }
  for (std::size_t d = 16 * plan.blocks; d < 3 * n; ++d) out[d] = in[offs[d / 3] + d % 3];
}
#endif

}  // namespace

void GatherPixels(std::uint8_t* out, const std::uint8_t* in, const std::int32_t* offs,
                  std::size_t n) {
  auto px = [&](std::size_t k) -> std::uint64_t {
    std::uint32_t v;
    std::memcpy(&v, in + offs[k], 4);
    return v & 0xFFFFFFu;
  };
  std::size_t k = 0;
  for (; k + 8 <= n; k += 8, out += 24) {
    const std::uint64_t a0 = px(k), a1 = px(k + 1), a2 = px(k + 2), a3 = px(k + 3);
    const std::uint64_t a4 = px(k + 4), a5 = px(k + 5), a6 = px(k + 6), a7 = px(k + 7);
    const std::uint64_t w0 = a0 | a1 << 24 | a2 << 48;
    const std::uint64_t w1 = a2 >> 16 | a3 << 8 | a4 << 32 | a5 << 56;
    const std::uint64_t w2 = a5 >> 8 | a6 << 16 | a7 << 40;
    std::memcpy(out, &w0, 8);
    std::memcpy(out + 8, &w1, 8);
    std::memcpy(out + 16, &w2, 8);
  }
  for (; k < n; ++k, out += 3) {
    const std::uint8_t* p = in + offs[k];
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
  }
}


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

namespace {

// out := front where the mask byte is 0xFF, back where it is 0, for n bytes.
void SelectRow(std::uint8_t* out, const std::uint8_t* back, const std::uint8_t* front,
               const std::uint8_t* mask, std::size_t n) {
  std::size_t i = 0;
#ifdef __SSE2__
  for (; i + 16 <= n; i += 16) {
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(back + i));
    const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(front + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_or_si128(_mm_and_si128(m, f), _mm_andnot_si128(m, b)));
  }
#endif
  for (; i + 8 <= n; i += 8) {
    std::uint64_t m, b, f;
    std::memcpy(&m, mask + i, 8);
    std::memcpy(&b, back + i, 8);
    std::memcpy(&f, front + i, 8);
    b ^= (b ^ f) & m;
    std::memcpy(out + i, &b, 8);
  }
  for (; i < n; ++i) out[i] = std::uint8_t(back[i] ^ ((back[i] ^ front[i]) & mask[i]));
}

}  // namespace

void ComposeThroughRegion(Bitmap& dst, const Bitmap& back, const Bitmap& front, const Region& clip) {
  if (&dst == &back || &dst == &front) {
    CopyRect(dst, 0, 0, back, back.Bounds());
    CopyThroughRegion(dst, front, clip);
    return;
  }
  const int backW = std::min(back.Width(), dst.Width()), backH = std::min(back.Height(), dst.Height());
  const int frontW = std::min(front.Width(), dst.Width()), frontH = std::min(front.Height(), dst.Height());
  const int rows = std::max(backH, frontH);
  const auto& boxes = clip.Boxes();
  // Back and front covering the same whole rows of dst allow the masked
  // select for bands of many boxes.
  constexpr std::ptrdiff_t kManyBoxes = 16;
  const bool maskable = backW == dst.Width() && frontW == dst.Width() && backH == frontH;
  const std::size_t rowBytes = std::size_t(dst.Width()) * 3;
  thread_local std::vector<std::uint8_t> mask;
  if (maskable) mask.resize(rowBytes);
  auto it = std::upper_bound(boxes.begin(), boxes.end(), 0,
                             [](int v, const Rect& r) { return v < r.Bottom; });
  for (int y = 0; y < rows;) {
    // The band covering row y (if any) and the rows it covers from y on.
    while (it != boxes.end() && it->Bottom <= y) ++it;
    auto end = it;
    int bandEnd = rows;
    if (it != boxes.end() && it->Top <= y) {
      while (end != boxes.end() && end->Top == it->Top) ++end;
      bandEnd = std::min(bandEnd, it->Bottom);
    } else if (it != boxes.end()) {
      bandEnd = std::min(bandEnd, it->Top);
    }
    if (y < frontH) bandEnd = std::min(bandEnd, frontH);
    if (y < backH) bandEnd = std::min(bandEnd, backH);
    // The band's boxes clipped to the columns front covers.
    auto first = it, last = it;
    if (y < frontH && end != it) {
      while (first != end && first->Right <= 0) ++first;
      last = first;
      while (last != end && last->Left < frontW) ++last;
    }
    if (maskable && last - first >= kManyBoxes) {
      // Many narrow boxes: a byte mask of the band's columns, and every
      // row of the band chosen byte by byte from back and front.
      std::fill(mask.begin(), mask.end(), std::uint8_t(0));
      for (auto box = first; box != last; ++box) {
        const int l = std::max(box->Left, 0), r = std::min(box->Right, frontW);
        std::memset(mask.data() + std::size_t(l) * 3, 0xFF, std::size_t(r - l) * 3);
      }
      for (; y < bandEnd; ++y) SelectRow(dst.Row(y), back.Row(y), front.Row(y), mask.data(), rowBytes);
      continue;
    }
    for (; y < bandEnd; ++y) {
      std::uint8_t* out = dst.Row(y);
      const std::uint8_t* b = y < backH ? back.Row(y) : nullptr;
      const std::uint8_t* f = first != last ? front.Row(y) : nullptr;
      int pos = 0;  // back's pixels are written up to here
      for (auto box = first; box != last; ++box) {
        const int l = std::max(box->Left, 0), r = std::min(box->Right, frontW);
        if (b && pos < l && pos < backW)
          CopyBytes(out + pos * 3, b + pos * 3, std::size_t(std::min(l, backW) - pos) * 3);
        CopyBytes(out + l * 3, f + l * 3, std::size_t(r - l) * 3);
        pos = std::max(pos, r);
      }
      if (b && pos < backW) CopyBytes(out + pos * 3, b + pos * 3, std::size_t(backW - pos) * 3);
    }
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
  auto sample = [](const SampleWalk& w, std::int64_t S, bool flip) {
    return flip ? S - 1 - w.Value() : w.Value();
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
  thread_local std::vector<std::int32_t> offs;  // reused: stretches run every frame
  offs.resize(n);
  bool anyCol = false, allCols = true, contiguous = true;
  std::int64_t maxOff = 0;
  SampleWalk col(x0 - dL, DW, SW);
  for (std::int64_t x = x0; x < x1; ++x, col.Next()) {
    const std::int64_t s = sL + sample(col, SW, flipX);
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
#ifdef GFX_SHUFFLE_STRETCH
  // Worth planning when the rows are many and wide enough to amortise it.
  thread_local ShufflePlan plan;
  bool shuffle = allCols && !contiguous && n >= 64 && HasShuffle();
  if (shuffle) {
    plan.Build(offs, n);
    shuffle = plan.Pays();
  }
#endif
  SampleWalk row(y0 - dT, DH, SH);
  for (std::int64_t y = y0; y < y1; ++y, row.Next()) {
    const std::int64_t sr = sT + sample(row, SH, flipY);
    if (sr < 0 || sr >= from->Height()) continue;
    std::uint8_t* out = dst.Row(int(y)) + x0 * 3;
    if (sr == prevSrcRow && prevDstRow != nullptr) {
      std::memcpy(out, prevDstRow, rowBytes);  // same source row: repeat the row just made
      continue;
    }
    const std::uint8_t* in = from->Row(int(sr));
    if (contiguous) {
      std::memcpy(out, in + offs[0], rowBytes);
    }
#ifdef GFX_SHUFFLE_STRETCH
    else if (shuffle && in + plan.maxBase + 48 <= srcEnd) {
      ShuffleRow(out, in, offs.data(), n, plan);
    }
#endif
    else if (allCols && in + maxOff + 4 <= srcEnd) {
      GatherPixels(out, in, offs.data(), n);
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

void AlphaBlend(Bitmap& dst, int dx, int dy, const Bitmap& src, const Rect& srcRect, int alpha) {
  if (alpha <= 0) return;
  if (alpha > 255) alpha = 255;
  // The source area that exists and lands inside dst.
  Rect s = srcRect.Intersect(src.Bounds());
  const int ox = dx - srcRect.Left, oy = dy - srcRect.Top;
  Rect d = s.Offset(ox, oy).Intersect(dst.Bounds());
  if (d.IsEmpty()) return;
  const int keep = 255 - alpha;
  for (int y = d.Top; y < d.Bottom; ++y) {
    std::uint8_t* out = dst.Row(y) + 3 * d.Left;
    const std::uint8_t* in = src.Row(y - oy) + 3 * (d.Left - ox);
    for (int n = 3 * d.Width(); n > 0; --n, ++out, ++in) *out = std::uint8_t((*out * keep + *in * alpha + 127) / 255);
  }
}

}  // namespace gfx
