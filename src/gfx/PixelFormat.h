// Conversions of the engine's 24-bit pixels (blue, green, red) into the
// 32-bit layouts window systems take.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/Bitmap.h"
#include "gfx/Geometry.h"

namespace gfx {

// Writes `pixels` pixels of 24-bit `src` to `dst` as 32-bit words of blue,
// green, red and a zero byte (little-endian 0x00RRGGBB). The rows may lie
// anywhere; they must not overlap. A vector path serves processors that
// have one.
void ExpandToXrgb32(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels);

// The same for a rectangle of `image` into a 32-bit surface of `dstStride`
// bytes a row whose pixel (0, 0) is `dst` (the surface at the image's
// coordinates). `area` is clipped to the image.
void ExpandRectToXrgb32(const Bitmap& image, const Rect& area, std::uint8_t* dst, std::size_t dstStride);

// The plain loop, for tests to compare the vector path with.
void ExpandToXrgb32Plain(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels);

}  // namespace gfx
