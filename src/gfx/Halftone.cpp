#include "gfx/Halftone.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace gfx {
namespace {

constexpr int kWeightBits = 14;
constexpr std::int32_t kWeightOne = 1 << kWeightBits;
// The vertical pass keeps kMidBits fractional bits, so the horizontal pass
// works on nearly exact values.
constexpr int kMidBits = 6;

// For every target pixel along one direction: which source pixels it reads
// and with which weights (in units of 1 / kWeightOne, summing exactly to
// kWeightOne).
struct Taps {
  std::vector<int> first;   // first source index (relative to the source start)
  std::vector<int> offset;  // index into weight of the first weight; size n + 1
  std::vector<std::int32_t> weight;
};

Taps MakeTaps(int srcLen, int dstLen) {
  Taps t;
  t.first.resize(dstLen);
  t.offset.resize(dstLen + 1);
  const std::int64_t S = srcLen, D = dstLen;
  if (dstLen <= srcLen) {
    // Box filter. Target pixel i covers [i*S, (i+1)*S) and source pixel j
    // covers [j*D, (j+1)*D) on a common axis; the overlap is the coverage.
    t.weight.reserve(std::size_t(dstLen) * std::size_t(srcLen / dstLen + 2));
    for (int i = 0; i < dstLen; ++i) {
      const std::int64_t lo = i * S, hi = (i + 1) * S;
      const int j0 = int(lo / D), j1 = int((hi - 1) / D);
      t.first[i] = j0;
      t.offset[i] = int(t.weight.size());
      std::int64_t sum = 0;
      std::int32_t given = 0;
      for (int j = j0; j <= j1; ++j) {
        const std::int64_t a = lo > j * D ? lo : j * D;
        const std::int64_t b = hi < (j + 1) * D ? hi : (j + 1) * D;
        sum += b - a;
        // Cumulative rounding keeps the total exact.
        const std::int32_t cum = std::int32_t((sum * kWeightOne + S / 2) / S);
        t.weight.push_back(cum - given);
        given = cum;
      }
    }
  } else {
    // Linear interpolation between pixel centres: target centre i + 1/2
    // maps to source position (i + 1/2) * S / D - 1/2 = num / (2D).
    t.weight.reserve(std::size_t(dstLen) * 2);
    for (int i = 0; i < dstLen; ++i) {
      const std::int64_t num = (2 * std::int64_t(i) + 1) * S - D;
      int j0;
      std::int32_t frac;
      if (num <= 0) {
        j0 = 0;
        frac = 0;
      } else {
        j0 = int(num / (2 * D));
        frac = std::int32_t((num - j0 * 2 * D) * kWeightOne / (2 * D));
      }
      if (j0 >= srcLen - 1) {
        j0 = srcLen - 1;
        frac = 0;
      }
      t.first[i] = j0;
      t.offset[i] = int(t.weight.size());
      t.weight.push_back(kWeightOne - frac);
      if (frac) t.weight.push_back(frac);
    }
  }
  t.offset[dstLen] = int(t.weight.size());
  return t;
}

}  // namespace

void HalftoneStretch(Bitmap& dst, const Rect& d, const Bitmap& src, const Rect& sIn) {
  const Rect s = sIn.Intersect(src.Bounds());
  if (s.IsEmpty() || d.IsEmpty() || dst.Empty()) return;
  const Rect visible = d.Intersect(dst.Bounds());
  if (visible.IsEmpty()) return;
  if (s.Width() == d.Width() && s.Height() == d.Height()) {
    // One to one (a picture shown at its own size, cut to the screen): every
    // target pixel takes one source pixel at full weight, which is a copy.
    const std::size_t bytes = std::size_t(visible.Width()) * 3;
    for (int y = visible.Top; y < visible.Bottom; ++y)
      std::memcpy(dst.Row(y) + std::size_t(visible.Left) * 3,
                  src.Row(s.Top + (y - d.Top)) + std::size_t(s.Left + (visible.Left - d.Left)) * 3, bytes);
    return;
  }
  const Taps tx = MakeTaps(s.Width(), d.Width());
  const Taps ty = MakeTaps(s.Height(), d.Height());

  // Only the target columns that are visible, and the source columns they
  // read, take part.
  const int x0 = visible.Left - d.Left, x1 = visible.Right - d.Left;
  const int colFirst = tx.first[x0];
  int colLast = colFirst;
  for (int x = x0; x < x1; ++x)
    colLast = std::max(colLast, tx.first[x] + (tx.offset[x + 1] - tx.offset[x]) - 1);
  const int n3 = (colLast - colFirst + 1) * 3;

  // Row by row: first the vertical pass over the source rows that feed the
  // target row (a plain weighted sum of whole rows), keeping kMidBits extra
  // bits; then the horizontal pass from that row into the target.
  std::vector<std::int32_t> acc(std::size_t(n3), 0);
  std::vector<std::uint16_t> mid(std::size_t(n3), 0);
  constexpr int midShift = kWeightBits - kMidBits;
  constexpr std::int32_t midHalf = 1 << (midShift - 1);
  constexpr int outShift = kWeightBits + kMidBits;
  constexpr std::int32_t outHalf = 1 << (outShift - 1);
  for (int y = visible.Top - d.Top; y < visible.Bottom - d.Top; ++y) {
    const std::int32_t* wy = ty.weight.data() + ty.offset[y];
    const int ny = ty.offset[y + 1] - ty.offset[y];
    std::int32_t* a = acc.data();
    {
      const std::uint8_t* in = src.Row(s.Top + ty.first[y]) + std::size_t(s.Left + colFirst) * 3;
      const std::int32_t w = wy[0];
      for (int i = 0; i < n3; ++i) a[i] = w * in[i];
    }
    for (int k = 1; k < ny; ++k) {
      const std::uint8_t* in = src.Row(s.Top + ty.first[y] + k) + std::size_t(s.Left + colFirst) * 3;
      const std::int32_t w = wy[k];
      for (int i = 0; i < n3; ++i) a[i] += w * in[i];
    }
    std::uint16_t* m = mid.data();
    for (int i = 0; i < n3; ++i) m[i] = std::uint16_t((a[i] + midHalf) >> midShift);

    std::uint8_t* out = dst.Row(d.Top + y) + std::size_t(visible.Left) * 3;
    for (int x = x0; x < x1; ++x, out += 3) {
      const std::int32_t* w = tx.weight.data() + tx.offset[x];
      const int n = tx.offset[x + 1] - tx.offset[x];
      const std::uint16_t* p = m + std::size_t(tx.first[x] - colFirst) * 3;
      std::int32_t b = 0, g = 0, r = 0;
      for (int k = 0; k < n; ++k, p += 3) {
        b += w[k] * p[0];
        g += w[k] * p[1];
        r += w[k] * p[2];
      }
      out[0] = std::uint8_t(std::min((b + outHalf) >> outShift, 255));
      out[1] = std::uint8_t(std::min((g + outHalf) >> outShift, 255));
      out[2] = std::uint8_t(std::min((r + outHalf) >> outShift, 255));
    }
  }
}

Bitmap HalftoneResize(const Bitmap& src, int width, int height) {
  Bitmap out(width > 0 ? width : 0, height > 0 ? height : 0);
  HalftoneStretch(out, out.Bounds(), src, src.Bounds());
  return out;
}

}  // namespace gfx
