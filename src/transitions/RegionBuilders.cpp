#include "transitions/RegionBuilders.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "gfx/Blit.h"
#include "gfx/CpuFeatures.h"
#include "gfx/PixelMasks.h"
#include "transitions/EffectHelpers.h"
#include "util/Random.h"

namespace transitions {
namespace {

using util::SharedRandom;

// Rectangles of one builder, collected and united in one go. The list
// lives in a per-thread buffer that every frame reuses (a builder collects
// thousands of rectangles per frame); only one list is in use at a time.
class RectList {
 public:
  RectList() : rects_(Scratch()) { rects_.clear(); }
  RectList(const RectList&) = delete;
  RectList& operator=(const RectList&) = delete;

  void Add(int l, int t, int r, int b) {
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    if (l < r && t < b) rects_.push_back({l, t, r, b});
  }
  gfx::Region Build() const { return gfx::Region::FromRects(rects_.data(), rects_.size()); }
  bool Empty() const { return rects_.empty(); }

 private:
  static std::vector<gfx::Rect>& Scratch() {
    thread_local std::vector<gfx::Rect> scratch;
    return scratch;
  }
  std::vector<gfx::Rect>& rects_;
};

// One jitter: the difference of two independent draws from 0 .. c - 1.
int Jitter(int c) {
  const int r1 = SharedRandom::Next(c);
  const int r2 = SharedRandom::Next(c);
  return r1 - r2;
}

}  // namespace

gfx::Region BarsRegion(int XP, int YP, int W, int H, int Band, int Rows, int Columns) {
  RectList rl;
  if (Rows != 0) {
    if (XP > W) {
      for (int i = 5; i < H + 5; i += 10) {
        rl.Add(0, i - 5, W, i);
        if (Rows == 1 || Rows == 4) rl.Add(2 * W - XP, i, W, i + 5);
        if (Rows == 2 || Rows == 5) rl.Add(0, i, XP - W, i + 5);
      }
    } else {
      const int xp = XP + Band > W ? W : XP;
      for (int i = 0; i < H + 5; i += 10) {
        if (Rows == 1 || Rows == 5) rl.Add(W - xp, i, W, i + 5);
        if (Rows == 2 || Rows == 4) rl.Add(0, i, xp, i + 5);
        if (Rows == 3) {
          rl.Add(W - xp, i, W, i + 5);
          rl.Add(0, i + 5, xp, i + 10);
        }
      }
    }
  }
  if (Columns != 0) {
    if (YP > H) {
      for (int j = 5; j < W + 5; j += 10) {
        rl.Add(j - 5, 0, j, H);
        if (Columns == 1 || Columns == 4) rl.Add(j, 2 * H - YP, j + 5, H);
        if (Columns == 2 || Columns == 5) rl.Add(j, 0, j + 5, YP - H);
      }
    } else {
      const int yp = YP + Band > H ? H : YP;
      for (int j = 0; j < W + 5; j += 10) {
        if (Columns == 1 || Columns == 5) rl.Add(j, H - yp, j + 5, H);
        if (Columns == 2 || Columns == 4) rl.Add(j, 0, j + 5, yp);
        if (Columns == 3) {
          rl.Add(j, H - yp, j + 5, H);
          rl.Add(j + 5, 0, j + 10, yp);
        }
      }
    }
  }
  return rl.Build();
}

gfx::Region UnevenShredRegion(int XP, int YP, int W, int H, int Rows, int Columns) {
  RectList rl;
  if (Rows != 0) {
    const int c = XP < W ? W / 7 : 0;
    for (int t = 0; t < H; t += 5) {
      const int b = t + 5 + H % 5;
      switch (Rows) {
        case 1: rl.Add(W - XP + Jitter(c), t, W, b); break;
        case 2: rl.Add(0, t, XP + Jitter(c), b); break;
        case 3: {
          const int j1 = Jitter(c);
          const int j2 = Jitter(c);
          rl.Add((W - XP + j1) / 2, t, W / 2, b);
          rl.Add(W / 2, t, (W + XP + j2) / 2, b);
          break;
        }
        case 4: {
          const int j1 = Jitter(c);
          const int j2 = Jitter(c);
          rl.Add(W - (XP + j1) / 2, t, W, b);
          rl.Add(0, t, (XP + j2) / 2, b);
          break;
        }
        default: break;
      }
    }
  }
  if (Columns != 0) {
    const int c = YP < H ? H / 7 : 0;
    for (int l = 0; l < W; l += 5) {
      const int r = l + 5 + W % 5;
      switch (Columns) {
        case 1: rl.Add(l, H - YP + Jitter(c), r, H); break;
        case 2: rl.Add(l, 0, r, YP + Jitter(c)); break;
        case 3: {
          const int j1 = Jitter(c);
          const int j2 = Jitter(c);
          rl.Add(l, (H - YP + j1) / 2, r, H / 2);
          rl.Add(l, H / 2, r, (H + YP + j2) / 2);
          break;
        }
        case 4: {
          const int j1 = Jitter(c);
          const int j2 = Jitter(c);
          rl.Add(l, H - (YP + j1) / 2, r, H);
          rl.Add(l, 0, r, (YP + j2) / 2);
          break;
        }
        default: break;
      }
    }
  }
  return rl.Build();
}

gfx::Region SpeckleRegion(int X, int Y, int W, int H, int Rows, int Columns) {
  RectList rl;
  // Whether the speckle k squares ahead of the edge shows this frame.
  auto speckle = [](int k, int nearLimit) {
    const int r = SharedRandom::Next(k);
    return k <= nearLimit ? r <= 1 : r == 0;
  };
  if (Rows != 0) {
    const int e = X < W ? W / 10 : 0;
    const int f = std::max(e / 20, 2);
    const int K = e / f, L = (3 * e / f) / 4;
    for (int s = 0; s < H; s += f / 2) {
      if (Rows == 1) rl.Add(W - X, s, W, s + f);
      if (Rows == 2) rl.Add(0, s, X, s + f);
      for (int k = K; k >= 1; --k) {
        if (!speckle(k, L)) continue;
        if (Rows == 1) rl.Add(W - X - f * k, s, W - X - f * k + f, s + f);
        if (Rows == 2) rl.Add(X + f * k - f, s, X + f * k, s + f);
      }
    }
  }
  if (Columns != 0) {
    const int e = Y < H ? H / 10 : 0;
    const int f = std::max(e / 20, 2);
    const int K = e / f, L = (3 * e / f) / 4;
    for (int s = 0; s < W; s += f / 2) {
      if (Columns == 1) rl.Add(s, H - Y, s + f, H);
      if (Columns == 2) rl.Add(s, 0, s + f, Y);
      for (int k = K; k >= 1; --k) {
        if (!speckle(k, L)) continue;
        if (Columns == 1) rl.Add(s, H - Y - f * k, s + f, H - Y - f * k + f);
        if (Columns == 2) rl.Add(s, Y + f * k - f, s + f, Y + f * k);
      }
    }
  }
  return rl.Build();
}

std::optional<gfx::Region> RandomSquaresRegion(int W, int H, int Progress) {
  const int d = std::max(gfx::IntMin(W, H) / 50 + Progress / 10, 1);
  RectList rl;
  bool any = false;
  for (int x = 0; x < W; x += d)
    for (int y = 0; y < H; y += d)
      if (SharedRandom::Next(100) < Progress) {
        rl.Add(x - d, y - d, x + d, y + d);
        any = true;
      }
  if (!any) return std::nullopt;
  return rl.Build();
}

gfx::Region TriangleRegion(int x1, int y1, int x2, int y2, int x3, int y3) {
  const gfx::Point pts[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x1, y1}};
  return gfx::Region::FromPolygon(pts, 4);
}

