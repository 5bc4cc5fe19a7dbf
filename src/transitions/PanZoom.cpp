#include "transitions/PanZoom.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "gfx/Blit.h"
#include "gfx/CpuFeatures.h"
#include "platform/Service.h"
#include "transitions/Dovrascreen.h"
#include "util/Random.h"

namespace transitions {

TFraming FramingAt(const TPanZoomPath& p, std::int64_t progress) {
  progress = std::clamp<std::int64_t>(progress, 0, 65536);
  auto mix = [&](std::int64_t a, std::int64_t b) { return a + (b - a) * progress / 65536; };
  return {mix(p.from.x, p.to.x), mix(p.from.y, p.to.y), mix(p.from.w, p.to.w), mix(p.from.h, p.to.h)};
}

namespace {

// Where target pixel i of n takes its value from, for a framing starting at
// `origin` of `size` (1/65536 pixel) in a source of n pixels: the left one of
// two neighbours and the weight of the right one in 1/256. Both neighbours
// always lie inside the source, so the loops below need no tests.
struct Tap {
  int index;
  int weight;
};
void Taps(std::vector<Tap>& taps, std::int64_t origin, std::int64_t size, int n) {
  taps.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const std::int64_t s = (origin + (2 * std::int64_t(i) + 1) * size / (2 * std::int64_t(n)) - 32768) >> 8;
    int at = int(s >> 8), weight = int(s & 255);
    if (s < 0) at = 0, weight = 0;
    if (at >= n - 1) at = n - 1, weight = 0;
    if (at == n - 1 && n >= 2) at = n - 2, weight = 256;  // the last pixel, as the right neighbour
    taps[std::size_t(i)] = {at, weight};
  }
}

// Every path below computes a mix of two levels a and b with the weight wb
// of b (1/256) as (a * (256 - wb) + b * wb + 128) >> 8, which equals
// a + (((b - a) * wb + 128) >> 8) with an arithmetic shift, which equals
// the rounded high product of SSSE3 (pmulhrsw) of (b - a) and wb * 128. So
// the vector paths write the same bytes as the plain loops.

// What one frame needs, kept from frame to frame (a running motion
// allocates nothing once the sizes are known).
struct Scratch {
  std::vector<Tap> xs, ys;
  std::vector<std::uint8_t> upper, lower;  // source rows resampled along x
  // The vector paths resample along x in groups of up to four target
  // pixels (12 bytes), each from one 16-byte load of the source row: per
  // group the byte shuffles that spread the left neighbours' bytes into
  // 16-bit lanes (lanes 0-7 and 8-11) and the right neighbours' weights
  // times 128 for each lane. The right neighbour lies 3 bytes further on.
  // The tables of two neighbouring groups share one 128-byte record (low
  // shuffles, high shuffles, low weights, high weights, 32 bytes each, the
  // even group's half first), so a frame reads them as one stream and the
  // AVX2 path takes each part of a pair in one load. `at` holds where each
  // group reads and writes (bytes), side by side. `groups` is how many
  // leading groups this holds for.
  std::vector<std::uint8_t> table;
  std::size_t tableStart = 0;  // the first record's offset in `table` (64-byte aligned)
  std::vector<std::int32_t> at;
  std::uint8_t* Record(int g) {
    return table.data() + tableStart + std::size_t(g >> 1) * 128 + std::size_t(g & 1) * 16;
  }
  const std::uint8_t* Records() const { return table.data() + tableStart; }
  int groups = 0;
  int covered = 0;  // target pixels the groups hold
};

int vectorLimit = 2;  // test seam: see SetPanZoomVectorForTesting

// The groups of up to four target pixels that one 16-byte load serves: the
// left neighbours and their right ones lie within it and the load stays
// inside the source row of `srcWidth` pixels. A zoom of at least 100 %
// keeps neighbouring targets at most one source pixel apart, so groups of
// four; a picture drawn smaller than its source (up to 1.5 source pixels a
// target) still fits three. Groups are taken from the row's start while
// they fit; `covered` is how many target pixels they hold.
void PlanGroups(Scratch& s, int srcWidth) {
  const int n = int(s.xs.size());
  s.table.resize(std::size_t(n + 1) / 2 * 128 + 64);
  s.tableStart = std::size_t(-reinterpret_cast<std::uintptr_t>(s.table.data()) & 63);
  s.at.resize(std::size_t(n) * 2);
  s.groups = 0;
  s.covered = 0;
  if (srcWidth < 2) return;
  int i = 0, g = 0;
  while (i < n) {
    int index[4] = {}, weight[4] = {};
    const int most = std::min(4, n - i);
    for (int p = 0; p < most; ++p) {
      const Tap t = s.xs[std::size_t(i + p)];
      // The last pixel as the right neighbour becomes the left one with no
      // weight (its right neighbour is read from the load but weighs 0).
      index[p] = t.weight == 256 ? t.index + 1 : t.index;
      weight[p] = t.weight == 256 ? 0 : t.weight;
    }
    const int at = index[0];
    if (std::int64_t(at) * 3 + 16 > std::int64_t(srcWidth) * 3) break;
    int k = 0;
    while (k < most && index[k] >= at && index[k] - at <= 3) ++k;
    if (k == 0) break;
    std::uint8_t* lo = s.Record(g);
    std::uint8_t* hi = lo + 32;
    std::fill(lo, lo + 16, std::uint8_t(0x80));
    std::fill(hi, hi + 16, std::uint8_t(0x80));
    std::int16_t lw[8] = {}, hw[8] = {};
    for (int b = 0; b < 3 * k; ++b) {
      const int p = b / 3;
      const std::uint8_t from = std::uint8_t((index[p] - at) * 3 + b % 3);
      std::uint8_t* lane = b < 8 ? lo + 2 * b : hi + 2 * (b - 8);
      lane[0] = from;
      lane[1] = 0x80;  // zero into the high byte
      (b < 8 ? lw[b] : hw[b - 8]) = std::int16_t(weight[p] * 128);
    }
    std::memcpy(lo + 64, lw, sizeof lw);
    std::memcpy(lo + 96, hw, sizeof hw);
    // Lanes past the group's pixels shuffle in zeros with no weight; the
    // next group's store overwrites them.
    s.at[std::size_t(g) * 2] = at * 3;
    s.at[std::size_t(g) * 2 + 1] = i * 3;
    i += k;
    s.groups = ++g;
    s.covered = i;
  }
}

// Target pixels from `first` on of one source row resampled along x,
// rounded to whole levels.
void ResampleRowFrom(const std::uint8_t* src, const std::vector<Tap>& taps, bool single, int first,
                     std::uint8_t* out) {
  out += std::size_t(first) * 3;
  for (std::size_t i = std::size_t(first); i < taps.size(); ++i) {
    const Tap t = taps[i];
    const std::uint8_t* a = src + std::size_t(t.index) * 3;
    const std::uint8_t* b = single ? a : a + 3;
    const unsigned wb = unsigned(t.weight), wa = 256 - wb;
    out[0] = std::uint8_t((a[0] * wa + b[0] * wb + 128) >> 8);
    out[1] = std::uint8_t((a[1] * wa + b[1] * wb + 128) >> 8);
    out[2] = std::uint8_t((a[2] * wa + b[2] * wb + 128) >> 8);
    out += 3;
  }
}

// Bytes from `first` on of two rows mixed with the weight wb (1..255).
void MixRowsFrom(const std::uint8_t* a, const std::uint8_t* b, unsigned wb, std::size_t first, std::size_t n,
                 std::uint8_t* d) {
  const unsigned wa = 256 - wb;
  for (std::size_t k = first; k < n; ++k) d[k] = std::uint8_t((a[k] * wa + b[k] * wb + 128) >> 8);
}

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define PANZOOM_VECTOR 1

// Groups from .. to of one source row; `next` (or null) is the source row
// that comes next, fetched into the cache meanwhile.
__attribute__((target("ssse3"))) void ResampleGroupsSsse3(const Scratch& s, const std::uint8_t* src,
                                                            const std::uint8_t* next, int from, int to,
                                                            std::uint8_t* out) {
  const __m128i three = _mm_set1_epi16(3);
  // The tables in locals: the byte stores below could alias the vectors'
  // own pointers, which the compiler would then load again each group.
  const std::int32_t* at = s.at.data();
  const std::uint8_t* records = s.Records();
  for (std::size_t g = std::size_t(from); g < std::size_t(to); ++g) {
    const std::uint8_t* r = records + (g >> 1) * 128 + (g & 1) * 16;
    if (next && (g & 1) == 0) __builtin_prefetch(next + at[2 * g]);
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at[2 * g]));
    const __m128i lm = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r));
    const __m128i hm = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 32));
    const __m128i lw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 64));
    const __m128i hw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 96));
    const __m128i la = _mm_shuffle_epi8(x, lm), lb = _mm_shuffle_epi8(x, _mm_add_epi8(lm, three));
    const __m128i ha = _mm_shuffle_epi8(x, hm), hb = _mm_shuffle_epi8(x, _mm_add_epi8(hm, three));
    const __m128i l = _mm_add_epi16(la, _mm_mulhrs_epi16(_mm_sub_epi16(lb, la), lw));
    const __m128i h = _mm_add_epi16(ha, _mm_mulhrs_epi16(_mm_sub_epi16(hb, ha), hw));
    // The group's bytes and some that the next group overwrites.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at[2 * g + 1]), _mm_packus_epi16(l, h));
  }
}

