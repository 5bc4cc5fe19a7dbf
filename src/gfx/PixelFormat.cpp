#include "gfx/PixelFormat.h"

#include <cstring>

#include "gfx/CpuFeatures.h"

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define IMAGESAVER_PIXELFORMAT_X86 1
#endif

namespace gfx {
namespace {

inline void StoreWord(std::uint8_t* d, const std::uint8_t* s) {
  const std::uint32_t v = std::uint32_t(s[0]) | (std::uint32_t(s[1]) << 8) | (std::uint32_t(s[2]) << 16);
  std::memcpy(d, &v, 4);
}

#ifdef IMAGESAVER_PIXELFORMAT_X86
// Sixteen pixels (48 bytes in, 64 out) per round: three loads, each 16-byte
// block of four pixels gathered by one byte shuffle that also zeroes the
// fourth byte. No load reaches past the 48 bytes of the round.
__attribute__((target("ssse3"))) std::size_t ExpandSsse3(const std::uint8_t* s, std::uint8_t* d,
                                                         std::size_t pixels) {
  const __m128i m = _mm_setr_epi8(0, 1, 2, char(0x80), 3, 4, 5, char(0x80), 6, 7, 8, char(0x80), 9, 10, 11,
                                  char(0x80));
  std::size_t done = 0;
  for (; done + 16 <= pixels; done += 16, s += 48, d += 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_shuffle_epi8(a, m));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_shuffle_epi8(_mm_alignr_epi8(b, a, 12), m));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), _mm_shuffle_epi8(_mm_alignr_epi8(c, b, 8), m));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 48), _mm_shuffle_epi8(_mm_srli_si128(c, 4), m));
  }
  return done;
}

// Thirty-two pixels (96 bytes in, 128 out) per round, eight per 256-bit
// register: its lower lane holds bytes 0..15 of the eight pixels' 24, its
// upper lane bytes 8..23, so that the in-lane byte shuffle gathers pixels
// 0..3 from the lower lane and 4..7 from the upper one (which start at its
// byte 4). No load reaches past the 96 bytes of the round.
template <bool Stream>
__attribute__((target("avx2"))) std::size_t ExpandAvx2(const std::uint8_t* s, std::uint8_t* d,
                                                       std::size_t pixels) {
  const __m256i m = _mm256_setr_epi8(0, 1, 2, char(0x80), 3, 4, 5, char(0x80), 6, 7, 8, char(0x80), 9, 10, 11,
                                     char(0x80), 4, 5, 6, char(0x80), 7, 8, 9, char(0x80), 10, 11, 12, char(0x80),
                                     13, 14, 15, char(0x80));
  std::size_t done = 0;
  for (; done + 32 <= pixels; done += 32, s += 96, d += 128) {
    for (int k = 0; k < 4; ++k) {
      const std::uint8_t* p = s + 24 * k;
      const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
      const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
      if constexpr (Stream)
        _mm256_stream_si256(reinterpret_cast<__m256i*>(d + 32 * k), _mm256_shuffle_epi8(v, m));
      else
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32 * k), _mm256_shuffle_epi8(v, m));
    }
  }
  return done;
}

// Orders the streaming stores before whatever follows.
__attribute__((target("avx2"))) void StreamFence() { _mm_sfence(); }
#endif

}  // namespace

void ExpandToXrgb32Plain(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i, src += 3, dst += 4) StoreWord(dst, src);
}

namespace {

void Expand(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels, bool stream) {
  std::size_t done = 0;
#ifdef IMAGESAVER_PIXELFORMAT_X86
  if (cpu::Avx2()) {
    if (stream) {
      // Streaming stores need 32-byte aligned destinations: the pixels up
      // to the first such address go the plain way.
      const std::size_t head = ((32 - (reinterpret_cast<std::uintptr_t>(dst) & 31)) & 31);
      if (head % 4 == 0 && head / 4 <= pixels) {
        ExpandToXrgb32Plain(src, dst, head / 4);
        done = head / 4;
        done += ExpandAvx2<true>(src + 3 * done, dst + 4 * done, pixels - done);
      }
    } else {
      done = ExpandAvx2<false>(src, dst, pixels);
    }
  }
  if (cpu::Ssse3()) done += ExpandSsse3(src + 3 * done, dst + 4 * done, pixels - done);
#else
  (void)stream;
#endif
  ExpandToXrgb32Plain(src + 3 * done, dst + 4 * done, pixels - done);
}

// From this many bytes written on, the words bypass the cache (the memory
// copy of the C library does the same for large blocks): they are read
// next by the window system, not by this processor, and a store that
// misses the cache would first read the line it replaces.
constexpr std::size_t kStreamBytes = std::size_t(4) << 20;

}  // namespace

void ExpandToXrgb32(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) {
  Expand(src, dst, pixels, 4 * pixels >= kStreamBytes);
#ifdef IMAGESAVER_PIXELFORMAT_X86
  if (4 * pixels >= kStreamBytes && cpu::Avx2()) StreamFence();
#endif
}

void ExpandRectToXrgb32(const Bitmap& image, const Rect& area, std::uint8_t* dst, std::size_t dstStride) {
  const Rect r = area.Intersect(image.Bounds());
  if (r.IsEmpty()) return;
  const bool stream = 4 * std::size_t(r.Width()) * std::size_t(r.Height()) >= kStreamBytes;
  for (int y = r.Top; y < r.Bottom; ++y)
    Expand(image.Row(y) + 3 * std::size_t(r.Left), dst + std::size_t(y) * dstStride + 4 * std::size_t(r.Left),
           std::size_t(r.Width()), stream);
#ifdef IMAGESAVER_PIXELFORMAT_X86
  if (stream && cpu::Avx2()) StreamFence();
#endif
}

}  // namespace gfx
