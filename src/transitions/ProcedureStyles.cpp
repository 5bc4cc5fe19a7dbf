#include "transitions/ProcedureStyles.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Dissolve's batches in 32-byte vectors on processors with AVX2 (chosen at
// run time).
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define TRANSITIONS_AVX2_DISSOLVE 1
#include <immintrin.h>
#endif

#include "gfx/Blit.h"
#include "gfx/CpuFeatures.h"
#include "gfx/Geometry.h"
#include "gfx/PixelMasks.h"
#include "gfx/Region.h"
#include "transitions/ComplexRegion.h"
#include "transitions/EffectHelpers.h"
#include "transitions/ShowEffects.h"
#include "util/Random.h"

namespace transitions {

using gfx::IntMax;
using gfx::IntMin;
using gfx::MulDiv;
using gfx::Region;

namespace {

constexpr double kPi = std::numbers::pi;

// Starts a random frame: the caller's generator state is kept in `saved`
// (restored when it goes out of scope, also on an exception) and the
// generator is seeded with the picture's identity, so that every frame of one
// transition draws the same values in the same order.
void SeedFromPicture(const gfx::Bitmap& Picture) {
  util::SharedRandom::Seed(PictureSeed(Picture));
}

// The new picture's edge, unscaled: `from` of Picture lands at (dx, dy).
void CopyPicture(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, const gfx::Rect& from, int dx,
                 int dy) {
  gfx::CopyRect(Screen, dx, dy, Picture, from);
}

// ---------------------------------------------------------------------------
// Family D rectangles, shared with family G.

void AddUnevenBlinds(TComplexRegion& region, int style, int W, int H, int X, int Y, int Progress) {
  switch (style) {
    case 139: {
      const int a = MulDiv(X, Progress, 100);
      for (int s = 0; s < W; s += X) region.AddRect(s, 0, s + a, H);
      break;
    }
    case 140: {
      const int a = MulDiv(X, Progress, 100);
      for (int e = W; e > 0; e -= X) region.AddRect(e - a, 0, e, H);
      break;
    }
    case 141: {
      const int a = MulDiv(Y, Progress, 100);
      for (int s = 0; s < H; s += Y) region.AddRect(0, s, W, s + a);
      break;
    }
    case 142: {
      const int a = MulDiv(Y, Progress, 100);
      for (int e = H; e > 0; e -= Y) region.AddRect(0, e - a, W, e);
      break;
    }
  }
}

void UnevenBlinds(int style, gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int X,
                  int Y, int Progress) {
  const bool across = style == 139 || style == 140;
  if ((across ? X : Y) <= 0) return;  // the period is the scaled progress
  TComplexRegion region;
  AddUnevenBlinds(region, style, W, H, X, Y, Progress);
  DrawThroughRegion(Screen, Picture, W, H, region.CreateRegion());
}

// Family G: bands thickening with Progress, every third pitch, plus the
// uneven blinds of `blindStyle` running across them.
void Rectangles(int blindStyle, gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H,
                int X, int Y, int Progress) {
  const bool horizontalBands = blindStyle == 139 || blindStyle == 140;
  const int governing = horizontalBands ? X : Y;
  const int m = horizontalBands ? H / 20 : W / 20;
  if (governing <= 0 || m <= 0) return;
  const int a = MulDiv(m, Progress, 100);
  TComplexRegion region;
  const int extent = horizontalBands ? H : W;
  for (int b = -m; b < extent; b += 3 * m) {
    if (horizontalBands)
      region.AddRect(0, b - a, W, b + a);
    else
      region.AddRect(b - a, 0, b + a, H);
  }
  AddUnevenBlinds(region, blindStyle, W, H, X, Y, Progress);
  DrawThroughRegion(Screen, Picture, W, H, region.CreateRegion());
}

// ---------------------------------------------------------------------------
// Family E: a grid of cells of side 2n; `add` receives each cell centre in
// column order.
template <typename Fn>
void ForEachCellCentre(int W, int H, int n, Fn&& add) {
  for (int i = 0; 2 * n * i < W; ++i)
    for (int j = 0; 2 * n * j < H; ++j) add(n + 2 * n * i, n + 2 * n * j);
}

// ---------------------------------------------------------------------------
// Family F: one sector about the frame centre, big enough to enclose the
// frame, starting at twelve o'clock.
void Sweep(int direction, gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H,
           int Progress) {
  const int cx = W / 2, cy = H / 2;
  const int r = int(std::ceil(std::sqrt(double(cy) * cy + double(cx) * cx)));
  const double start = -kPi / 2;
  const double end = direction * Progress * kPi / 50 - kPi / 2;
  DrawThroughRegion(Screen, Picture, W, H, SectorRegion(cx, cy, r, start, end, Progress));
}

// ---------------------------------------------------------------------------
// Family H: a polygon turned by a full turn over the transition; the picture
// decides the direction.
void Rotating(std::vector<gfx::Point> points, int cx, int cy, gfx::Bitmap& Screen,
              const gfx::Bitmap& Picture, int W, int H, int Progress) {
  double angle = Progress * kPi / 50;
  if (PictureSeed(Picture) & 1u) angle = -angle;
  RotatePoints(points, cx, cy, angle);
  std::vector<int> coords;
  coords.reserve(points.size() * 2);
  for (const gfx::Point& p : points) {
    coords.push_back(p.x);
    coords.push_back(p.y);
  }
  DrawThroughRegion(Screen, Picture, W, H, PolygonRegion(coords));
}

std::vector<gfx::Point> CentredRectangle(int W, int H, int X, int Y) {
  return {{W / 2 - X / 2, H / 2 - Y / 2},
          {W / 2 + X / 2, H / 2 - Y / 2},
          {W / 2 + X / 2, H / 2 + Y / 2},
          {W / 2 - X / 2, H / 2 + Y / 2}};
}

// ---------------------------------------------------------------------------
// Family J: a band of half-thickness t around a zigzag line of 12 points
// across the frame, as one polygon of 24 points. `vertical` swaps the axes.
Region Zigzag(bool vertical, int W, int H, int X, int Y, int Progress) {
  const int along = vertical ? H : W;
  const int across = vertical ? W : H;
  const int progressAcross = vertical ? X : Y;
  const int step = along / 10;
  const int h = across / 10;
  const int t = MulDiv(h, Progress, 100) + progressAcross / 2;
  const int low = across / 2 + h;
  const int high = across / 2 - h;
  std::vector<int> coords;
  coords.reserve(48);
  auto add = [&](int a, int c) {
    if (vertical) {
      coords.push_back(c);
      coords.push_back(a);
    } else {
      coords.push_back(a);
      coords.push_back(c);
    }
  };
  for (int k = 0; k <= 11; ++k) add(k * step, (k % 2 == 0 ? low : high) - t);
  for (int k = 11; k >= 0; --k) add(k * step, (k % 2 == 0 ? low : high) + t);
  return PolygonRegion(coords);
}

// ---------------------------------------------------------------------------
// Pixel styles.

// The 24 mask bytes of eight pixels for each set of eight verdicts (bit k:
// pixel k shows), as three 8-byte words.
struct PixelMasks {
  std::uint64_t words[256][3];
  PixelMasks() {
    for (unsigned bits = 0; bits < 256; ++bits) {
      std::uint8_t bytes[24];
      for (int b = 0; b < 24; ++b) bytes[b] = (bits >> (b / 3)) & 1 ? 0xFF : 0;
      std::memcpy(words[bits], bytes, 24);
    }
  }
};

#ifdef TRANSITIONS_AVX2_DISSOLVE
bool dissolveAvx512Off = false;  // test seam: see SetDissolveAvx512ForTesting
bool dissolveOverAvx2Off = false;  // test seam: see SetDissolveOverAvx2ForTesting
#endif

// The shared generator's draws in 0..99, eight at a time. The generator is
// the documented 32-bit congruential one (state := state * 0x08088405 + 1, a
// draw in 0..n-1 is the high half of state * n), so draw k + 8 follows from
// draw k by one multiply-add with the eight-step constants; eight
// independent chains keep the processor busy where one chain would wait on
// every multiply. A draw r is below Progress exactly when the state is
// below ceil(Progress * 2^32 / 100), so no division is needed either. The
// values are the ones SharedRandom::Next(100) would give from `state`.
class BatchedDraws {
 public:
  BatchedDraws(std::uint32_t state, int progress)
      : threshold_((std::uint64_t(progress) << 32) / 100 +
                   (((std::uint64_t(progress) << 32) % 100) ? 1 : 0)) {
    for (int k = 0; k < 8; ++k) {
      state = state * kMul + 1u;
      lanes_[k] = state;
    }
    for (int k = 0; k < 8; ++k) {
      mul8_ *= kMul;
      add8_ = add8_ * kMul + 1u;
    }
  }

