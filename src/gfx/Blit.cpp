#include "gfx/Blit.h"
#include "gfx/CpuFeatures.h"
#include "gfx/WideInt.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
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
#if defined(GFX_SHUFFLE_STRETCH) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace gfx {
namespace {

bool permuteOff = false;  // test seam: see SetStretchPermuteForTesting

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

// A stretched row cut into blocks of destination bytes: 16-byte blocks for
// the SSSE3 byte shuffle, 64- or 32-byte blocks for the AVX-512 byte
// permutes (all chosen at run time). Every block whose source bytes lie within
// K loads of its lowest one is made from K loads with no branch per block:
// K is the same for the whole row (1 for enlargements, more for shrinks),
// chosen so that few blocks fall outside it. Those few, and the bytes after
// the last whole block, are copied one by one after the block pass. The
// plan depends on the columns only, so one plan serves every row of a
// stretch.
struct ShufflePlan {
  enum class Kind { None, Shuffle16, Permute };
  Kind kind = Kind::None;
  std::size_t blockBytes = 16;
  std::size_t blocks = 0;
  int loads = 0;                     // K
  std::vector<std::int32_t> base;    // lowest source byte of each block
  // Shuffle16: 16 bytes per load and block, 0x80 leaves a byte zero.
  // Permute: 64 bytes per block, each the byte's place in the K loads
  // (only the first 32 used by 32-byte blocks).
  std::vector<std::uint8_t> masks;
  std::vector<std::uint32_t> slow;   // blocks copied byte by byte
  std::int32_t maxBase = 0;

  // Plans blocks of `blockBytes`, each load reading `loadBytes`, at most
  // `maxLoads` loads; false when too many blocks would be left over.
  bool Build(const std::int32_t* offs, std::size_t n, Kind k, std::size_t blockBytes_,
             std::size_t loadBytes, int maxLoads) {
    kind = Kind::None;
    blockBytes = blockBytes_;
    blocks = n * 3 / blockBytes;
    loads = 0;
    slow.clear();
    maxBase = 0;
    if (blocks == 0) return false;
    base.assign(blocks, 0);
    // Loads each block needs (maxLoads + 1: more than the plan takes).
    thread_local std::vector<std::uint8_t> need;
    need.assign(blocks, 0);
    std::size_t count[8] = {};
    for (std::size_t b = 0; b < blocks; ++b) {
      std::int32_t lo = INT32_MAX, hi = 0;
      for (std::size_t i = 0; i < blockBytes; ++i) {
        const std::size_t d = blockBytes * b + i;
        const std::int32_t s = offs[d / 3] + std::int32_t(d % 3);
        lo = std::min(lo, s);
        hi = std::max(hi, s);
      }
      base[b] = lo;
      need[b] = std::uint8_t(std::min<std::size_t>(std::size_t(hi - lo) / loadBytes + 1,
                                                   std::size_t(maxLoads) + 1));
      ++count[need[b]];
    }
    // The K of least work, counting a bytewise block as eight loads per 16
    // bytes; it must leave at most one block in eight to the bytewise copy.
    std::size_t best = SIZE_MAX, within = 0;
    for (int K = 1; K <= maxLoads; ++K) {
      within += count[K];
      const std::size_t out = blocks - within;
      const std::size_t cost = blocks * std::size_t(K) + out * blockBytes / 2;
      if (out * 8 <= blocks && cost < best) {
        best = cost;
        loads = K;
      }
    }
    if (loads == 0) return false;
    const std::size_t perBlock = k == Kind::Shuffle16 ? 16 * std::size_t(loads) : 64;
    masks.resize(blocks * perBlock);
    for (std::size_t b = 0; b < blocks; ++b) {
      std::uint8_t* m = &masks[perBlock * b];
      if (need[b] > loads) {
        slow.push_back(std::uint32_t(b));
        base[b] = 0;
        std::memset(m, k == Kind::Shuffle16 ? 0x80 : 0, perBlock);
        continue;
      }
      std::memset(m, 0, perBlock);
      maxBase = std::max(maxBase, base[b]);
      for (std::size_t i = 0; i < blockBytes; ++i) {
        const std::size_t d = blockBytes * b + i;
        const int rel = offs[d / 3] + int(d % 3) - base[b];
        if (k == Kind::Permute) {
          m[i] = std::uint8_t(rel);
        } else {
          for (int l = 0; l < loads; ++l) {
            const int r = rel - 16 * l;
            m[16 * l + i] = r >= 0 && r < 16 ? std::uint8_t(r) : 0x80;
          }
        }
      }
    }
    kind = k;
    return true;
  }
  // Bytes of the source row read from the last block base on.
  std::size_t Reach() const {
    return (kind == Kind::Permute ? 64 : 16) * std::size_t(loads);
  }
};

#ifdef GFX_SHUFFLE_STRETCH
// Sixteen bytes from p picked by the mask.
__attribute__((target("ssse3"))) inline __m128i ShuffledLoad(const std::uint8_t* p,
                                                     const std::uint8_t* mask) {
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask)));
}

