// Byte masks for rows of 24-bit pixels, eight pixels at a time, for the
// vector paths that store only some pixels of a group.
#pragma once

#include <array>
#include <cstdint>

namespace gfx {

// For each set of eight pixel flags (bit k: pixel k), the bits of those
// pixels' bytes among 24: bits 3k, 3k + 1 and 3k + 2 stand for pixel k.
inline constexpr std::array<std::uint32_t, 256> kPixelByteBits24 = [] {
  std::array<std::uint32_t, 256> table{};
  for (unsigned flags = 0; flags < 256; ++flags)
    for (int k = 0; k < 8; ++k)
      if (flags >> k & 1u) table[flags] |= 7u << (3 * k);
  return table;
}();

}  // namespace gfx