  // Copies the pixels of `s` whose draws (the next `count`, one per pixel)
  // are below Progress onto `d`. Whole batches take the 24 mask bytes of
  // their eight pixels from a table indexed by the batch's eight verdicts.
  // `x` > 0 starts the row's selection at pixel x (the draws go on from
  // where they stand).
  void SelectRow(std::uint8_t* d, const std::uint8_t* s, int count, int x = 0) {
    static const PixelMasks masks;
    while (x < count && used_ != 8) {
      if (lanes_[used_++] < threshold_) std::memcpy(d + 3 * x, s + 3 * x, 3);
      ++x;
    }
#ifdef TRANSITIONS_AVX2_DISSOLVE
    if (gfx::cpu::Avx512Bw() && !dissolveAvx512Off) x = SelectPairsAvx512(d, s, x, count);
    if (gfx::cpu::Avx2()) x = SelectBatchesAvx2(d, s, x, count, masks);
#endif
#if defined(__SSE2__)
    // The eight chains in two vectors; the 32-bit products come from the
    // even and odd lanes' 64-bit products. Progress 100 (a threshold of
    // 2^32) shows every pixel.
    const __m128i flip = _mm_set1_epi32(INT32_MIN);
    const __m128i vThreshold = _mm_set1_epi32(
        std::int32_t(std::uint32_t(threshold_ > 0xFFFFFFFFull ? 0xFFFFFFFFull : threshold_) ^ 0x80000000u));
    const bool all = threshold_ > 0xFFFFFFFFull;
    const __m128i vMul = _mm_set1_epi32(std::int32_t(mul8_)), vAdd = _mm_set1_epi32(std::int32_t(add8_));
    const __m128i vMulOdd = _mm_srli_epi64(vMul, 32);
    auto step = [&](__m128i v) {
      const __m128i even = _mm_mul_epu32(v, vMul);
      const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(v, 32), vMulOdd);
      const __m128i prod = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
      return _mm_add_epi32(prod, vAdd);
    };
    __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes_));
    __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes_ + 4));
    for (; x + 8 <= count; x += 8) {
      lo = step(lo);
      hi = step(hi);
      unsigned bits = 0xFF;
      if (!all)
        bits = unsigned(_mm_movemask_ps(_mm_castsi128_ps(
                   _mm_cmplt_epi32(_mm_xor_si128(lo, flip), vThreshold)))) |
               unsigned(_mm_movemask_ps(_mm_castsi128_ps(
                   _mm_cmplt_epi32(_mm_xor_si128(hi, flip), vThreshold)))) << 4;
#else
    for (; x + 8 <= count; x += 8) {
      Refill();
      unsigned bits = 0;
      for (int k = 0; k < 8; ++k) bits |= unsigned(lanes_[k] < threshold_) << k;
#endif
      used_ = 8;
      if (bits == 0) continue;
      std::uint8_t* dp = d + 3 * x;
      const std::uint8_t* sp = s + 3 * x;
      if (bits == 0xFF) {
        std::memcpy(dp, sp, 24);
        continue;
      }
      const std::uint64_t* m = masks.words[bits];
      for (int k = 0; k < 3; ++k) {
        std::uint64_t dv, sv;
        std::memcpy(&dv, dp + 8 * k, 8);
        std::memcpy(&sv, sp + 8 * k, 8);
        dv ^= (dv ^ sv) & m[k];
        std::memcpy(dp + 8 * k, &dv, 8);
      }
    }
#if defined(__SSE2__)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes_), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes_ + 4), hi);
#endif
    for (; x < count; ++x) {
      if (used_ == 8) Refill();
      if (lanes_[used_++] < threshold_) std::memcpy(d + 3 * x, s + 3 * x, 3);
    }
  }

  // The same draws, with the pixels not shown taken from `o`: d := s or o,
  // every pixel of d written once and d never read.
  void SelectRowOver(std::uint8_t* d, const std::uint8_t* o, const std::uint8_t* s, int count) {
    int x = 0;
    while (x < count && used_ != 8) {
      std::memcpy(d + 3 * x, (lanes_[used_++] < threshold_ ? s : o) + 3 * x, 3);
      ++x;
    }
#ifdef TRANSITIONS_AVX2_DISSOLVE
    if (gfx::cpu::Avx2() && !dissolveOverAvx2Off) x = SelectOverAvx2(d, o, s, x, count);
#endif
    if (x < count) {
      std::memcpy(d + 3 * x, o + 3 * x, std::size_t(count - x) * 3);
      SelectRow(d, s, count, x);
    }
  }

 private:
