#include "gfx/Bitmap.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace gfx {

std::uint32_t Bitmap::NextSeed() {
  // A counter run through a 32-bit finaliser, so that consecutive bitmaps get
  // unrelated values (and bit 0 varies between them).
  static std::atomic<std::uint32_t> counter{0x9E3779B9u};
  std::uint32_t x = counter.fetch_add(0x9E3779B9u);
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

Bitmap::Bitmap(int width, int height, Color fill) { Resize(width, height, fill); }

Color Bitmap::Pixel(int x, int y) const {
  const std::uint8_t* p = Row(y) + x * 3;
  return RGB(p[2], p[1], p[0]);
}

void Bitmap::SetPixel(int x, int y, Color c) {
  std::uint8_t* p = Row(y) + x * 3;
  p[0] = std::uint8_t(BlueOf(c));
  p[1] = std::uint8_t(GreenOf(c));
  p[2] = std::uint8_t(RedOf(c));
}

void Bitmap::Resize(int width, int height, Color fill) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == width_ && height == height_) return;
  const int stride = StrideFor(width);
  const std::size_t bytes = std::size_t(stride) * height;
  const int cw = std::min(width, width_), ch = std::min(height, height_);
  if (bytes == 0 || bytes > data_.capacity() || data_.capacity() / 2 > bytes) {
    Bitmap next;
    next.seed_ = seed_;
    next.width_ = width;
    next.height_ = height;
    next.stride_ = stride;
    next.data_.assign(bytes, 0);
    // Fresh storage is all zero already: black needs no second pass.
    if (BlueOf(fill) != 0 || GreenOf(fill) != 0 || RedOf(fill) != 0) next.Fill(fill);
    for (int y = 0; y < ch; ++y) std::memcpy(next.Row(y), Row(y), std::size_t(cw) * 3);
    *this = std::move(next);
    return;
  }
  // In place. The rows that stay move to their new stride: from the bottom
  // up when rows get longer, from the top down when they get shorter, so
  // that no row is overwritten before it has moved.
  const int oldStride = stride_;
  if (bytes > data_.size()) data_.resize(bytes);
  std::uint8_t* base = data_.data();
  if (stride > oldStride) {
    for (int y = ch - 1; y >= 1; --y)
      std::memmove(base + std::size_t(y) * stride, base + std::size_t(y) * oldStride, std::size_t(cw) * 3);
  } else if (stride < oldStride) {
    for (int y = 1; y < ch; ++y)
      std::memmove(base + std::size_t(y) * stride, base + std::size_t(y) * oldStride, std::size_t(cw) * 3);
  }
  data_.resize(bytes);
  width_ = width;
  height_ = height;
  stride_ = stride;
  // What a fresh bitmap would hold around the kept pixels: the fill colour,
  // and zero padding.
  const std::size_t pixels = std::size_t(width) * 3;
  for (int y = 0; y < height; ++y)
    std::memset(Row(y) + pixels, 0, std::size_t(stride) - pixels);
  FillRect({cw, 0, width, ch}, fill);
  FillRect({0, ch, width, height}, fill);
}

void Bitmap::Fill(Color c) { FillRect(Bounds(), c); }

void Bitmap::FillRect(const Rect& r, Color c) {
  Rect d = r.Intersect(Bounds());
  if (d.IsEmpty()) return;
  const std::uint8_t b = std::uint8_t(BlueOf(c)), g = std::uint8_t(GreenOf(c)),
                     rr = std::uint8_t(RedOf(c));
  const std::size_t bytes = std::size_t(d.Width()) * 3;
  std::uint8_t* first = Row(d.Top) + d.Left * 3;
  if (b == g && g == rr) {
    for (int y = d.Top; y < d.Bottom; ++y) std::memset(Row(y) + d.Left * 3, b, bytes);
    return;
  }
  std::uint8_t* p = first;
  for (int x = d.Left; x < d.Right; ++x, p += 3) {
    p[0] = b;
    p[1] = g;
    p[2] = rr;
  }
  for (int y = d.Top + 1; y < d.Bottom; ++y) std::memcpy(Row(y) + d.Left * 3, first, bytes);
}

bool Bitmap::SamePixels(const Bitmap& o) const {
  if (width_ != o.width_ || height_ != o.height_) return false;
  for (int y = 0; y < height_; ++y)
    if (std::memcmp(Row(y), o.Row(y), std::size_t(width_) * 3) != 0) return false;
  return true;
}

}  // namespace gfx