// The shuffled blocks of one row, K loads each.
template <int K>
__attribute__((target("ssse3"))) void ShuffleBlocks(std::uint8_t* out, const std::uint8_t* in,
                                                    const std::int32_t* base,
                                                    const std::uint8_t* masks, std::size_t blocks) {
  for (std::size_t b = 0; b < blocks; ++b, out += 16, masks += 16 * K) {
    const std::uint8_t* p = in + base[b];
    __m128i v = ShuffledLoad(p, masks);
    if constexpr (K >= 2) v = _mm_or_si128(v, ShuffledLoad(p + 16, masks + 16));
    if constexpr (K >= 3) v = _mm_or_si128(v, ShuffledLoad(p + 32, masks + 32));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
  }
}
#endif

#if defined(GFX_SHUFFLE_STRETCH) && defined(__x86_64__)
// 64- or 32-byte blocks through the byte permutes of AVX-512 VBMI: one to
// four tables of 64 bytes per block. 64-byte blocks take up to two (shrinks
// to about a half), 32-byte blocks up to four (shrinks to about a seventh).
#define GFX_PERMUTE_STRETCH 1

template <int K, int Out>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void PermuteBlocks(
    std::uint8_t* out, const std::uint8_t* in, const std::int32_t* base, const std::uint8_t* masks,
    std::size_t blocks) {
  for (std::size_t b = 0; b < blocks; ++b, out += Out, masks += 64) {
    const std::uint8_t* p = in + base[b];
    const __m512i idx = _mm512_loadu_si512(masks);
    // With one table it serves as both (the indices stay below 64); with
    // three or four, bit 7 of the index picks the pair.
    const __m512i t0 = _mm512_loadu_si512(p);
    const __m512i t1 = K == 1 ? t0 : _mm512_loadu_si512(p + 64);
    __m512i v = _mm512_permutex2var_epi8(t0, idx, t1);
    if constexpr (K >= 3) {
      const __m512i t2 = _mm512_loadu_si512(p + 128);
      const __m512i t3 = K == 3 ? t2 : _mm512_loadu_si512(p + 192);
      v = _mm512_mask_blend_epi8(_mm512_movepi8_mask(idx), v,
                                 _mm512_permutex2var_epi8(t2, idx, t3));
    }
    if constexpr (Out == 64)
      _mm512_storeu_si512(out, v);
    else
      _mm512_mask_storeu_epi8(out, __mmask64(0xFFFFFFFFu), v);  // the low 32 bytes
  }
}
#endif

#ifdef GFX_SHUFFLE_STRETCH
// One row by the plan; `in` must have plan.Reach() readable bytes from
// every block base.
void ShuffleRow(std::uint8_t* out, const std::uint8_t* in, const std::int32_t* offs,
                std::size_t n, const ShufflePlan& plan) {
  const std::int32_t* base = plan.base.data();
  const std::uint8_t* masks = plan.masks.data();
#ifdef GFX_PERMUTE_STRETCH
  if (plan.kind == ShufflePlan::Kind::Permute) {
    const bool wide = plan.blockBytes == 64;
    switch (plan.loads) {
      case 1: (wide ? PermuteBlocks<1, 64> : PermuteBlocks<1, 32>)(out, in, base, masks, plan.blocks); break;
      case 2: (wide ? PermuteBlocks<2, 64> : PermuteBlocks<2, 32>)(out, in, base, masks, plan.blocks); break;
      case 3: (wide ? PermuteBlocks<3, 64> : PermuteBlocks<3, 32>)(out, in, base, masks, plan.blocks); break;
      default: (wide ? PermuteBlocks<4, 64> : PermuteBlocks<4, 32>)(out, in, base, masks, plan.blocks); break;
    }
  } else
#endif
  {
    switch (plan.loads) {
      case 1: ShuffleBlocks<1>(out, in, base, masks, plan.blocks); break;
      case 2: ShuffleBlocks<2>(out, in, base, masks, plan.blocks); break;
      default: ShuffleBlocks<3>(out, in, base, masks, plan.blocks); break;
    }
  }
  const std::size_t bb = plan.blockBytes;
  for (const std::uint32_t b : plan.slow)
    for (std::size_t d = bb * std::size_t(b); d < bb * std::size_t(b) + bb; ++d)
      out[d] = in[offs[d / 3] + d % 3];
  // The rest of the row: the pixel cut by the last block byte by byte,
  // then whole pixels.
  std::size_t d = bb * plan.blocks;
  for (; d % 3 != 0; ++d) out[d] = in[offs[d / 3] + d % 3];
  for (std::size_t k = d / 3; k < n; ++k) std::memcpy(out + 3 * k, in + offs[k], 3);
}