// Two groups at a time, one in each 128-bit half; an odd last group is left.
// `next` (or null) is the source row that comes next: its bytes are fetched
// into the cache while this one is worked on.
__attribute__((target("avx2"))) int ResampleGroupsAvx2(const Scratch& s, const std::uint8_t* src,
                                                         const std::uint8_t* next, std::uint8_t* out) {
  const __m256i three = _mm256_set1_epi16(3);
  const std::int32_t* at = s.at.data();  // in locals, as above
  const std::uint8_t* records = s.Records();
  const std::size_t groups = std::size_t(s.groups);
  std::size_t g = 0;
  for (; g + 2 <= groups; g += 2) {
    const std::uint8_t* r = records + g * 64;
    if (next) __builtin_prefetch(next + at[2 * g]);
    const __m256i x = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at[2 * g]))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at[2 * g + 2])), 1);
    const __m256i lm = _mm256_load_si256(reinterpret_cast<const __m256i*>(r));
    const __m256i hm = _mm256_load_si256(reinterpret_cast<const __m256i*>(r + 32));
    const __m256i lw = _mm256_load_si256(reinterpret_cast<const __m256i*>(r + 64));
    const __m256i hw = _mm256_load_si256(reinterpret_cast<const __m256i*>(r + 96));
    const __m256i la = _mm256_shuffle_epi8(x, lm), lb = _mm256_shuffle_epi8(x, _mm256_add_epi8(lm, three));
    const __m256i ha = _mm256_shuffle_epi8(x, hm), hb = _mm256_shuffle_epi8(x, _mm256_add_epi8(hm, three));
    const __m256i l = _mm256_add_epi16(la, _mm256_mulhrs_epi16(_mm256_sub_epi16(lb, la), lw));
    const __m256i h = _mm256_add_epi16(ha, _mm256_mulhrs_epi16(_mm256_sub_epi16(hb, ha), hw));
    const __m256i v = _mm256_packus_epi16(l, h);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at[2 * g + 1]), _mm256_castsi256_si128(v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at[2 * g + 3]), _mm256_extracti128_si256(v, 1));
  }
  return int(g);
}

