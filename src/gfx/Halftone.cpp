#include "gfx/Halftone.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace gfx {
namespace {

constexpr int kWeightBits = 14;
constexpr std::int32_t kWeightOne = 1 << kWeightBits;
// The first pass keeps kMidBits fractional bits so that the second pass
// rounds only once.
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
  const int sw = s.Width(), sh = s.Height(), dw = d.Width(), dh = d.Height();

  const Rect visible = d.Intersect(dst.Bounds());
  if (visible.IsEmpty()) return;
  const Taps tx = MakeTaps(sw, dw);
  const Taps ty = MakeTaps(sh, dh);

  // Only the columns and source rows that reach the visible target matter.
  const int x0 = visible.Left - d.Left, x1 = visible.Right - d.Left;
  const int y0 = visible.Top - d.Top, y1 = visible.Bottom - d.Top;
  const int rowFirst = ty.first[y0];
  int rowLast = rowFirst;
  for (int y = y0; y < y1; ++y) {
    const int n = ty.offset[y + 1] - ty.offset[y];
    if (ty.first[y] + n - 1 > rowLast) rowLast = ty.first[y] + n - 1;
  }
  const int cols = x1 - x0;
  const int rows = rowLast - rowFirst + 1;

  // Pass 1: each needed source row, resampled horizontally.
  std::vector<std::uint16_t> mid(std::size_t(rows) * std::size_t(cols) * 3);
  for (int r = 0; r < rows; ++r) {
    const std::uint8_t* in = src.Row(s.Top + rowFirst + r) + std::size_t(s.Left) * 3;
    std::uint16_t* out = mid.data() + std::size_t(r) * cols * 3;
    for (int x = x0; x < x1; ++x) {
      const std::int32_t* w = tx.weight.data() + tx.offset[x];
      const int n = tx.offset[x + 1] - tx.offset[x];
      const std::uint8_t* p = in + std::size_t(tx.first[x]) * 3;
      std::int32_t b = 0, g = 0, rr = 0;
      for (int k = 0; k < n; ++k, p += 3) {
        b += w[k] * p[0];
        g += w[k] * p[1];
        rr += w[k] * p[2];
      }
      constexpr int shift = kWeightBits - kMidBits;
      constexpr std::int32_t half = 1 << (shift - 1);
      *out++ = std::uint16_t((b + half) >> shift);
      *out++ = std::uint16_t((g + half) >> shift);
      *out++ = std::uint16_t((rr + half) >> shift);
    }
  }

  // Pass 2: vertical, straight into the target.
  std::vector<std::int32_t> acc(std::size_t(cols) * 3);
  constexpr int shift = kWeightBits + kMidBits;
  constexpr std::int32_t half = 1 << (shift - 1);
  for (int y = y0; y < y1; ++y) {
    const std::int32_t* w = ty.weight.data() + ty.offset[y];
    const int n = ty.offset[y + 1] - ty.offset[y];
    std::fill(acc.begin(), acc.end(), 0);
    for (int k = 0; k < n; ++k) {
      const std::uint16_t* m = mid.data() + std::size_t(ty.first[y] + k - rowFirst) * cols * 3;
      const std::int32_t wk = w[k];
      for (int i = 0; i < cols * 3; ++i) acc[i] += wk * m[i];
    }
    std::uint8_t* out = dst.Row(d.Top + y) + std::size_t(visible.Left) * 3;
    for (int i = 0; i < cols * 3; ++i) {
      const std::int32_t v = (acc[i] + half) >> shift;
      out[i] = std::uint8_t(v > 255 ? 255 : v);
    }
  }
}

Bitmap HalftoneResize(const Bitmap& src, int width, int height) {
  Bitmap out(width > 0 ? width : 0, height > 0 ? height : 0);
  HalftoneStretch(out, out.Bounds(), src, src.Bounds());
  return out;
}

}  // namespace gfx