#ifdef TRANSITIONS_AVX2_DISSOLVE
  // Four batches (32 pixels, 96 bytes) at a time from x on, on processors
  // with AVX2: the 32 verdicts as one word, spread to the 96 mask bytes by
  // byte shuffles (byte b of the run takes bit b / 3), and three 32-byte
  // blends of `o` and `s` stored onto `d`, side by side. Returns where it
  // stopped.
  __attribute__((target("avx2"))) int SelectOverAvx2(std::uint8_t* d, const std::uint8_t* o,
                                                     const std::uint8_t* s, int x, int count) {
    if (x + 32 > count) return x;
    alignas(32) std::uint8_t index[3][32], bit[3][32];
    for (int k = 0; k < 3; ++k)
      for (int j = 0; j < 32; ++j) {
        const int pixel = (32 * k + j) / 3;
        index[k][j] = std::uint8_t(pixel / 8);
        bit[k][j] = std::uint8_t(1u << (pixel % 8));
      }
    __m256i vIndex[3], vBit[3];
    for (int k = 0; k < 3; ++k) {
      vIndex[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(index[k]));
      vBit[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(bit[k]));
    }
    const __m256i flip = _mm256_set1_epi32(INT32_MIN);
    const bool all = threshold_ > 0xFFFFFFFFull;
    const __m256i vThreshold = _mm256_set1_epi32(
        std::int32_t(std::uint32_t(all ? 0xFFFFFFFFull : threshold_) ^ 0x80000000u));
    const __m256i vMul = _mm256_set1_epi32(std::int32_t(mul8_));
    const __m256i vAdd = _mm256_set1_epi32(std::int32_t(add8_));
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes_));
    for (; x + 32 <= count; x += 32) {
      std::uint32_t bits = 0;
      for (int q = 0; q < 4; ++q) {
        v = _mm256_add_epi32(_mm256_mullo_epi32(v, vMul), vAdd);
        bits |= std::uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(
                    _mm256_cmpgt_epi32(vThreshold, _mm256_xor_si256(v, flip)))))
                << (8 * q);
      }
      if (all) bits = 0xFFFFFFFFu;
      const __m256i word = _mm256_set1_epi32(std::int32_t(bits));
      const std::size_t at = std::size_t(x) * 3;
      for (int k = 0; k < 3; ++k) {
        const __m256i m =
            _mm256_cmpeq_epi8(_mm256_and_si256(_mm256_shuffle_epi8(word, vIndex[k]), vBit[k]), vBit[k]);
        const __m256i ov = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(o + at + 32 * k));
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + at + 32 * k));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + at + 32 * k), _mm256_blendv_epi8(ov, sv, m));
      }
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes_), v);
    used_ = 8;
    return x;
  }
  // Two batches (16 pixels) at a time from x on, on processors with AVX-512
  // F and BW: the sixteen draws in one vector that advances by the
  // sixteen-step constants, and the shown pixels' bytes loaded from `s` and
  // stored onto `d` through one 48-byte mask, without a branch and without
  // reading `d`. Returns where it stopped.
  __attribute__((target("avx512f,avx512bw"))) int SelectPairsAvx512(std::uint8_t* d,
                                                                     const std::uint8_t* s, int x,
                                                                     int count) {
    if (x + 16 > count) return x;
    const auto& bytes24 = gfx::kPixelByteBits24;
    const bool all = threshold_ > 0xFFFFFFFFull;
    const __m512i vThreshold =
        _mm512_set1_epi32(std::int32_t(std::uint32_t(all ? 0xFFFFFFFFull : threshold_)));
    const std::uint32_t mul16 = mul8_ * mul8_, add16 = add8_ * mul8_ + add8_;
    const __m512i vMul = _mm512_set1_epi32(std::int32_t(mul16));
    const __m512i vAdd = _mm512_set1_epi32(std::int32_t(add16));
    // The next two batches: lanes_ holds the last batch drawn.
    const __m256i last = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes_));
    const __m256i mul8 = _mm256_set1_epi32(std::int32_t(mul8_)), add8 = _mm256_set1_epi32(std::int32_t(add8_));
    const __m256i first = _mm256_add_epi32(_mm256_mullo_epi32(last, mul8), add8);
    const __m256i second = _mm256_add_epi32(_mm256_mullo_epi32(first, mul8), add8);
    __m512i v = _mm512_maskz_inserti64x4(0xFF, _mm512_castsi256_si512(first), second, 1);
    __m512i drawn = v;
    for (; x + 16 <= count; x += 16) {
      drawn = v;
      const unsigned shown = all ? 0xFFFFu : unsigned(_mm512_cmplt_epu32_mask(v, vThreshold));
      const __mmask64 m = __mmask64(bytes24[shown & 0xFFu]) |
                          __mmask64(bytes24[shown >> 8]) << 24;
      _mm512_mask_storeu_epi8(d + 3 * x, m, _mm512_maskz_loadu_epi8(m, s + 3 * x));
      v = _mm512_add_epi32(_mm512_mullo_epi32(v, vMul), vAdd);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes_), _mm512_maskz_extracti64x4_epi64(0xF, drawn, 1));
    used_ = 8;
    return x;
  }
  // The whole batches from x on whose 32 bytes after the batch's start lie
  // within the row, the eight chains in one vector and each batch chosen in
  // one 32-byte blend (its last 8 bytes keep d). Returns where it stopped.
  __attribute__((target("avx2"))) int SelectBatchesAvx2(std::uint8_t* d, const std::uint8_t* s,
                                                        int x, int count, const PixelMasks& masks) {
    if (x + 11 > count) return x;
    const __m256i flip = _mm256_set1_epi32(INT32_MIN);
    const bool all = threshold_ > 0xFFFFFFFFull;
    const __m256i vThreshold = _mm256_set1_epi32(
        std::int32_t(std::uint32_t(all ? 0xFFFFFFFFull : threshold_) ^ 0x80000000u));
    const __m256i vMul = _mm256_set1_epi32(std::int32_t(mul8_));
    const __m256i vAdd = _mm256_set1_epi32(std::int32_t(add8_));
    const __m256i first3 = _mm256_setr_epi64x(-1, -1, -1, 0);
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes_));
    for (; x + 11 <= count; x += 8) {
      v = _mm256_add_epi32(_mm256_mullo_epi32(v, vMul), vAdd);
      const unsigned bits =
          all ? 0xFFu
              : unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(
                    _mm256_cmpgt_epi32(vThreshold, _mm256_xor_si256(v, flip)))));
      if (bits == 0) continue;
      std::uint8_t* dp = d + 3 * x;
      const std::uint8_t* sp = s + 3 * x;
      if (bits == 0xFF) {
        std::memcpy(dp, sp, 24);
        continue;
      }
      const __m256i m = _mm256_maskload_epi64(
          reinterpret_cast<const long long*>(masks.words[bits]), first3);
      const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dp));
      const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sp));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp), _mm256_blendv_epi8(dv, sv, m));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes_), v);
    used_ = 8;
    return x;
  }