void MirrorStretchCopy(gfx::Bitmap& dst, const gfx::Rect& D, const gfx::Bitmap& src, gfx::Rect S,
                       bool mirrorLeftRight, bool mirrorTopBottom) {
  S = S.Intersect(src.Bounds());
  if (S.IsEmpty()) return;
  int x = D.Left, w = D.Right - D.Left, y = D.Top, h = D.Bottom - D.Top;
  if (mirrorLeftRight) {
    x = D.Right + 1;
    w = -(D.Right - D.Left + 2);
  }
  if (mirrorTopBottom) {
    y = D.Bottom + 1;
    h = -(D.Bottom - D.Top + 2);
  }
  gfx::StretchCopy(dst, x, y, w, h, src, S.Left, S.Top, S.Width(), S.Height());
}

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define TRANSITIONS_AVX2_FADE 1
namespace {

// The cross-fade of one row's first n - n % 32 bytes in 32-byte vectors,
// for processors with AVX2 (chosen at run time); the same arithmetic as the
// 16-byte path. Returns the bytes done.
__attribute__((target("avx2"))) std::size_t FadeRowAvx2(std::uint8_t* d, const std::uint8_t* s,
                                                         std::size_t n, std::uint32_t keep,
                                                         std::uint32_t take) {
  const __m256i vKeep = _mm256_set1_epi16(std::int16_t(keep));
  const __m256i vTake = _mm256_set1_epi16(std::int16_t(take));
  const __m256i vMul = _mm256_set1_epi16(std::int16_t(41944 - 65536));
  const __m256i zero = _mm256_setzero_si256();
  std::size_t k = 0;
  for (; k + 32 <= n; k += 32) {
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + k));
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + k));
    // Unpacking and packing both work within 128-bit halves, so the bytes
    // come back in their places.
    const __m256i dl = _mm256_unpacklo_epi8(dv, zero), sl = _mm256_unpacklo_epi8(sv, zero);
    const __m256i dh = _mm256_unpackhi_epi8(dv, zero), sh = _mm256_unpackhi_epi8(sv, zero);
    const __m256i lo = _mm256_add_epi16(
        _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_mullo_epi16(dl, vKeep), vMul), 6),
        _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_mullo_epi16(sl, vTake), vMul), 6));
    const __m256i hi = _mm256_add_epi16(
        _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_mullo_epi16(dh, vKeep), vMul), 6),
        _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_mullo_epi16(sh, vTake), vMul), 6));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + k), _mm256_packus_epi16(lo, hi));
  }
  return k;
}

}  // namespace
#endif

