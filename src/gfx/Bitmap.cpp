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
  Bitmap next;
  next.seed_ = seed_;
  next.width_ = width;
  next.height_ = height;
  next.stride_ = StrideFor(width);
  next.data_.assign(std::size_t(next.stride_) * height, 0);
  next.Fill(fill);
  int cw = std::min(width, width_), ch = std::min(height, height_);
  for (int y = 0; y < ch; ++y) std::memcpy(next.Row(y), Row(y), std::size_t(cw) * 3);
  *this = std::move(next);
}

void Bitmap::Fill(Color c) { FillRect(Bounds(), c); }

void Bitmap::FillRect(const Rect& r, Color c) {
  Rect d = r.Intersect(Bounds());
  if (d.IsEmpty()) return;
  const std::uint8_t b = std::uint8_t(BlueOf(c)), g = std::uint8_t(GreenOf(c)),
                     rr = std::uint8_t(RedOf(c));
  for (int y = d.Top; y < d.Bottom; ++y) {
    std::uint8_t* p = Row(y) + d.Left * 3;
    if (b == g && g == rr) {
      std::memset(p, b, std::size_t(d.Width()) * 3);
      continue;
    }
    for (int x = d.Left; x < d.Right; ++x, p += 3) {
      p[0] = b;
      p[1] = g;
      p[2] = rr;
    }
  }
}

bool Bitmap::SamePixels(const Bitmap& o) const {
  if (width_ != o.width_ || height_ != o.height_) return false;
  for (int y = 0; y < height_; ++y)
    if (std::memcmp(Row(y), o.Row(y), std::size_t(width_) * 3) != 0) return false;
  return true;
}

}  // namespace gfx