#endif
  static constexpr std::uint32_t kMul = 0x08088405u;
  void Refill() {
    for (auto& lane : lanes_) lane = lane * mul8_ + add8_;
    used_ = 0;
  }
  std::uint64_t threshold_;
  std::uint32_t lanes_[8];
  std::uint32_t mul8_ = 1, add8_ = 0;
  int used_ = 0;
};

// d := s where the mask byte is 0xFF, for `n` bytes (eight at a time).
void SelectBytes(std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* mask, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t dv, sv, mv;
    std::memcpy(&dv, d + i, 8);
    std::memcpy(&sv, s + i, 8);
    std::memcpy(&mv, mask + i, 8);
    dv ^= (dv ^ sv) & mv;
    std::memcpy(d + i, &dv, 8);
  }
  for (; i < n; ++i) d[i] ^= (d[i] ^ s[i]) & mask[i];
}

// Sets the three mask bytes of pixel x to 0xFF or 0x00. The buffer has one
// spare byte at the end: the four-byte store spills into the next pixel,
// which is written afterwards.
inline void SetPixelMask(std::uint8_t* mask, int x, bool shown) {
  const std::uint32_t v = shown ? 0xFFFFFFFFu : 0u;
  std::memcpy(mask + 3 * x, &v, 4);
}

// Squeezing a line of `count` pixels (or rows) into `into` places with the
// stretched copy's sampling (the source pixel under the centre of each
// target pixel): the source index of every target index, from the first
// target place on.
std::vector<int> SqueezeSources(int count, int into) {
  std::vector<int> source(std::size_t(IntMax(into, 0)));
  for (int i = 0; i < into; ++i)
    source[i] = int(((2 * std::int64_t(i) + 1) * count) / (2 * std::int64_t(into)));
  return source;
}

// Performs the squeeze in place. `toEnd`: the squeezed line ends where the
// line ended (target starts at `count - into`); otherwise it starts where the
// line started. Every target's source lies on the side not yet written, so
// the order of the moves makes the copy read an unchanged line.
template <typename Move>
void SqueezeLine(const std::vector<int>& source, int count, bool toEnd, Move&& move) {
  const int into = int(source.size());
  if (toEnd) {
    const int offset = count - into;
    for (int i = into - 1; i >= 0; --i)
      if (offset + i != source[i]) move(offset + i, source[i]);
  } else {
    for (int i = 0; i < into; ++i)
      if (i != source[i]) move(i, source[i]);
  }
}

// Copies `count` pixels starting at (x, y) of Picture onto Screen: only the
// pixel bytes, never the padding.
inline void CopyPixels(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int x, int y, int count) {
  std::memcpy(Screen.Row(y) + 3 * x, Picture.Row(y) + 3 * x, std::size_t(count) * 3);
}

}  // namespace

// ---------------------------------------------------------------------------
// Family A: tiled cells of side 2s, each shown once its draw falls below
// Progress; the draws are the same on every frame of the transition.

void RandomSquaresAppear(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int, int,
                         int Progress) {
  TComplexRegion region;
  {
    util::SavedRandomState saved;
    SeedFromPicture(Picture);
    const int s = IntMin(W, H) / 50 + 1;
    const int side = 2 * s;
    for (int i = 0; side * i < W; ++i)
      for (int j = 0; side * j < H; ++j)
        if (util::SharedRandom::Next(100) < Progress)
          region.AddRect(side * i, side * j, side * i + side, side * j + side);
  }
  DrawThroughRegion(Screen, Picture, W, H, region.CreateRegion());
}

// ---------------------------------------------------------------------------
// Family B: push and push-and-squeeze. The first copy moves (or squeezes) the
// old content on Screen itself; the copies read their source completely
// before writing, so overlapping moves come out as from an unchanged frame.

void PushRight(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int X, int,
               int) {
  gfx::CopyRect(Screen, X, 0, Screen, {0, 0, W - X, H});
  CopyPicture(Screen, Picture, {W - X, 0, W, H}, 0, 0);
}

void PushLeft(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int X, int, int) {
  gfx::CopyRect(Screen, 0, 0, Screen, {X, 0, W, H});
  CopyPicture(Screen, Picture, {0, 0, X, H}, W - X, 0);
}

