#include <gtest/gtest.h>

#include "gfx/Bitmap.h"
#include "gfx/Geometry.h"

using namespace gfx;

TEST(MulDiv, RoundsHalvesAwayFromZeroWithA64BitProduct) {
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
  EXPECT_EQ(b.Stride(), 2404);
  EXPECT_EQ(b.Pixel(800, 1), RGB(1, 2, 3));
  b.SetPixel(0, 0, RGB(9, 8, 7));
  b.Resize(3, 4, RGB(0, 0, 255));
  EXPECT_EQ(b.Pixel(0, 0), RGB(9, 8, 7));
  EXPECT_EQ(b.Pixel(2, 1), RGB(1, 2, 3));
  EXPECT_EQ(b.Pixel(2, 3), RGB(0, 0, 255));
  EXPECT_EQ(b.Row(0)[0], 7);  // blue byte first
}