// `next` (or null): the target row written after this one, brought into the
// cache for writing meanwhile.
__attribute__((target("ssse3"))) std::size_t MixRowsSsse3(const std::uint8_t* a, const std::uint8_t* b,
                                                           unsigned wb, std::size_t n, std::uint8_t* d,
                                                           std::uint8_t* next) {
  const __m128i w = _mm_set1_epi16(std::int16_t(wb * 128)), zero = _mm_setzero_si128();
  std::size_t k = 0;
  for (; k + 16 <= n; k += 16) {
    if (next && (k & 63) == 0) __builtin_prefetch(next + k, 1);
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
    const __m128i xl = _mm_unpacklo_epi8(x, zero), xh = _mm_unpackhi_epi8(x, zero);
    const __m128i yl = _mm_unpacklo_epi8(y, zero), yh = _mm_unpackhi_epi8(y, zero);
    const __m128i l = _mm_add_epi16(xl, _mm_mulhrs_epi16(_mm_sub_epi16(yl, xl), w));
    const __m128i h = _mm_add_epi16(xh, _mm_mulhrs_epi16(_mm_sub_epi16(yh, xh), w));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), _mm_packus_epi16(l, h));
  }
  return k;
}

// As above, 32 bytes at a time.
__attribute__((target("avx2"))) std::size_t MixRowsAvx2(const std::uint8_t* a, const std::uint8_t* b, unsigned wb,
                                                         std::size_t n, std::uint8_t* d, std::uint8_t* next) {
  const __m256i w = _mm256_set1_epi16(std::int16_t(wb * 128)), zero = _mm256_setzero_si256();
  std::size_t k = 0;
  for (; k + 32 <= n; k += 32) {
    if (next && (k & 63) == 0) __builtin_prefetch(next + k, 1);
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + k));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + k));
    const __m256i xl = _mm256_unpacklo_epi8(x, zero), xh = _mm256_unpackhi_epi8(x, zero);
    const __m256i yl = _mm256_unpacklo_epi8(y, zero), yh = _mm256_unpackhi_epi8(y, zero);
    const __m256i l = _mm256_add_epi16(xl, _mm256_mulhrs_epi16(_mm256_sub_epi16(yl, xl), w));
    const __m256i h = _mm256_add_epi16(xh, _mm256_mulhrs_epi16(_mm256_sub_epi16(yh, xh), w));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + k), _mm256_packus_epi16(l, h));  // halves unpack and pack alike
  }
  return k;
}
#endif