// Squeezes every row of Screen's first W pixels into the `into` pixels
// starting at `first`: each target pixel takes the old pixel source[i]. The
// row is read from a copy of it, so the order of the writes does not
// matter.
// `from` (when not null) is the old picture to read the rows from instead.
void SqueezeRows(gfx::Bitmap& Screen, int W, int H, int first, const std::vector<int>& source,
                 const gfx::Bitmap* from = nullptr) {
  const int into = int(source.size());
  if (into <= 0 || W <= 0) return;
  // Spare bytes after the row let the gather read in wide blocks.
  thread_local std::vector<std::uint8_t> old;
  old.resize(std::size_t(W) * 3 + 256);
  thread_local std::vector<std::int32_t> offs;
  offs.resize(std::size_t(into));
  for (int i = 0; i < into; ++i) offs[std::size_t(i)] = source[std::size_t(i)] * 3;
  thread_local gfx::RowGather gather;
  gather.Plan(offs.data(), offs.size());
  for (int y = 0; y < H; ++y) {
    std::uint8_t* row = Screen.Row(y);
    if (from) {
      // The old picture's row read where it lies: everything after it in
      // the bitmap is readable.
      const std::size_t at = std::size_t(y) * std::size_t(from->Stride());
      gather.Row(row + std::size_t(first) * 3, from->Data() + at, from->SizeBytes() - at);
      continue;
    }
    std::memcpy(old.data(), row, std::size_t(W) * 3);
    gather.Row(row + std::size_t(first) * 3, old.data(), old.size());
  }
}

// The squeezed old frame and the picture's edge cover every pixel of a frame
// with 0 <= X <= W, so the old picture beneath (if any) is read row by row
// instead of being copied first.
void PushAndSqueezeRight(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int X,
                         int, int) {
  const gfx::Bitmap* old = TOldBeneath::Take(Screen, X >= 0 && X <= W);
  // The whole old frame squeezed into (X, 0, W, H): each row in place.
  SqueezeRows(Screen, W, H, X, SqueezeSources(W, W - X), old);
  CopyPicture(Screen, Picture, {W - X, 0, W, H}, 0, 0);
}

void PushAndSqueezeLeft(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int X,
                        int, int) {
  const gfx::Bitmap* old = TOldBeneath::Take(Screen, X >= 0 && X <= W);
  SqueezeRows(Screen, W, H, 0, SqueezeSources(W, W - X), old);
  CopyPicture(Screen, Picture, {0, 0, X, H}, W - X, 0);
}

void PushDown(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int, int Y, int) {
  gfx::CopyRect(Screen, 0, Y, Screen, {0, 0, W, H - Y});
  CopyPicture(Screen, Picture, {0, H - Y, W, H}, 0, 0);
}

void PushUp(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int, int Y, int) {
  gfx::CopyRect(Screen, 0, 0, Screen, {0, Y, W, H});
  CopyPicture(Screen, Picture, {0, 0, W, Y}, 0, H - Y);
}

void PushAndSqueezeDown(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int, int Y,
                        int) {
  // Whole rows move: the old frame squeezed into (0, Y, W, H) in place.
  const std::size_t bytes = std::size_t(W) * 3;
  SqueezeLine(SqueezeSources(H, H - Y), H, true,
              [&](int to, int from) { std::memcpy(Screen.Row(to), Screen.Row(from), bytes); });
  CopyPicture(Screen, Picture, {0, H - Y, W, H}, 0, 0);
}

void PushAndSqueezeUp(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int, int Y,
                      int) {
  const std::size_t bytes = std::size_t(W) * 3;
  SqueezeLine(SqueezeSources(H, H - Y), H, false,
              [&](int to, int from) { std::memcpy(Screen.Row(to), Screen.Row(from), bytes); });
  CopyPicture(Screen, Picture, {0, 0, W, Y}, 0, H - Y);
}

// ---------------------------------------------------------------------------
// Family C: blinds of width 2n opening from their centre lines.

void BlindVertically(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int, int,
                     int Progress) {
  const int n = W / 40 + 1;
  const int a = MulDiv(n, Progress, 100);
  TComplexRegion region;
  for (int c = n; c - n < W; c += 2 * n) region.AddRect(c - a, 0, c + a, H);
  DrawThroughRegion(Screen, Picture, W, H, region.CreateRegion());
}

void BlindHorizontally(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int, int,
                       int Progress) {
  const int n = H / 40 + 1;
  const int a = MulDiv(n, Progress, 100);
  TComplexRegion region;
  for (int c = n; c - n < H; c += 2 * n) region.AddRect(0, c - a, W, c + a);
  DrawThroughRegion(Screen, Picture, W, H, region.CreateRegion());
}

// ---------------------------------------------------------------------------
// Family D: uneven blinds, whose period is the scaled progress itself.

void UnevenBlindFromLeft(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int X,
                         int Y, int Progress) {
  UnevenBlinds(139, Screen, Picture, W, H, X, Y, Progress);
}
void UnevenBlindFromRight(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int X,
                          int Y, int Progress) {
  UnevenBlinds(140, Screen, Picture, W, H, X, Y, Progress);
}
void UnevenBlindFromTop(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int X,
                        int Y, int Progress) {
  UnevenBlinds(141, Screen, Picture, W, H, X, Y, Progress);
}
void UnevenBlindFromBottom(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int X,
                           int Y, int Progress) {
  UnevenBlinds(142, Screen, Picture, W, H, X, Y, Progress);
}

// ---------------------------------------------------------------------------
// Family E: growing cells on a grid of side 2n, n = IntMin(W, H) div 10 + 1.

void RectangularShred(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int, int,
                      int Progress) {
  const int n = IntMin(W, H) / 10 + 1;
  const int a = MulDiv(n, Progress, 100);
  TComplexRegion region;
  ForEachCellCentre(W, H, n, [&](int cx, int cy) {
    region.AddRect(cx - a, cy - a, cx + a, cy + a);
  });
  DrawThroughRegion(Screen, Picture, W, H, region.CreateRegion());
}

