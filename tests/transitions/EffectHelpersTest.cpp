/*
 * Checks the geometry helpers the effects share: sine and cosine, polygon and sector regions,
 * point rotation and copying through a region. Expected values are worked out by hand in screen
 * coordinates, where y grows downwards, so positive angles turn clockwise.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "gfx/Blit.h"
#include "transitions/EffectHelpers.h"

using namespace transitions;
using gfx::Bitmap;
using gfx::Point;
using gfx::Region;

TEST(EffectHelpers, StableSinCosAgreesWithTheMathLibrary) {
  for (double a = -40.0; a <= 40.0; a += 0.0173) {
    double s, c;
    StableSinCos(a, s, c);
    // The tolerance is under two machine epsilons (2.2e-16 each), so only the last bits may
    // differ.
    ASSERT_NEAR(s, std::sin(a), 4e-16) << a;
    ASSERT_NEAR(c, std::cos(a), 4e-16) << a;
  }
  double s, c;
  StableSinCos(0.0, s, c);
  EXPECT_EQ(s, 0.0);
  EXPECT_EQ(c, 1.0);
}

TEST(EffectHelpers, PolygonRegionReadsCoordinatePairs) {
  EXPECT_EQ(PolygonRegion({2, 3, 12, 3, 12, 8, 2, 8}), Region::FromRect(2, 3, 12, 8));
  // The trailing 99 has no y to pair with and is dropped.
  EXPECT_EQ(PolygonRegion({0, 0, 10, 0, 0, 10, 99}), PolygonRegion({0, 0, 10, 0, 0, 10}));
  EXPECT_TRUE(PolygonRegion({0, 0, 10, 0}).IsEmpty());
}

TEST(EffectHelpers, SectorRegionStopsOneStepShortOfTheEndAngle) {
  // A quarter turn in 4 steps from angle 0, radius 100: points at 0, 22.5,
  // 45 and 67.5 degrees, turning clockwise on screen (y grows downwards).
  Region s = SectorRegion(200, 200, 100, 0.0, M_PI / 2, 4);
  // The 22.5 degree point is 200 + 92.39 and 200 + 38.27, rounded to (292, 238).
  EXPECT_EQ(s, PolygonRegion({200, 200, 300, 200, 292, 238, 271, 271, 238, 292}));
  EXPECT_TRUE(s.Contains(250, 210));
  EXPECT_FALSE(s.Contains(210, 290));  // beyond 67.5 degrees: not covered
  EXPECT_FALSE(s.Contains(250, 190));  // above the start ray
  // One point on the circle: centre and one point, an empty polygon.
  EXPECT_TRUE(SectorRegion(50, 50, 40, 0.0, 1.0, 1).IsEmpty());
  EXPECT_TRUE(SectorRegion(50, 50, 40, 0.0, 1.0, 0).IsEmpty());
}

TEST(EffectHelpers, RotatePointsTurnsClockwiseOnScreenAndRounds) {
  std::vector<Point> pts = {{110, 100}, {100, 90}, {103, 104}};
  RotatePoints(pts, 100, 100, M_PI / 2);
  // Offset (3, 4) from the centre becomes (-4, 3), hence (96, 103).
  EXPECT_EQ(pts, (std::vector<Point>{{100, 110}, {110, 100}, {96, 103}}));
  std::vector<Point> tilted = {{10, 0}};
  RotatePoints(tilted, 0, 0, M_PI / 6);  // (8.66, 5.0)
  EXPECT_EQ(tilted[0], (Point{9, 5}));
}

TEST(EffectHelpers, DrawThroughRegionCopiesInsideOnlyAndSkipsNoRegion) {
  Bitmap screen(6, 4, gfx::RGB(0, 0, 0)), picture(6, 4, gfx::RGB(255, 255, 255));
  DrawThroughRegion(screen, picture, 6, 4, std::nullopt);
  EXPECT_TRUE(screen.SamePixels(Bitmap(6, 4, gfx::RGB(0, 0, 0))));
  // The region reaches x = 9, but the width of 4 cuts the copy to columns 2 and 3.
  DrawThroughRegion(screen, picture, 4, 4, Region::FromRect(2, 1, 9, 3));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(screen.Pixel(x, y) != 0, x >= 2 && x < 4 && y >= 1 && y < 3) << x << "," << y;
}