// 0: plain loops, 1: SSSE3, 2: AVX2 (what the processor has, at most the
// test seam's limit).
int VectorLevel() {
#ifdef PANZOOM_VECTOR
  const int has = gfx::cpu::Avx2() ? 2 : gfx::cpu::Ssse3() ? 1 : 0;
  return std::min(has, vectorLimit);
#else
  return 0;
#endif
}

void ResampleRow(const Scratch& s, int level, const std::uint8_t* src, const std::uint8_t* next, bool single,
                 std::uint8_t* out) {
  int first = 0;
#ifdef PANZOOM_VECTOR
  if (level >= 1) {
    const int done = level >= 2 ? ResampleGroupsAvx2(s, src, next, out) : 0;
    ResampleGroupsSsse3(s, src, next, done, s.groups, out);
    first = s.covered;
  }
#else
  (void)s, (void)level, (void)next;
#endif
  ResampleRowFrom(src, s.xs, single, first, out);
}

}  // namespace

void SetPanZoomVectorForTesting(int limit) { vectorLimit = limit; }

namespace {
std::atomic<std::uint64_t> framesDrawn{0};
}
std::uint64_t PanZoomFramesDrawn() { return framesDrawn.load(std::memory_order_relaxed); }

namespace {

// Resamples `src` by the taps in `s` (xs along a row, ys down the columns)
// into `out` from (x0, y0) on.
void ResampleInto(Scratch& s, const gfx::Bitmap& src, gfx::Bitmap& out, int x0, int y0) {
  const int sw = src.Width(), sh = src.Height();
  const int level = VectorLevel();
  if (level > 0) {
    PlanGroups(s, sw);
  } else {
    s.groups = 0;
    s.covered = 0;
  }
  const bool single = sw < 2;
  const std::size_t n = s.xs.size() * 3;
  // Room for the last group's spare bytes.
  s.upper.resize(n + 16);
  s.lower.resize(n + 16);
  int upperRow = -1, lowerRow = -1;
  auto after = [&](int r) { return r + 1 < sh ? src.Row(r + 1) : nullptr; };
  for (std::size_t j = 0; j < s.ys.size(); ++j) {
    const Tap t = s.ys[j];
    const int r0 = t.index, r1 = std::min(t.index + 1, sh - 1);
    const unsigned wb = unsigned(t.weight);
    std::uint8_t* d = out.Row(y0 + int(j)) + std::size_t(x0) * 3;
    // A row that takes all from one source row needs only that one.
    const bool upperOnly = wb == 0, lowerOnly = wb == 256;
    if (!lowerOnly && upperRow != r0) {
      if (lowerRow == r0) {
        std::swap(s.upper, s.lower);
        std::swap(upperRow, lowerRow);
      } else {
        ResampleRow(s, level, src.Row(r0), after(r0), single, s.upper.data());
        upperRow = r0;
      }
    }
    if (!upperOnly && lowerRow != r1) {
      ResampleRow(s, level, src.Row(r1), after(r1), single, s.lower.data());
      lowerRow = r1;
    }
    if (upperOnly) {
      std::memcpy(d, s.upper.data(), n);
      continue;
    }
    if (lowerOnly) {
      std::memcpy(d, s.lower.data(), n);
      continue;
    }
    std::size_t k = 0;
#ifdef PANZOOM_VECTOR
    std::uint8_t* nextRow = j + 1 < s.ys.size() ? d + out.Stride() : nullptr;
    if (level >= 2) k = MixRowsAvx2(s.upper.data(), s.lower.data(), wb, n, d, nextRow);
    else if (level == 1) k = MixRowsSsse3(s.upper.data(), s.lower.data(), wb, n, d, nextRow);
#endif
    MixRowsFrom(s.upper.data(), s.lower.data(), wb, k, n, d);
  }
}

// Taps for target pixels first .. first + count - 1 of a picture of
// `length` source pixels drawn from `origin` over `size` (1/65536 target
// pixel): each target's centre mapped into the source, as Taps does.
void PlacedTaps(std::vector<Tap>& taps, int first, int count, std::int64_t origin, std::int64_t size, int length) {
  taps.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const std::int64_t centre = (std::int64_t(first + i) << 16) + 32768 - origin;
    const std::int64_t at = centre * length / size * 65536 + (centre * length % size) * 65536 / size;
    const std::int64_t s = (at - 32768) >> 8;
    int index = int(s >> 8), weight = int(s & 255);
    if (s < 0) index = 0, weight = 0;
    if (index >= length - 1) index = length - 1, weight = 0;
    if (index == length - 1 && length >= 2) index = length - 2, weight = 256;
    taps[std::size_t(i)] = {index, weight};
  }
}

}  // namespace