void CircularShred(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int, int,
                   int Progress) {
  // The union of one circle per cell, in column order. The circles' boxes
  // are collected and united in one step, which gives the same region as
  // uniting the circles one by one.
  const int n = IntMin(W, H) / 10 + 1;
  const int r = MulDiv(3 * n, Progress, 200);
  // Every cell holds the same circle moved by whole pixels, so it is built
  // once about (0, 0) and its boxes are moved to each centre.
  const Region circle = Region::FromEllipse(-r, -r, r, r);
  TComplexRegion region;
  ForEachCellCentre(W, H, n, [&](int cx, int cy) {
    for (const gfx::Rect& b : circle.Boxes())
      region.AddRect(b.Left + cx, b.Top + cy, b.Right + cx, b.Bottom + cy);
  });
  DrawThroughRegion(Screen, Picture, W, H, region.CreateRegion());
}

void DiamondShred(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int, int,
                  int Progress) {
  // The union of one diamond per cell, collected like the circles above.
  const int n = IntMin(W, H) / 10 + 1;
  const int r = MulDiv(n, Progress, 50);
  const Region diamond = PolygonRegion({-r, 0, 0, -r, r, 0, 0, r});
  TComplexRegion region;
  ForEachCellCentre(W, H, n, [&](int cx, int cy) {
    for (const gfx::Rect& b : diamond.Boxes())
      region.AddRect(b.Left + cx, b.Top + cy, b.Right + cx, b.Bottom + cy);
  });
  DrawThroughRegion(Screen, Picture, W, H, region.CreateRegion());
}

// ---------------------------------------------------------------------------
// Family F: sweeps.

void SweepClockwise(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int, int,
                    int Progress) {
  Sweep(+1, Screen, Picture, W, H, Progress);
}

void SweepAnticlockwise(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int, int,
                        int Progress) {
  Sweep(-1, Screen, Picture, W, H, Progress);
}

// ---------------------------------------------------------------------------
// Family G: rectangles appearing.

void RectanglesFromLeft(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int X,
                        int Y, int Progress) {
  Rectangles(139, Screen, Picture, W, H, X, Y, Progress);
}
void RectanglesFromRight(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int X,
                         int Y, int Progress) {
  Rectangles(140, Screen, Picture, W, H, X, Y, Progress);
}
void RectanglesFromTop(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int X,
                       int Y, int Progress) {
  Rectangles(141, Screen, Picture, W, H, X, Y, Progress);
}
void RectanglesFromBottom(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int X,
                          int Y, int Progress) {
  Rectangles(142, Screen, Picture, W, H, X, Y, Progress);
}

// ---------------------------------------------------------------------------
// Family H: rotating shapes. Every halving is done on each operand alone.

void RotationalRectangle(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int X,
                         int Y, int Progress) {
  Rotating(CentredRectangle(W, H, X, Y), W / 2, H / 2, Screen, Picture, W, H, Progress);
}

void RotationalStar(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int X, int Y,
                    int Progress) {
  const int cx = W / 2, cy = H / 2;
  std::vector<gfx::Point> star = {
      {cx - 2 * X, cy},         {cx - X / 2, cy - Y / 2}, {cx, cy - 2 * Y},
      {cx + X / 2, cy - Y / 2}, {cx + 2 * X, cy},         {cx + X / 2, cy + Y / 2},
      {cx, cy + 2 * Y},         {cx - X / 2, cy + Y / 2}};
  Rotating(std::move(star), cx, cy, Screen, Picture, W, H, Progress);
}

void SpiralRectangle(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int X, int Y,
                     int Progress) {
  Rotating(CentredRectangle(W, H, X, Y), X, Y, Screen, Picture, W, H, Progress);
}

// ---------------------------------------------------------------------------
// Family I: polygon reveals.

void RevealVFromLeft(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int X, int Y,
                     int) {
  DrawThroughRegion(Screen, Picture, W, H, PolygonRegion({0, H / 2 - Y, 2 * X, H / 2, 0, H / 2 + Y}));
}

void RevealVFromRight(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int X, int Y,
                      int) {
  DrawThroughRegion(Screen, Picture, W, H,
                    PolygonRegion({W, H / 2 - Y, W - 2 * X, H / 2, W, H / 2 + Y}));
}

void RevealVFromTop(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int X, int Y,
                    int) {
  DrawThroughRegion(Screen, Picture, W, H, PolygonRegion({W / 2 - X, 0, W / 2, 2 * Y, W / 2 + X, 0}));
}

void RevealVFromBottom(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int X,
                       int Y, int) {
  DrawThroughRegion(Screen, Picture, W, H,
                    PolygonRegion({W / 2 - X, H, W / 2, H - 2 * Y, W / 2 + X, H}));
}

// Depth X, half-width Y: the two triangles meet in the middle at Progress 50.
void BowTieHorizontal(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int X,
                      int Y, int) {
  Region left = PolygonRegion({0, H / 2 - Y, X, H / 2, 0, H / 2 + Y});
  Region right = PolygonRegion({W, H / 2 - Y, W - X, H / 2, W, H / 2 + Y});
  DrawThroughRegion(Screen, Picture, W, H, left.Union(right));
}

// Depth 2Y, half-width X: the two triangles meet in the middle at Progress 25.
void BowTieVertical(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int X, int Y,
                    int) {
  Region top = PolygonRegion({W / 2 - X, 0, W / 2, 2 * Y, W / 2 + X, 0});
  Region bottom = PolygonRegion({W / 2 - X, H, W / 2, H - 2 * Y, W / 2 + X, H});
  DrawThroughRegion(Screen, Picture, W, H, top.Union(bottom));
}

namespace {
// The four triangles standing on the middles of the edges, depth p
// horizontally and q vertically.
Region EdgeTriangle(int which, int W, int H, int p, int q) {
  switch (which) {
    case 0: return PolygonRegion({0, H / 2 - q, p, H / 2, 0, H / 2 + q});
    case 1: return PolygonRegion({W, H / 2 - q, W - p, H / 2, W, H / 2 + q});
    case 2: return PolygonRegion({W / 2 - p, 0, W / 2, q, W / 2 + p, 0});
    default: return PolygonRegion({W / 2 - p, H, W / 2, H - q, W / 2 + p, H});
  }
}
}  // namespace

// Triangles grow in from the edge middles; the old picture stays visible as a
// shrinking diagonal cross.
void DiagonalCrossIn(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int X, int Y,
                     int) {
  const int p = X / 2, q = Y / 2;
  Region shape;
  for (int k = 0; k < 4; ++k) shape = shape.Union(EdgeTriangle(k, W, H, p, q));
  DrawThroughRegion(Screen, Picture, W, H, std::move(shape));
}

