// The engine's raster: 24-bit pixels stored blue, green, red, rows padded to
// a multiple of 4 bytes (the layout of a Windows DIB section, top-down).
// The padding bytes belong to no pixel; pixel operations leave them alone.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/Geometry.h"

namespace gfx {

class Bitmap {
 public:
  Bitmap() = default;
  Bitmap(int width, int height, Color fill = 0);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Stride() const { return stride_; }
  bool Empty() const { return width_ <= 0 || height_ <= 0; }
  Rect Bounds() const { return {0, 0, width_, height_}; }

  std::uint8_t* Row(int y) { return data_.data() + std::size_t(y) * stride_; }
  const std::uint8_t* Row(int y) const { return data_.data() + std::size_t(y) * stride_; }
  std::uint8_t* Data() { return data_.data(); }
  const std::uint8_t* Data() const { return data_.data(); }
  std::size_t SizeBytes() const { return data_.size(); }

  Color Pixel(int x, int y) const;
  void SetPixel(int x, int y, Color c);

  // Changes the size; the old content stays at the top left and new areas are
  // filled with `fill` (padding bytes zero). The storage is reused when it
  // holds the new size and is not more than twice as large as needed, so
  // that a bitmap that keeps changing between similar sizes touches no
  // fresh memory.
  void Resize(int width, int height, Color fill);
  // The bytes the storage holds without growing.
  std::size_t CapacityBytes() const { return data_.capacity(); }
  void Fill(Color c);
  // Fills the part of `r` that lies inside the bitmap.
  void FillRect(const Rect& r, Color c);

  static int StrideFor(int width) { return (width * 3 + 3) & ~3; }

  // Pixel-wise equality (padding ignored).
  bool SamePixels(const Bitmap& o) const;

  // An identity value for this bitmap: every newly constructed bitmap draws a
  // fresh, well-mixed value (copies keep it). It stands for the system handle
  // of a Windows bitmap where the transitions need an identity per picture
  // (PictureSeed). Tools and tests may fix it.
  std::uint32_t Seed() const { return seed_; }
  void SetSeed(std::uint32_t seed) { seed_ = seed; }

 private:
  int width_ = 0;
  int height_ = 0;
  int stride_ = 0;
  std::vector<std::uint8_t> data_;
  std::uint32_t seed_ = NextSeed();

  static std::uint32_t NextSeed();
};

}  // namespace gfx