void FadeBlend(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int Progress) {
  const int w = std::min(Screen.Width(), Picture.Width());
  const int h = std::min(Screen.Height(), Picture.Height());
  if (w <= 0 || h <= 0) return;
  const std::uint32_t keep = std::uint32_t(100 - Progress), take = std::uint32_t(Progress);
  // v / 100 for 0 <= v <= 25500 equals (v * 41944) >> 22 exactly: the
  // error of the multiplier stays below 0.006 there, and a quotient's
  // fraction is at most 0.99.
  const std::size_t n = std::size_t(w) * 3;
#ifdef TRANSITIONS_AVX2_FADE
  const bool avx2 = gfx::cpu::Avx2();
#endif
  for (int y = 0; y < h; ++y) {
    std::uint8_t* d = Screen.Row(y);
    const std::uint8_t* s = Picture.Row(y);
    std::size_t k = 0;
#ifdef TRANSITIONS_AVX2_FADE
    if (avx2) k = FadeRowAvx2(d, s, n, keep, take);
#endif
#if defined(__SSE2__)
    const __m128i vKeep = _mm_set1_epi16(std::int16_t(keep));
    const __m128i vTake = _mm_set1_epi16(std::int16_t(take));
    const __m128i vMul = _mm_set1_epi16(std::int16_t(41944 - 65536));
    const __m128i zero = _mm_setzero_si128();
    for (; k + 16 <= n; k += 16) {
      const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + k));
      const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
      auto half = [&](__m128i dh, __m128i sh) {
        const __m128i a = _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(dh, vKeep), vMul), 6);
        const __m128i b = _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(sh, vTake), vMul), 6);
        return _mm_add_epi16(a, b);
      };
      const __m128i lo = half(_mm_unpacklo_epi8(dv, zero), _mm_unpacklo_epi8(sv, zero));
      const __m128i hi = half(_mm_unpackhi_epi8(dv, zero), _mm_unpackhi_epi8(sv, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; k < n; ++k) {
      const std::uint32_t a = (d[k] * keep * 41944u) >> 22;
      const std::uint32_t b = (s[k] * take * 41944u) >> 22;
      d[k] = std::uint8_t(a + b);
    }
  }
}