// The complement: the new picture shows as a growing diagonal cross.
void DiagonalCrossOut(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int X, int Y,
                      int) {
  const int p = (W - X) / 2, q = (H - Y) / 2;
  Region shape = Region::FromRect(0, 0, W, H);
  for (int k = 0; k < 4; ++k) shape = shape.Xor(EdgeTriangle(k, W, H, p, q));
  DrawThroughRegion(Screen, Picture, W, H, std::move(shape));
}

// ---------------------------------------------------------------------------
// Family J: zigzags.

void ZigzagHorizontal(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int X, int Y,
                      int Progress) {
  DrawThroughRegion(Screen, Picture, W, H, Zigzag(false, W, H, X, Y, Progress));
}

void ZigzagVertical(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int X, int Y,
                    int Progress) {
  DrawThroughRegion(Screen, Picture, W, H, Zigzag(true, W, H, X, Y, Progress));
}

// ---------------------------------------------------------------------------
// Family I, diamonds.

void RevealDiamondOut(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int X,
                      int Y, int) {
  DrawThroughRegion(Screen, Picture, W, H,
                    PolygonRegion({W / 2 - X, H / 2, W / 2, H / 2 - Y, W / 2 + X, H / 2, W / 2, H / 2 + Y}));
}

void RevealDiamondIn(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int X, int Y,
                     int) {
  Region diamond = PolygonRegion({X - W / 2, H / 2, W / 2, Y - H / 2, 3 * (W / 2) - X, H / 2, W / 2,
                            3 * (H / 2) - Y});
  DrawThroughRegion(Screen, Picture, W, H, Region::FromRect(0, 0, W, H).Xor(diamond));
}

// A diamond ring starting on the diamond through the edge middles and
// thickening inwards and outwards at once.
void DiagonalBoxOut(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int X, int Y,
                    int) {
  const int a = W / 2, d = H / 2, c = X / 2, b = Y / 2;
  Region outer = PolygonRegion({-c, d, a, -b, 2 * a + c, d, a, 2 * d + b});
  Region inner = PolygonRegion({c, d, a, b, 2 * a - c, d, a, 2 * d - b});
  DrawThroughRegion(Screen, Picture, W, H, outer.Xor(inner));
}

// ---------------------------------------------------------------------------
// Family K: pixelate. Up to 50 the old content is zoomed into (a small
// centre rectangle stretched beyond the frame), from 50 the new picture is
// zoomed out of; between 41 and 59 the small rectangle is cross-faded first.

void Pixelate(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int X, int Y,
              int Progress) {
  const gfx::Bitmap* source;
  int u, v, k;
  if (Progress <= 50) {
    source = &Screen;
    u = X;
    v = Y;
    k = 180 - MulDiv(Progress, 82, 50);
  } else {
    source = &Picture;
    u = W - X;
    v = H - Y;
    k = MulDiv(Progress - 100, 82, 50) + 180;
  }
  const int xs = MulDiv(u, k, 100);
  const int ys = MulDiv(v, k, 100);
  const int sw = IntMax(W - 2 * xs, 2);
  const int sh = IntMax(H - 2 * ys, 2);
  // The stretch writes the whole frame when its samples cover it; the old
  // picture beneath is then needed only where it is read: as the source, or
  // under the small rectangle that is cross-faded first.
  const bool covers = gfx::StretchCoverage(Screen, -2 * xs, -2 * ys, W + 4 * xs, H + 4 * ys,
                                           *source, xs, ys, sw, sh) == Screen.Bounds();
  const gfx::Bitmap* old = TOldBeneath::Take(Screen, covers);
  if (old && source == &Screen) source = old;
  if (Progress >= 41 && Progress <= 59) {
    if (old) gfx::CopyRect(Screen, xs, ys, *old, {xs, ys, xs + sw, ys + sh});
    gfx::BlendRect(Screen, Picture, 5 * Progress - 200, xs, ys, sw, sh);
    source = &Screen;
  }
  gfx::StretchCopy(Screen, -2 * xs, -2 * ys, W + 4 * xs, H + 4 * ys, *source, xs, ys, sw, sh);
}

// ---------------------------------------------------------------------------
// Family L: random pixels, rows and columns, one draw per item in a fixed
// order; an item shows once its draw is below Progress.

void SetDissolveAvx512ForTesting(bool enabled) {
#ifdef TRANSITIONS_AVX2_DISSOLVE
  dissolveAvx512Off = !enabled;
#else
  (void)enabled;
#endif
}

void SetDissolveOverAvx2ForTesting(bool enabled) {
#ifdef TRANSITIONS_AVX2_DISSOLVE
  dissolveOverAvx2Off = !enabled;
#else
  (void)enabled;
#endif
}

void Dissolve(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int, int,
              int Progress) {
  std::uint32_t start;
  {
    util::SavedRandomState saved;
    SeedFromPicture(Picture);
    start = util::SharedRandom::State();
  }
  // The draws of the seeded generator, pixel by pixel from the bottom row up
  // and left to right in each row, computed in batches.
  // The old picture beneath (if any) is read where a pixel is not shown.
  const gfx::Bitmap* old = TOldBeneath::Take(Screen, W == Screen.Width() && H == Screen.Height());
  BatchedDraws draws(start, Progress);
  for (int y = H - 1; y >= 0; --y) {
    if (old)
      draws.SelectRowOver(Screen.Row(y), old->Row(y), Picture.Row(y), W);
    else
      draws.SelectRow(Screen.Row(y), Picture.Row(y), W);
  }
}

void RandomBarsHorizontal(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int,
                          int, int Progress) {
  util::SavedRandomState saved;
  SeedFromPicture(Picture);
  for (int y = H - 1; y >= 0; --y)
    if (util::SharedRandom::Next(100) < Progress) CopyPixels(Screen, Picture, 0, y, W);
}