void RenderFraming(const gfx::Bitmap& view, const TFraming& f, gfx::Bitmap& out) {
  const int w = view.Width(), h = view.Height();
  if (out.Width() != w || out.Height() != h) out = gfx::Bitmap(w, h);
  if (w <= 0 || h <= 0) return;
  static thread_local Scratch s;
  // Separable: each source row is resampled along x once (a zoomed frame
  // uses each for several target rows), then two such rows are mixed.
  Taps(s.xs, f.x, f.w, w);
  Taps(s.ys, f.y, f.h, h);
  ResampleInto(s, view, out, 0, 0);
}

void RenderMotionFrame(const TMotionLayers& m, const gfx::Bitmap& still, const TFraming& d, gfx::Bitmap& out) {
  const int w = m.ShowWidth, h = m.ShowHeight;
  if (out.Width() != w || out.Height() != h) out = gfx::Bitmap(w, h);
  if (w <= 0 || h <= 0) return;
  // The target pixels whose centres lie on the drawn photo.
  auto first = [](std::int64_t edge) { return edge <= 32768 ? 0 : (edge - 32768 + 65535) >> 16; };
  const bool photo = !m.Photo.Empty() && d.w > 0 && d.h > 0;
  const int x0 = photo ? int(std::min<std::int64_t>(first(d.x), w)) : 0;
  const int x1 = photo ? int(std::clamp<std::int64_t>(first(d.x + d.w), x0, w)) : 0;
  const int y0 = photo ? int(std::min<std::int64_t>(first(d.y), h)) : 0;
  const int y1 = photo ? int(std::clamp<std::int64_t>(first(d.y + d.h), y0, h)) : 0;
  // What lies behind the photo, where it leaves the show area free.
  auto behind = [&](int y, int from, int to) {
    if (from >= to) return;
    std::uint8_t* row = out.Row(y) + std::size_t(from) * 3;
    if (still.Width() == w && still.Height() == h)
      std::memcpy(row, still.Row(y) + std::size_t(from) * 3, std::size_t(to - from) * 3);
    else
      std::memset(row, 0, std::size_t(to - from) * 3);
  };
  for (int y = 0; y < h; ++y) {
    if (y < y0 || y >= y1) {
      behind(y, 0, w);
    } else {
      behind(y, 0, x0);
      behind(y, x1, w);
    }
  }
  if (x1 > x0 && y1 > y0) {
    static thread_local Scratch s;
    PlacedTaps(s.xs, x0, x1 - x0, d.x, d.w, m.Photo.Width());
    PlacedTaps(s.ys, y0, y1 - y0, d.y, d.h, m.Photo.Height());
    ResampleInto(s, m.Photo, out, x0, y0);
  }
  // The caption on top of the photo, where the composition put it: each
  // pixel mixed with the photo below by the letters' coverage, which the ink
  // (the caption on black) and the paper (on white) give per channel.
  const gfx::Rect whole = m.CaptionRect;
  const gfx::Rect c = whole.Intersect({x0, y0, x1, y1});
  if (!m.CaptionInk.Empty() && whole.Left >= 0 && whole.Top >= 0 && whole.Right <= w && whole.Bottom <= h &&
      !c.IsEmpty()) {
    for (int y = c.Top; y < c.Bottom; ++y) {
      std::uint8_t* p = out.Row(y) + std::size_t(c.Left) * 3;
      const std::uint8_t* ink = m.CaptionInk.Row(y - whole.Top) + std::size_t(c.Left - whole.Left) * 3;
      const std::uint8_t* paper = m.CaptionPaper.Row(y - whole.Top) + std::size_t(c.Left - whole.Left) * 3;
      for (int k = 0; k < c.Width() * 3; ++k) {
        const unsigned clear = unsigned(paper[k] - std::min(paper[k], ink[k]));
        if (clear == 255) continue;
        p[k] = std::uint8_t(std::min(255u, ink[k] + (p[k] * clear + 127) / 255));
      }
    }
  }
}

