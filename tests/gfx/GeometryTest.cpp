/*
 * Checks the integer rounding helpers and the bitmap's storage. The rounding tests compare results
 * with worked values, ties and a zero divisor among them. The bitmap tests write through one call
 * and read back through another, down to the raw row bytes, so that row length, padding and
 * channel order are checked along with the colours.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/Bitmap.h"
#include "gfx/Geometry.h"

using namespace gfx;

TEST(MulDiv, RoundsHalvesAwayFromZeroWithA64BitProduct) {
  // 1024 * 4 / 90 is 45.51 and gives 46; -3 * 1 / 2 is -1.5 and gives -2. The product 2000000000 *
  // 3 does not fit in 32 bits although the quotient does. A zero divisor yields -1.
  struct Case { int a, b, c, want; } cases[] = {
      {1024, 33, 100, 338}, {338, 768, 1024, 254}, {400, 600, 800, 300},
      {1024, 4, 90, 46},    {-3, 1, 2, -2},        {3, 1, 2, 2},
      {3, 1, -2, -2},       {2000000000, 3, 4, 1500000000}, {5, 5, 0, -1},
  };
  for (auto c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
}

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  EXPECT_EQ(RoundHalfEven(193.5), 194);
  EXPECT_EQ(RoundHalfEven(145.5), 146);
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(-2.5), -2);
  EXPECT_EQ(RoundHalfEven(2.6), 3);
}

TEST(Bitmap, RowsArePaddedAndResizeKeepsTheTopLeft) {
  Bitmap b(801, 2, RGB(1, 2, 3));
  // 801 pixels of three bytes take 2403 bytes, rounded up to a multiple of four.
  EXPECT_EQ(b.Stride(), 2404);
  EXPECT_EQ(b.Pixel(800, 1), RGB(1, 2, 3));
  b.SetPixel(0, 0, RGB(9, 8, 7));
  b.Resize(3, 4, RGB(0, 0, 255));
  EXPECT_EQ(b.Pixel(0, 0), RGB(9, 8, 7));
  EXPECT_EQ(b.Pixel(2, 1), RGB(1, 2, 3));
  EXPECT_EQ(b.Pixel(2, 3), RGB(0, 0, 255));
  EXPECT_EQ(b.Row(0)[0], 7);  // blue byte first
}

// A bitmap resized within its storage must hold exactly the bytes of a fresh
// bitmap of the new size with the old pixels copied to its top left: kept
// pixels moved to the new row length without overwriting rows not yet
// moved, the fill colour around them, zero padding.
TEST(Bitmap, ResizeWithinItsStorageHoldsWhatAFreshBitmapWould) {
  const Color fill = RGB(10, 200, 30);
  struct Step { int w, h; bool inPlace; };
  struct Case { const char* what; std::vector<Step> steps; } cases[] = {
      {"same stride, fewer rows", {{40, 21, true}}},
      {"shorter rows", {{37, 29, true}}},
      {"shorter rows, then longer rows", {{30, 20, true}, {38, 25, true}}},
      {"narrower and taller", {{33, 34, true}}},
      {"wider and lower", {{45, 25, true}}},
      {"far smaller: fresh storage", {{10, 10, false}}},
      {"larger than the storage", {{41, 31, false}}},
      {"empty, then again", {{0, 0, false}, {5, 4, false}}},
  };
  for (const auto& c : cases) {
    Bitmap b(40, 30);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) b.SetPixel(x, y, RGB(x * 6, y * 8, (x + y) & 0xFF));
    for (const Step& s : c.steps) {
      Bitmap want(s.w, s.h, fill);
      // Must run before the resize, while b still holds the old pixels; in a second step these are
      // the result of the first.
      for (int y = 0; y < std::min(s.h, b.Height()); ++y)
        for (int x = 0; x < std::min(s.w, b.Width()); ++x) want.SetPixel(x, y, b.Pixel(x, y));
      const std::uint8_t* before = b.Data();
      b.Resize(s.w, s.h, fill);
      const std::string what = std::string(c.what) + " to " + std::to_string(s.w) + "x" + std::to_string(s.h);
      ASSERT_EQ(b.SizeBytes(), want.SizeBytes()) << what;
      EXPECT_EQ(b.Stride(), want.Stride()) << what;
      EXPECT_TRUE(b.SizeBytes() == 0 || std::memcmp(b.Data(), want.Data(), b.SizeBytes()) == 0) << what;
      // Only reuse is asserted: a new allocation may happen to get the old address, so the other
      // steps check contents alone.
      if (s.inPlace) {
        EXPECT_EQ(b.Data(), before) << what;
      }
    }
  }
}

TEST(Bitmap, FillRectWritesOnlyItsRectangle) {
  Bitmap b(7, 5, RGB(1, 1, 1));
  b.FillRect({2, 1, 6, 4}, RGB(9, 80, 200));
  b.FillRect({-3, 4, 2, 9}, RGB(5, 5, 5));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      const bool inside = x >= 2 && x < 6 && y >= 1 && y < 4;
      const bool corner = x < 2 && y == 4;
      EXPECT_EQ(b.Pixel(x, y), inside ? RGB(9, 80, 200) : corner ? RGB(5, 5, 5) : RGB(1, 1, 1)) << x << "," << y;
    }
  // Seven pixels take 21 of a row's 24 bytes, so byte 21 is the first one that a fill running a
  // pixel too far would hit.
  for (int y = 0; y < 5; ++y) EXPECT_EQ(b.Row(y)[21], 0) << "padding of row " << y;
}