void RandomBarsVertical(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int, int,
                        int Progress) {
  // One draw per column, left to right; the shown columns make one byte
  // mask that every row is copied through.
  std::vector<std::uint8_t> mask(std::size_t(IntMax(W, 0)) * 3 + 1);
  {
    util::SavedRandomState saved;
    SeedFromPicture(Picture);
    for (int x = 0; x < W; ++x) SetPixelMask(mask.data(), x, util::SharedRandom::Next(100) < Progress);
  }
  for (int y = 0; y < H; ++y)
    SelectBytes(Screen.Row(y), Picture.Row(y), mask.data(), std::size_t(W) * 3);
}

// ---------------------------------------------------------------------------
// Family M: channel mix. The channel order comes from the picture's seed, so
// it stays fixed for the transition; channels 0, 1, 2 are blue, green, red.

void ChannelMix(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int, int,
                int Progress) {
  int first, second;
  {
    util::SavedRandomState saved;
    SeedFromPicture(Picture);
    first = util::SharedRandom::Next(3);
    do {
      second = util::SharedRandom::Next(3);
    } while (second == first);
  }
  const int third = 3 - first - second;

  int replaced[2] = {-1, -1};
  int blended, a;
  if (Progress <= 33) {
    blended = first;
    a = MulDiv(256, Progress, 33);
  } else if (Progress <= 66) {
    replaced[0] = first;
    blended = second;
    a = MulDiv(256, Progress - 33, 33);
  } else {
    replaced[0] = first;
    replaced[1] = second;
    blended = third;
    a = MulDiv(256, Progress - 66, 33);
  }

  // Per byte: keep d, take s, or blend. The blend d + floor((s - d) * a / 256)
  // equals (s * a + d * (256 - a)) >> 8, which eight bytes at a time compute
  // in 16-bit lanes (at most 255 * 256, so no lane overflows into the next).
  // A row is 3W bytes; the channel of byte b is b mod 3, so the masks repeat
  // every three 8-byte words.
  std::uint8_t keepBytes[24], takeBytes[24], blendBytes[24];
  for (int b = 0; b < 24; ++b) {
    const int channel = b % 3;
    const bool take = channel == replaced[0] || channel == replaced[1];
    keepBytes[b] = (!take && channel != blended) ? 0xFF : 0;
    takeBytes[b] = take ? 0xFF : 0;
    blendBytes[b] = channel == blended ? 0xFF : 0;
  }
  std::uint64_t keep[3], take[3], blend[3];
  for (int k = 0; k < 3; ++k) {
    std::memcpy(&keep[k], keepBytes + 8 * k, 8);
    std::memcpy(&take[k], takeBytes + 8 * k, 8);
    std::memcpy(&blend[k], blendBytes + 8 * k, 8);
  }
  constexpr std::uint64_t kLow = 0x00FF00FF00FF00FFull;
  const std::uint64_t as = std::uint64_t(a), ad = std::uint64_t(256 - a);
  const std::size_t n = std::size_t(IntMax(W, 0)) * 3;
#if defined(__SSE2__)
  // Sixteen bytes at a time; the masks repeat every three vectors.
  std::uint8_t keep16[48], take16[48], blend16[48];
  for (int b = 0; b < 48; ++b) {
    keep16[b] = keepBytes[b % 24];
    take16[b] = takeBytes[b % 24];
    blend16[b] = blendBytes[b % 24];
  }
  __m128i vKeep[3], vTake[3], vBlend[3];
  for (int k = 0; k < 3; ++k) {
    vKeep[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep16 + 16 * k));
    vTake[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(take16 + 16 * k));
    vBlend[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blend16 + 16 * k));
  }
  const __m128i vA = _mm_set1_epi16(std::int16_t(a)), vAd = _mm_set1_epi16(std::int16_t(256 - a));
  const __m128i zero = _mm_setzero_si128();
#endif
  for (int y = 0; y < H; ++y) {
    std::uint8_t* d = Screen.Row(y);
    const std::uint8_t* s = Picture.Row(y);
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 48 <= n; i += 48) {
      for (int k = 0; k < 3; ++k) {
        __m128i* dp = reinterpret_cast<__m128i*>(d + i + 16 * k);
        const __m128i dv = _mm_loadu_si128(dp);
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16 * k));
        // s * a + d * (256 - a) is at most 255 * 256: exact in 16-bit lanes.
        const __m128i lo = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(sv, zero), vA),
                          _mm_mullo_epi16(_mm_unpacklo_epi8(dv, zero), vAd)), 8);
        const __m128i hi = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(sv, zero), vA),
                          _mm_mullo_epi16(_mm_unpackhi_epi8(dv, zero), vAd)), 8);
        const __m128i mixed = _mm_packus_epi16(lo, hi);
        _mm_storeu_si128(dp, _mm_or_si128(_mm_or_si128(_mm_and_si128(dv, vKeep[k]),
                                                       _mm_and_si128(sv, vTake[k])),
                                          _mm_and_si128(mixed, vBlend[k])));
      }
    }
#endif
    for (; i + 24 <= n; i += 24) {
      for (int k = 0; k < 3; ++k) {
        std::uint64_t dv, sv;
        std::memcpy(&dv, d + i + 8 * k, 8);
        std::memcpy(&sv, s + i + 8 * k, 8);
        const std::uint64_t lo = (((sv & kLow) * as + (dv & kLow) * ad) >> 8) & kLow;
        const std::uint64_t hi = (((sv >> 8) & kLow) * as + ((dv >> 8) & kLow) * ad) & ~kLow;
        dv = (dv & keep[k]) | (sv & take[k]) | ((lo | hi) & blend[k]);
        std::memcpy(d + i + 8 * k, &dv, 8);
      }
    }
    for (; i < n; ++i) {
      const int channel = int(i % 3);
      if (channel == blended)
        d[i] = std::uint8_t((s[i] * a + d[i] * (256 - a)) >> 8);
      else if (channel == replaced[0] || channel == replaced[1])
        d[i] = s[i];
    }
  }
}

bool ProcedureTakesOldBeneath(int style) {
  // Every region procedure draws only through DrawThroughRegion; the push
  // and squeeze procedures 131 and 132, pixelate and dissolve take it
  // themselves. The plain pushes, random bars and channel mix read the old
  // frame on Screen.
  return (style == 128) || (style >= 131 && style <= 132) || (style >= 137 && style <= 169);
}

}  // namespace transitions