namespace {

PivotPath pivotPath = PivotPath::Best;  // test seam: see SetPivotPathForTesting

// Round half to even by the 1.5 * 2^52 shift (exact for |v| < 2^51): the
// same result as the rounding of RotatePoints, without a library call. The
// shifted value's low 32 bits hold the rounded integer (two's complement).
constexpr double kRoundShift = 6755399441055744.0;

// How far ahead along a row the vector path announces its picture reads.
constexpr int kPrefetchAhead = 128;

// The pivot's pixels m .. end - 1 of one row, pixel by pixel; `out` is
// pixel m of the screen row, `keep` pixel m of the row whose pixels stand
// where the turned picture does not reach (the screen row itself, or the
// old picture's), `dys` / `dyc` the row's dy * s and dy * c.
void PivotSpan(std::uint8_t* out, const std::uint8_t* keep, const double* dxc, const double* dxs, int m,
               int end, double dys, double dyc, int CX, int CY, const gfx::Bitmap& Picture) {
  const int PW = Picture.Width(), PH = Picture.Height();
  auto roundEven = [](double v) { return std::int64_t((v + kRoundShift) - kRoundShift); };
  const bool copyKept = keep != out;
  for (; m < end; ++m, out += 3, keep += 3) {
    const std::int64_t u = CX + roundEven(dxc[m] - dys);
    const std::int64_t v = CY + roundEven(dxs[m] + dyc);
    const std::uint8_t* p = keep;
    if (std::uint64_t(u) < std::uint64_t(PW) && std::uint64_t(v) < std::uint64_t(PH))
      p = Picture.Row(int(v)) + u * 3;
    else if (!copyKept)
      continue;
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
  }
}

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define TRANSITIONS_VECTOR_PIVOT 1

// The low 32-bit halves of eight doubles (a's four, then b's), in order.
__attribute__((target("avx2"), always_inline)) inline __m256i PivotLowHalves(__m256d a, __m256d b,
                                                                            __m256i lowHalves) {
  const __m128i la = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(a), lowHalves));
  const __m128i lb = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(b), lowHalves));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(la), lb, 1);
}

// The span's whole groups of 8 pixels with AVX2: the same double
// operations as PivotSpan, lane by lane (subtract or add, then add the
// shift; nothing is multiplied here, so nothing can be fused), the integers
// taken from the shifted values' low halves and the picture offsets
// v * stride + u * 3 worked out in 32-bit lanes (used only for the pixels
// inside the picture). The bytes are then moved pixel by pixel, a pixel
// outside the picture taking `keep`'s: a gather cost more than the eight
// plain reads on the processors measured. Returns where it stopped.
__attribute__((target("avx2"))) int PivotSpanAvx2(std::uint8_t* out, const std::uint8_t* keep,
                                                  const double* dxc, const double* dxs, int m, int end,
                                                  int W, double dys, double dyc, int CX, int CY,
                                                  const gfx::Bitmap& Picture) {
  const __m256d vdys = _mm256_set1_pd(dys), vdyc = _mm256_set1_pd(dyc);
  const __m256d shift = _mm256_set1_pd(kRoundShift);
  const __m256i lowHalves = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  const __m256i cx = _mm256_set1_epi32(CX), cy = _mm256_set1_epi32(CY);
  const __m256i pw = _mm256_set1_epi32(Picture.Width()), ph = _mm256_set1_epi32(Picture.Height());
  const __m256i minusOne = _mm256_set1_epi32(-1);
  const __m256i stride = _mm256_set1_epi32(Picture.Stride());
  const std::uint8_t* const base = Picture.Data();
  const bool copyKept = keep != out;
  alignas(32) std::int32_t offsets[8], ahead[8];
  const std::uintptr_t baseAddress = reinterpret_cast<std::uintptr_t>(base);
  for (; m + 8 <= end; m += 8, out += 24, keep += 24) {
    const __m256d u0 = _mm256_add_pd(_mm256_sub_pd(_mm256_loadu_pd(dxc + m), vdys), shift);
    const __m256d u1 = _mm256_add_pd(_mm256_sub_pd(_mm256_loadu_pd(dxc + m + 4), vdys), shift);
    const __m256d v0 = _mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(dxs + m), vdyc), shift);
    const __m256d v1 = _mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(dxs + m + 4), vdyc), shift);
    const __m256i u = _mm256_add_epi32(PivotLowHalves(u0, u1, lowHalves), cx);
    const __m256i v = _mm256_add_epi32(PivotLowHalves(v0, v1, lowHalves), cy);
    const __m256i inside =
        _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi32(pw, u), _mm256_cmpgt_epi32(u, minusOne)),
                         _mm256_and_si256(_mm256_cmpgt_epi32(ph, v), _mm256_cmpgt_epi32(v, minusOne)));
    const int insideBits = _mm256_movemask_ps(_mm256_castsi256_ps(inside));
    if (insideBits == 0) {
      if (copyKept) std::memcpy(out, keep, 24);
      continue;
    }
    const __m256i offset =
        _mm256_add_epi32(_mm256_mullo_epi32(v, stride), _mm256_add_epi32(u, _mm256_add_epi32(u, u)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(offsets), offset);
    // The picture's rows change every few pixels along a turned row, which
    // the processor's own prefetching does not follow: the reads of the
    // group kPrefetchAhead pixels on are announced now (its first and last
    // pixel; a place outside the picture is only a hint, never read).
    if (m + kPrefetchAhead + 8 <= W) {
      const int f = m + kPrefetchAhead;
      const __m256d fu0 = _mm256_add_pd(_mm256_sub_pd(_mm256_loadu_pd(dxc + f), vdys), shift);
      const __m256d fu1 = _mm256_add_pd(_mm256_sub_pd(_mm256_loadu_pd(dxc + f + 4), vdys), shift);
      const __m256d fv0 = _mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(dxs + f), vdyc), shift);
      const __m256d fv1 = _mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(dxs + f + 4), vdyc), shift);
      const __m256i fu = _mm256_add_epi32(PivotLowHalves(fu0, fu1, lowHalves), cx);
      const __m256i fv = _mm256_add_epi32(PivotLowHalves(fv0, fv1, lowHalves), cy);
      const __m256i far =
          _mm256_add_epi32(_mm256_mullo_epi32(fv, stride), _mm256_add_epi32(fu, _mm256_add_epi32(fu, fu)));
      _mm256_store_si256(reinterpret_cast<__m256i*>(ahead), far);
      for (int k : {0, 7})
        _mm_prefetch(reinterpret_cast<const char*>(baseAddress + std::uintptr_t(std::intptr_t(ahead[k]))),
                     _MM_HINT_T0);
    }
    if (insideBits == 0xFF) {
      for (int k = 0; k < 8; ++k) std::memcpy(out + 3 * k, base + offsets[k], 3);
      continue;
    }
    for (int k = 0; k < 8; ++k) {
      if (insideBits >> k & 1)
        std::memcpy(out + 3 * k, base + offsets[k], 3);
      else if (copyKept)
        std::memcpy(out + 3 * k, keep + 3 * k, 3);
    }
  }
  return m;
}