TPanZoomMotion::~TPanZoomMotion() { Stop(); }

void TPanZoomMotion::Prepare(int amountPercent) {
  Stop();
  prepared_ = false;
  const gfx::Bitmap& picture = control_.Picture();
  const int w = control_.ClientWidth(), h = control_.ClientHeight();
  layers_.reset();
  view_ = gfx::Bitmap();
  if (picture.Empty() || w <= 0 || h <= 0) return;
  // The picture as it will lie on the show area: centred, the control's
  // colour around it (a padded picture's margins fall outside).
  view_ = gfx::Bitmap(w, h, control_.Color());
  gfx::CopyRect(view_, (w - picture.Width()) / 2, (h - picture.Height()) / 2, picture, picture.Bounds());
  const auto& layers = control_.MotionLayers;
  if (layers && layers->ShowWidth == w && layers->ShowHeight == h && !layers->Photo.Empty()) {
    // The photo moves over the rest of the composed picture, which stays:
    // outside the photo's place it is the background or the fill (the
    // zoomed photo always covers that place), with the caption in it.
    layers_ = layers;
    path_ = ChooseMotionPath(w, h, layers->Placed, amountPercent, [](int n) { return util::SharedRandom::Next(n); });
    RenderMotionFrame(*layers_, view_, path_.from, frame_);
    control_.SetPicture(&frame_);
    prepared_ = true;
    return;
  }
  // Where the picture proper lies: its size, centred (the shape decides the
  // direction of travel).
  const int pw = std::min(control_.ComposedRect.Width(), w), ph = std::min(control_.ComposedRect.Height(), h);
  gfx::Rect where{(w - pw) / 2, (h - ph) / 2, (w - pw) / 2 + pw, (h - ph) / 2 + ph};
  if (where.IsEmpty()) where = {0, 0, w, h};
  path_ = ChoosePanZoomPath(w, h, where, amountPercent, [](int n) { return util::SharedRandom::Next(n); });
  RenderFraming(view_, path_.from, frame_);
  control_.SetPicture(&frame_);
  prepared_ = true;
}

void TPanZoomMotion::Start(std::uint32_t intervalMs) {
  Stop();
  if (!prepared_) return;
  auto& loop = platform::Service<platform::EventLoop>::Get();
  intervalMs_ = std::max<std::uint32_t>(intervalMs, 1);
  elapsedMs_ = 0;
  lastTick_ = loop.TickCount();
  // About the display's rate; a frame that takes longer simply comes later.
  timer_ = loop.SetTimer(16, [this] { Tick(); });
}

void TPanZoomMotion::Stop() {
  if (timer_ != 0) platform::Service<platform::EventLoop>::Get().KillTimer(timer_);
  timer_ = 0;
}

void TPanZoomMotion::Tick() {
  auto& loop = platform::Service<platform::EventLoop>::Get();
  const std::uint32_t now = loop.TickCount();
  const std::uint32_t step = now - lastTick_;
  lastTick_ = now;
  // Paused (the Pause key) or in a transition: the motion holds.
  if (control_.Manual() || control_.Busy()) return;
  elapsedMs_ += step;
  const std::int64_t progress = std::int64_t(std::min<std::uint64_t>(elapsedMs_, intervalMs_) * 65536 / intervalMs_);
  if (layers_) RenderMotionFrame(*layers_, view_, FramingAt(path_, progress), frame_);
  else RenderFraming(view_, FramingAt(path_, progress), frame_);
  control_.PresentStill(frame_);
  framesDrawn.fetch_add(1, std::memory_order_relaxed);
  // At the last framing the picture stands still: nothing more is drawn.
  if (progress >= 65536) Stop();
}

}  // namespace transitions
