#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "transitions/ComplexRegion.h"

using namespace transitions;
using gfx::Rect;
using gfx::Region;

namespace {
std::int32_t IntAt(const std::uint8_t* p, std::size_t offset) {
  std::int32_t v;
  std::memcpy(&v, p + offset, 4);
  return v;
}
}  // namespace

TEST(TComplexRegion, NothingAddedGivesNoRegion) {
  TComplexRegion cr;
  EXPECT_FALSE(cr.CreateRegion().has_value());
  EXPECT_EQ(cr.Data(), nullptr);
  EXPECT_EQ(cr.Count(), 0);
  EXPECT_EQ(cr.Capacity(), 0);
  EXPECT_EQ(cr.Bounds(), (Rect{2147483647, 2147483647, -2147483647, -2147483647}));
}

TEST(TComplexRegion, RectanglesAreKeptAsGivenAndUnitedIntoOneRegion) {
  TComplexRegion cr;
  cr.AddRect(0, 0, 10, 10);
  cr.AddRect(5, 5, 20, 8);
  cr.AddRect(30, 40, 25, 50);   // Right < Left: stored, adds no pixels
  cr.AddRect(-3, 60, -3, 70);   // no width
  EXPECT_EQ(cr.Count(), 4);
  EXPECT_EQ(cr.RectAt(2), (Rect{30, 40, 25, 50}));
  // Bounds take every coordinate as given, empty rectangles included.
  EXPECT_EQ(cr.Bounds(), (Rect{-3, 0, 25, 70}));
  auto r = cr.CreateRegion();
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, Region::FromRect(0, 0, 10, 10).Union(Region::FromRect(5, 5, 20, 8)));
  // The header is the system's region-data header.
  const std::uint8_t* d = cr.Data();
  EXPECT_EQ(IntAt(d, 0), 32);
  EXPECT_EQ(IntAt(d, 4), 1);
  EXPECT_EQ(IntAt(d, 8), 4);
  EXPECT_EQ(IntAt(d, 12), 16);
  EXPECT_EQ(IntAt(d, 16), -3);
  EXPECT_EQ(IntAt(d, 28), 70);
  EXPECT_EQ(IntAt(d, 32 + 16 + 8), 20);  // Right of the second rectangle
  // Still usable: more rectangles, a second region.
  cr.AddRect(100, 100, 101, 101);
  EXPECT_EQ(cr.CreateRegion()->Area(), r->Area() + 1);
  // Only empty rectangles: a region, but an empty one.
  TComplexRegion empties;
  empties.AddRect(5, 5, 5, 9);
  ASSERT_TRUE(empties.CreateRegion().has_value());
  EXPECT_TRUE(empties.CreateRegion()->IsEmpty());
}

TEST(TComplexRegion, GrowsBy500SlotsKeepingWhatWasAdded) {
  TComplexRegion cr;
  cr.AddRect(0, 0, 1, 1);
  EXPECT_EQ(cr.Capacity(), 500);
  EXPECT_EQ(cr.DataSize(), 36u + 16u * 500u);
  for (int i = 1; i < 500; ++i) cr.AddRect(i, 0, i + 1, 1);
  EXPECT_EQ(cr.Capacity(), 500);
  cr.AddRect(500, 0, 501, 1);
  EXPECT_EQ(cr.Capacity(), 1000);
  EXPECT_EQ(cr.DataSize(), 36u + 16u * 1000u);
  for (int i = 0; i <= 500; ++i) ASSERT_EQ(cr.RectAt(i), (Rect{i, 0, i + 1, 1}));
  EXPECT_EQ(*cr.CreateRegion(), Region::FromRect(0, 0, 501, 1));
  cr.Clear();
  EXPECT_EQ(cr.Data(), nullptr);
  EXPECT_EQ(cr.Capacity(), 0);
  EXPECT_FALSE(cr.CreateRegion().has_value());
  EXPECT_EQ(cr.Bounds(), TComplexRegion::EmptyBounds);
}

// The memory of a finished region is handed on to the next one: the next
// one still starts with nothing in it and its own 500-slot steps.
TEST(TComplexRegion, NextRegionStartsEmptyOnRecycledMemory) {
  {
    TComplexRegion big;
    for (int i = 0; i < 1700; ++i) big.AddRect(i, 0, i + 1, 50);
    EXPECT_EQ(big.Capacity(), 2000);
  }
  TComplexRegion next;
  EXPECT_EQ(next.Count(), 0);
  EXPECT_EQ(next.Data(), nullptr);
  next.AddRect(2, 3, 4, 5);
  next.AddRect(10, 3, 12, 5);
  EXPECT_EQ(next.Capacity(), 500);
  EXPECT_EQ(next.DataSize(), 36u + 16u * 500u);
  EXPECT_EQ(next.Bounds(), (Rect{2, 3, 12, 5}));
  EXPECT_EQ(*next.CreateRegion(), Region::FromRect(2, 3, 4, 5).Union(Region::FromRect(10, 3, 12, 5)));
  for (int i = 2; i < 1200; ++i) next.AddRect(0, 100 + i, 1, 101 + i);
  EXPECT_EQ(next.Capacity(), 1500);
  EXPECT_EQ(next.RectAt(1), (Rect{10, 3, 12, 5}));
  EXPECT_EQ(next.RectAt(1199), (Rect{0, 1299, 1, 1300}));
}