// The constants of one row span.
struct PivotLanes {
  const double* dxc;
  const double* dxs;
  const std::uint8_t* base;
  const std::uint32_t* masks;
  __m512d dys, dyc, shift;
  __m512i lowHalves, cx, cy, pw, ph, stride, lastWord, pack, join;
};

// One group of 16 pixels from column `at`: its packed bytes and their store
// mask (empty when no pixel falls inside the picture). The operations that
// have a merge form are written with a full zeroing mask, which compiles to
// the plain instruction.
__attribute__((target("avx512f,avx512bw"), always_inline)) inline void PivotGroup(
    int at, __m512i& packed, __mmask64& bytes, const PivotLanes& c) {
  constexpr __mmask16 kAll = 0xFFFF;
  const __m512d u0 = _mm512_add_pd(_mm512_sub_pd(_mm512_loadu_pd(c.dxc + at), c.dys), c.shift);
  const __m512d u1 = _mm512_add_pd(_mm512_sub_pd(_mm512_loadu_pd(c.dxc + at + 8), c.dys), c.shift);
  const __m512d v0 = _mm512_add_pd(_mm512_add_pd(_mm512_loadu_pd(c.dxs + at), c.dyc), c.shift);
  const __m512d v1 = _mm512_add_pd(_mm512_add_pd(_mm512_loadu_pd(c.dxs + at + 8), c.dyc), c.shift);
  const __m512i u = _mm512_add_epi32(
      _mm512_permutex2var_epi32(_mm512_castpd_si512(u0), c.lowHalves, _mm512_castpd_si512(u1)), c.cx);
  const __m512i v = _mm512_add_epi32(
      _mm512_permutex2var_epi32(_mm512_castpd_si512(v0), c.lowHalves, _mm512_castpd_si512(v1)), c.cy);
  const __mmask16 inside = _mm512_cmplt_epu32_mask(u, c.pw) & _mm512_cmplt_epu32_mask(v, c.ph);
  bytes = __mmask64(c.masks[inside & 0xFFu]) | __mmask64(c.masks[inside >> 8]) << 24;
  if (inside == 0) return;
  const __m512i offset =
      _mm512_add_epi32(_mm512_mullo_epi32(v, c.stride), _mm512_add_epi32(u, _mm512_add_epi32(u, u)));
  const __m512i start = _mm512_maskz_min_epu32(kAll, offset, c.lastWord);
  const __m512i words = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), inside, start, c.base, 1);
  const __m512i pixels = _mm512_maskz_srlv_epi32(
      kAll, words, _mm512_maskz_slli_epi32(kAll, _mm512_sub_epi32(offset, start), 3));
  packed = _mm512_maskz_permutexvar_epi32(kAll, c.join, _mm512_shuffle_epi8(pixels, c.pack));
}