// The best block plan for gathering the n pixels at offs (all inside the
// source row); false when none pays for rows this short or this spread.
bool PlanRow(ShufflePlan& plan, const std::int32_t* offs, std::size_t n) {
  if (n < 64 || !cpu::Ssse3()) return false;
#ifdef GFX_PERMUTE_STRETCH
  if (cpu::Avx512Vbmi() && !permuteOff &&
      (plan.Build(offs, n, ShufflePlan::Kind::Permute, 64, 64, 2) ||
       plan.Build(offs, n, ShufflePlan::Kind::Permute, 32, 64, 4)))
    return true;
#endif
  return plan.Build(offs, n, ShufflePlan::Kind::Shuffle16, 16, 16, 3);
}
#endif

}  // namespace

void SetStretchPermuteForTesting(bool enabled) { permuteOff = !enabled; }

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


struct RowGather::Impl {
  std::vector<std::int32_t> offs;
  std::int32_t maxOff = 0;
#ifdef GFX_SHUFFLE_STRETCH
  ShufflePlan plan;
  bool planned = false;
#endif
};

RowGather::RowGather() : impl_(std::make_unique<Impl>()) {}
RowGather::~RowGather() = default;

void RowGather::Plan(const std::int32_t* offs, std::size_t n) {
  impl_->offs.assign(offs, offs + n);
  impl_->maxOff = n ? *std::max_element(offs, offs + n) : 0;
#ifdef GFX_SHUFFLE_STRETCH
  impl_->planned = PlanRow(impl_->plan, offs, n);
#endif
}

void RowGather::Row(std::uint8_t* out, const std::uint8_t* in, std::size_t inBytes) const {
  const Impl& g = *impl_;
  const std::size_t n = g.offs.size();
  if (n == 0) return;
#ifdef GFX_SHUFFLE_STRETCH
  if (g.planned && std::size_t(g.plan.maxBase) + g.plan.Reach() <= inBytes) {
    ShuffleRow(out, in, g.offs.data(), n, g.plan);
    return;
  }
#endif
  if (std::size_t(g.maxOff) + 4 <= inBytes) {
    GatherPixels(out, in, g.offs.data(), n);
    return;
  }
  for (std::size_t k = 0; k < n; ++k) std::memcpy(out + 3 * k, in + g.offs[k], 3);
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

#if defined(GFX_SHUFFLE_STRETCH) && defined(__x86_64__)
#define GFX_AVX2_SELECT 1

// SelectRow's first n - n % 32 bytes, 32 at a time; returns the bytes done.
__attribute__((target("avx2"))) std::size_t SelectRowAvx2(std::uint8_t* out,
                                                           const std::uint8_t* back,
                                                           const std::uint8_t* front,
                                                           const std::uint8_t* mask,
                                                           std::size_t n) {
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(back + i));
    const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(front + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_blendv_epi8(b, f, m));
  }
  return i;
}
#endif

// out := front where the mask byte is 0xFF, back where it is 0, for n bytes.
void SelectRow(std::uint8_t* out, const std::uint8_t* back, const std::uint8_t* front,
               const std::uint8_t* mask, std::size_t n) {
  std::size_t i = 0;
#ifdef GFX_AVX2_SELECT
  if (cpu::Avx2()) i = SelectRowAvx2(out, back, front, mask, n);
#endif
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
  const bool shuffle = allCols && !contiguous && PlanRow(plan, offs.data(), n);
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
    else if (shuffle && in + plan.maxBase + plan.Reach() <= srcEnd) {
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

Rect StretchCoverage(const Bitmap& dst, int dx, int dy, int dw, int dh, const Bitmap& src, int sx,
                     int sy, int sw, int sh) {
  if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return {};
  // The same normalisation and sampling as StretchCopy, one axis at a time:
  // the sample grows (or, mirrored, shrinks) steadily along the axis, so
  // the offsets with a sample inside the source form one run.
  auto axis = [](int d, int dLen, int s, int sLen, int dstLen, int srcLen, int& lo, int& hi) {
    const bool flip = (dLen < 0) != (sLen < 0);
    const std::int64_t dL = std::min<std::int64_t>(d, std::int64_t(d) + dLen);
    const std::int64_t sL = std::min<std::int64_t>(s, std::int64_t(s) + sLen);
    const std::int64_t D = dLen < 0 ? -std::int64_t(dLen) : dLen;
    const std::int64_t S = sLen < 0 ? -std::int64_t(sLen) : sLen;
    const std::int64_t a0 = std::max<std::int64_t>(dL, 0), a1 = std::min<std::int64_t>(dL + D, dstLen);
    lo = hi = 0;
    bool any = false;
    SampleWalk w(std::max<std::int64_t>(a0 - dL, 0), D, S);
    for (std::int64_t a = a0; a < a1; ++a, w.Next()) {
      const std::int64_t j = sL + (flip ? S - 1 - w.Value() : w.Value());
      if (j < 0 || j >= srcLen) continue;
      if (!any) lo = int(a);
      hi = int(a) + 1;
      any = true;
    }
    return any;
  };
  int l, r, t, b;
  if (!axis(dx, dw, sx, sw, dst.Width(), src.Width(), l, r)) return {};
  if (!axis(dy, dh, sy, sh, dst.Height(), src.Height(), t, b)) return {};
  return {l, t, r, b};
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
