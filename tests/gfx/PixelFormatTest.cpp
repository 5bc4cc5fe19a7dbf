#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "gfx/Bitmap.h"
#include "gfx/PixelFormat.h"

namespace {

std::vector<std::uint8_t> Noise(std::size_t n, std::uint32_t seed) {
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) {
    seed = seed * 1664525u + 1013904223u;
    b = std::uint8_t(seed >> 24);
  }
  return v;
}

// Every length from none to a few vector rounds, at every alignment of the
// source and the destination: the words equal the plain loop's, and nothing
// before or after the row is written.
TEST(PixelFormat, ExpandsEveryLengthAndAlignmentLikeThePlainLoop) {
  for (std::size_t pixels = 0; pixels <= 200; ++pixels) {
    for (std::size_t offset = 0; offset < 4; ++offset) {
      const std::vector<std::uint8_t> src = Noise(3 * pixels + offset, std::uint32_t(pixels * 7 + offset));
      std::vector<std::uint8_t> fast(4 * pixels + 16 + offset, 0xA5), plain = fast;
      gfx::ExpandToXrgb32(src.data() + offset, fast.data() + 8 + offset, pixels);
      gfx::ExpandToXrgb32Plain(src.data() + offset, plain.data() + 8 + offset, pixels);
      ASSERT_EQ(fast, plain) << pixels << " pixels at offset " << offset;
    }
  }
  // Rows long enough that the words bypass the cache.
  for (std::size_t offset = 0; offset < 4; ++offset) {
    const std::size_t pixels = (std::size_t(1) << 20) + 37;
    const std::vector<std::uint8_t> src = Noise(3 * pixels + offset, std::uint32_t(offset + 1));
    std::vector<std::uint8_t> fast(4 * pixels + 16 + offset, 0xA5), plain = fast;
    gfx::ExpandToXrgb32(src.data() + offset, fast.data() + 8 + offset, pixels);
    gfx::ExpandToXrgb32Plain(src.data() + offset, plain.data() + 8 + offset, pixels);
    ASSERT_TRUE(fast == plain) << "a long row at offset " << offset;
  }
  // The layout itself: blue, green, red, zero.
  const std::uint8_t px[] = {0x10, 0x20, 0x30};
  std::uint8_t word[4] = {9, 9, 9, 9};
  gfx::ExpandToXrgb32(px, word, 1);
  EXPECT_EQ(word[0], 0x10);
  EXPECT_EQ(word[1], 0x20);
  EXPECT_EQ(word[2], 0x30);
  EXPECT_EQ(word[3], 0);
}

// Only the asked rectangle, clipped to the image, lands in the surface, at
// the image's coordinates.
TEST(PixelFormat, ExpandsOnlyTheRectangleClippedToTheImage) {
  gfx::Bitmap image(70, 9);  // small: stored the usual way
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 70; ++x) image.SetPixel(x, y, gfx::RGB(x * 3, y * 20, x + y));
  const int stride = 80 * 4;
  std::vector<std::uint8_t> surface(std::size_t(stride) * 10, 0xEE);
  gfx::ExpandRectToXrgb32(image, {5, 2, 90, 6}, surface.data(), stride);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 80; ++x) {
      const std::uint8_t* w = surface.data() + y * stride + 4 * x;
      if (x >= 5 && x < 70 && y >= 2 && y < 6) {
        const gfx::Color c = image.Pixel(x, y);
        ASSERT_EQ(w[0], gfx::BlueOf(c)) << x << "," << y;
        ASSERT_EQ(w[1], gfx::GreenOf(c)) << x << "," << y;
        ASSERT_EQ(w[2], gfx::RedOf(c)) << x << "," << y;
        ASSERT_EQ(w[3], 0) << x << "," << y;
      } else {
        ASSERT_EQ(w[0] & w[1] & w[2] & w[3], 0xEE) << "outside, " << x << "," << y;
      }
    }
  }
}

}  // namespace

// A large rectangle (its words bypass the cache) at an odd column: the same
// words as row by row with the plain loop.
TEST(PixelFormat, ExpandsALargeRectangleLikeThePlainLoop) {
  gfx::Bitmap image(1500, 900);
  const std::vector<std::uint8_t> noise = Noise(std::size_t(image.Stride()) * 900, 5);
  for (int y = 0; y < 900; ++y) std::copy_n(noise.data() + std::size_t(y) * image.Stride(), 1500 * 3, image.Row(y));
  const std::size_t stride = 1504 * 4;
  std::vector<std::uint8_t> fast(stride * 900, 0x11), plain = fast;
  const gfx::Rect area{3, 1, 1497, 899};
  gfx::ExpandRectToXrgb32(image, area, fast.data(), stride);
  for (int y = area.Top; y < area.Bottom; ++y)
    gfx::ExpandToXrgb32Plain(image.Row(y) + 3 * area.Left, plain.data() + y * stride + 4 * area.Left,
                             std::size_t(area.Width()));
  EXPECT_TRUE(fast == plain);
}