// The span's whole groups of 16 pixels on processors with AVX-512 (F and
// BW, chosen at run time): the same double operations as PivotSpan, lane by
// lane (subtract or add, then add the shift; nothing is multiplied here, so
// nothing can be fused), the integers taken from the shifted values' low
// halves, the picture offsets v * stride + u * 3 in 32-bit lanes, and one
// masked gather of a 32-bit word per pixel. A word read at the picture's
// last pixel would run one byte past the storage when the last row has no
// padding; such a read starts at the last whole word instead and is shifted
// down. The 16 pixels are packed to 48 bytes and stored through the byte
// mask of the pixels that fall inside the picture, so the others keep their
// old bytes (the caller has put the kept bytes there first). Returns where
// it stopped.
__attribute__((target("avx512f,avx512bw"))) int PivotSpanAvx512(
    std::uint8_t* out, const double* dxc, const double* dxs, int m, int end, double dys, double dyc,
    int CX, int CY, const gfx::Bitmap& Picture) {
  const PivotLanes c{dxc,
                     dxs,
                     Picture.Data(),
                     gfx::kPixelByteBits24.data(),
                     _mm512_set1_pd(dys),
                     _mm512_set1_pd(dyc),
                     _mm512_set1_pd(kRoundShift),
                     _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30),
                     _mm512_set1_epi32(CX),
                     _mm512_set1_epi32(CY),
                     _mm512_set1_epi32(Picture.Width()),
                     _mm512_set1_epi32(Picture.Height()),
                     _mm512_set1_epi32(Picture.Stride()),
                     _mm512_set1_epi32(int(Picture.SizeBytes() - 4)),
                     // Bytes 0..2 of each 32-bit lane, packed to the front of
                     // each 16-byte lane, then the four 12-byte groups joined.
                     _mm512_maskz_broadcast_i32x4(
                         0xFFFF, _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1)),
                     _mm512_setr_epi32(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 3, 7, 11, 15)};
  // The reads of four groups are issued before their writes.
  for (; m + 64 <= end; m += 64, out += 192) {
    __m512i p0 = _mm512_setzero_si512(), p1 = p0, p2 = p0, p3 = p0;
    __mmask64 b0, b1, b2, b3;
    PivotGroup(m, p0, b0, c);
    PivotGroup(m + 16, p1, b1, c);
    PivotGroup(m + 32, p2, b2, c);
    PivotGroup(m + 48, p3, b3, c);
    _mm512_mask_storeu_epi8(out, b0, p0);
    _mm512_mask_storeu_epi8(out + 48, b1, p1);
    _mm512_mask_storeu_epi8(out + 96, b2, p2);
    _mm512_mask_storeu_epi8(out + 144, b3, p3);
  }
  for (; m + 16 <= end; m += 16, out += 48) {
    __m512i p0 = _mm512_setzero_si512();
    __mmask64 b0;
    PivotGroup(m, p0, b0, c);
    _mm512_mask_storeu_epi8(out, b0, p0);
  }
  return m;
}

#endif

}  // namespace

void SetPivotPathForTesting(PivotPath path) { pivotPath = path; }

