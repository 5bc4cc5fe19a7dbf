// TComplexRegion collects rectangles in a region-data buffer (the layout the
// system's region calls take) and turns them into one region in a single
// call. Procedure styles that cut the picture into thousands of strips or
// cells use it instead of uniting one region per rectangle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "gfx/Geometry.h"
#include "gfx/Region.h"

namespace transitions {

class TComplexRegion {
 public:
  // Layout of FData: a 32-byte header (header size, type, count, region
  // size, bounding rectangle), then FCapacity rectangles of 16 bytes each
  // (Left, Top, Right, Bottom as signed 32-bit integers), then 4 spare bytes.
  static constexpr std::size_t HeaderSize = 32;
  static constexpr std::size_t RectSize = 16;
  static constexpr int Growth = 500;
  static constexpr gfx::Rect EmptyBounds{2147483647, 2147483647, -2147483647, -2147483647};

  TComplexRegion();
  ~TComplexRegion();
  TComplexRegion(const TComplexRegion&) = delete;
  TComplexRegion& operator=(const TComplexRegion&) = delete;

  // Frees the buffer and forgets every rectangle.
  void Clear();
  // Appends one rectangle as given (no ordering, no clipping; empty and
  // overlapping rectangles are allowed) and widens the bounds. Grows the
  // buffer by 500 slots when it is full; throws std::bad_alloc when that fails.
  void AddRect(int Left, int Top, int Right, int Bottom);
  // The union of every rectangle added, or no region (the empty optional)
  // when none was ever added. The object stays usable.
  std::optional<gfx::Region> CreateRegion();

  int Count() const { return FCount; }
  int Capacity() const { return FCapacity; }
  const gfx::Rect& Bounds() const { return FBounds; }
  // The buffer and its allocated size (36 + 16 * capacity bytes), or null / 0.
  const std::uint8_t* Data() const { return FData; }
  std::size_t DataSize() const { return FData ? 36 + RectSize * std::size_t(FCapacity) : 0; }
  gfx::Rect RectAt(int index) const;

 private:
  std::uint8_t* FData = nullptr;
  int FCapacity = 0;
  int FCount = 0;
  gfx::Rect FBounds = EmptyBounds;
  std::uint8_t* FNext = nullptr;
  std::size_t FReserved = 0;  // bytes allocated behind FData (at least DataSize())
};

}  // namespace transitions