void PivotCopy(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int CX, int CY, int Progress,
               const gfx::Bitmap* Old) {
  const int W = Screen.Width(), H = Screen.Height();
  const int PW = Picture.Width(), PH = Picture.Height();
  if (W <= 0 || H <= 0) return;
  // Old of another size, or nothing to turn: Old goes down as it is first.
  if (Old && (Old->Width() != W || Old->Height() != H || PW <= 0 || PH <= 0)) {
    gfx::CopyRect(Screen, 0, 0, *Old, Old->Bounds());
    Old = nullptr;
  }
  if (PW <= 0 || PH <= 0) return;
  constexpr double kPi = 3.14159265358979323846;
  const double A = (double(100 - Progress) * kPi) / 200.0;
  double s, c;
  StableSinCos(A, s, c);
  // dx * c and dx * s depend on the column only, dy * s and dy * c on the
  // row only.
  std::vector<double> dxc(static_cast<std::size_t>(W)), dxs(static_cast<std::size_t>(W));
  for (int m = 0; m < W; ++m) {
    const double dx = double(m - CX);
    dxc[std::size_t(m)] = dx * c;
    dxs[std::size_t(m)] = dx * s;
  }
#ifdef TRANSITIONS_VECTOR_PIVOT
  // The vector paths keep coordinates and picture offsets in 32-bit lanes.
  constexpr int kLaneLimit = 1 << 20;
  const bool lanesFit = W < kLaneLimit && H < kLaneLimit && PW < kLaneLimit && PH < kLaneLimit &&
                        CX > -kLaneLimit && CX < kLaneLimit && CY > -kLaneLimit && CY < kLaneLimit &&
                        Picture.SizeBytes() <= std::size_t(INT32_MAX);
  const bool avx512 = lanesFit && pivotPath == PivotPath::Best && gfx::cpu::Avx512Bw();
  const bool avx2 = lanesFit && !avx512 && pivotPath != PivotPath::Plain && gfx::cpu::Avx2();
#endif
  // Work in tiles so that the picture pixels read by neighbouring screen
  // pixels stay in the cache; a tile whose turned image lies wholly outside
  // the picture keeps its old content (or takes Old's) and is skipped. Rows
  // are independent of each other.
  // 128 x 64 measured fastest at 3840 x 2160 with the reads announced ahead
  // (against 256 x 8, 64 x 64, 128 x 128, 256 x 64 and others): a tile's
  // picture rows stay in the cache while the tile is done.
  constexpr int kTileW = 128, kTileH = 64;
  for (int ty = 0; ty < H; ty += kTileH) {
    const int ny = std::min(H, ty + kTileH);
    for (int tx = 0; tx < W; tx += kTileW) {
      const int nx = std::min(W, tx + kTileW);
      const std::size_t spanBytes = std::size_t(nx - tx) * 3;
      double umin = 1e300, umax = -1e300, vmin = 1e300, vmax = -1e300;
      for (int cy : {ty, ny - 1})
        for (int cx : {tx, nx - 1}) {
          const double dy = double(cy - CY);
          const double u = dxc[std::size_t(cx)] - dy * s, v = dxs[std::size_t(cx)] + dy * c;
          umin = std::min(umin, u);
          umax = std::max(umax, u);
          vmin = std::min(vmin, v);
          vmax = std::max(vmax, v);
        }
      if (CX + umax < -1.0 || CX + umin > PW + 1.0 || CY + vmax < -1.0 || CY + vmin > PH + 1.0) {
        if (Old)
          for (int n = ty; n < ny; ++n)
            std::memcpy(Screen.Row(n) + std::size_t(tx) * 3, Old->Row(n) + std::size_t(tx) * 3, spanBytes);
        continue;
      }
      for (int n = ty; n < ny; ++n) {
        const double dy = double(n - CY);
        const double dys = dy * s, dyc = dy * c;
        std::uint8_t* out = Screen.Row(n) + std::size_t(tx) * 3;
        const std::uint8_t* keep = Old ? Old->Row(n) + std::size_t(tx) * 3 : out;
        int m = tx;
#ifdef TRANSITIONS_VECTOR_PIVOT
        if (avx512) {
          // This path only writes the pixels inside the picture: the kept
          // bytes go down first (a copy within the cache).
          if (Old) std::memcpy(out, keep, spanBytes);
          m = PivotSpanAvx512(out, dxc.data(), dxs.data(), m, nx, dys, dyc, CX, CY, Picture);
          keep = out = out + std::size_t(m - tx) * 3;
        } else if (avx2) {
          m = PivotSpanAvx2(out, keep, dxc.data(), dxs.data(), m, nx, W, dys, dyc, CX, CY, Picture);
          out += std::size_t(m - tx) * 3;
          keep += std::size_t(m - tx) * 3;
        }
#endif
        PivotSpan(out, keep, dxc.data(), dxs.data(), m, nx, dys, dyc, CX, CY, Picture);
      }
    }
  }
}

}  // namespace transitions
