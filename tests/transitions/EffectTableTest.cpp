// The effect table: 172 slots, exact names, procedures only for 128..172
// and each in its own slot.
#include "transitions/ShowEffects.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "transitions/ProcedureStyles.h"

namespace transitions {
namespace {

// Styles count from 1, so index 0 must throw just like 173 and -1 instead of reading a
// neighbouring slot.
TEST(EffectTable, HasSlots1To172AndNoSlot0) {
  EXPECT_EQ(TEffectTable::Count(), 172);
  EXPECT_THROW(EffectTable[0], std::out_of_range);
  EXPECT_THROW(EffectTable[173], std::out_of_range);
  EXPECT_THROW(EffectTable[-1], std::out_of_range);
  for (int k = 1; k <= 172; ++k) {
    // This has to be an ASSERT: the next line builds a std::string from the pointer, which is
    // undefined for null.
    ASSERT_NE(EffectTable[k].Name, nullptr) << k;
    // At least four characters are required; "Fade" in slot 118 sits exactly at that limit.
    EXPECT_GT(std::string(EffectTable[k].Name).size(), 3u) << k;
  }
}

// Names that are easy to get wrong: misspellings that belong to the
// vocabulary, names that describe another style's drawing, the edges of the
// table and of the procedure range.
TEST(EffectTable, NamesByteForByte) {
  struct Case {
    int style;
    const char* name;
  };
  const Case cases[] = {
      {1, "Expand from right"},
      {18, "Expand from bottom"},
      {25, "Expand in from top"},
      {26, "Expand in to middle (horiz)"},
      {29, "Slide in from top / bottom"},
      {33, "Expand from bottom"},
      {34, "Expand in from top"},
      {57, "Quarters Slide in to middle"},
      {76, "Unven shred from bottom"},
      {99, "Criss Cross reveal from bottom left top right"},
      {114, "Diagonal sweep from top left bottom right anticlockwise"},
      {117, "Starburst anticlockwise from center"},
      {118, "Fade"},
      {119, "Triangular shred"},
      {123, "Pivot from bottom right"},
      {127, "Speckle appear from top"},
      {128, "Random squares appear"},
      {131, "Push and squeeze right"},
      {135, "Push and sqeeze down"},
      {136, "Push and sqeeze up"},
      {146, "Rectangles apear from left and disapear to right"},
      {149, "Rectangles apear from bottom and disapear to up"},
      {150, "Rotational rectangle in center"},
      {160, "Diagonal Cross In"},
      {167, "Diagonal Box Out"},
      {168, "Pixelate"},
      {169, "Dissolve"},
      {170, "Random Bars Horizontal"},
      {172, "Channel Mix"},
  };
  // STREQ compares the characters, not the pointers, so a corrected spelling or a changed capital
  // fails here.
  for (const Case& c : cases) EXPECT_STREQ(EffectTable[c.style].Name, c.name) << "slot " << c.style;
}

// Slots are walked upwards and insert() reports false for a name already in the set, so the later
// slot of a pair is the one recorded: 33 for the name first met in 18, 34 for the one from 25.
// Comparing the whole set also catches a new duplicate elsewhere.
TEST(EffectTable, OnlySlots33And34RepeatANameOfAnotherSlot) {
  std::set<std::string> seen;
  std::set<int> repeats;
  for (int k = 1; k <= 172; ++k)
    if (!seen.insert(EffectTable[k].Name).second) repeats.insert(k);
  EXPECT_EQ(repeats, (std::set<int>{33, 34}));
  EXPECT_STREQ(EffectTable[33].Name, EffectTable[18].Name);
  EXPECT_STREQ(EffectTable[34].Name, EffectTable[25].Name);
}

// The procedures share one type, so two swapped entries would still compile; comparing addresses
// slot by slot finds them. Styles up to 127 hold a null Proc, which callers must not call.
TEST(EffectTable, ProceduresInTheirOwnSlots) {
  for (int k = 1; k <= 127; ++k) EXPECT_EQ(EffectTable[k].Proc, nullptr) << "slot " << k;
  // The order here is the slot order: entry 0 belongs to style 128, entry 22 (RotationalRectangle)
  // to 150 and entry 44 (ChannelMix) to 172.
  const TEffectProc procs[] = {
      RandomSquaresAppear, PushRight,           PushLeft,           PushAndSqueezeRight,
      PushAndSqueezeLeft,  PushDown,            PushUp,             PushAndSqueezeDown,
      PushAndSqueezeUp,    BlindVertically,     BlindHorizontally,  UnevenBlindFromLeft,
      UnevenBlindFromRight, UnevenBlindFromTop, UnevenBlindFromBottom, RectangularShred,
      SweepClockwise,      SweepAnticlockwise,  RectanglesFromLeft, RectanglesFromRight,
      RectanglesFromTop,   RectanglesFromBottom, RotationalRectangle, RotationalStar,
      SpiralRectangle,     CircularShred,       RevealVFromLeft,    RevealVFromRight,
      RevealVFromTop,      RevealVFromBottom,   BowTieHorizontal,   BowTieVertical,
      DiagonalCrossIn,     DiagonalCrossOut,    ZigzagHorizontal,   ZigzagVertical,
      DiamondShred,        RevealDiamondOut,    RevealDiamondIn,    DiagonalBoxOut,
      Pixelate,            Dissolve,            RandomBarsHorizontal, RandomBarsVertical,
      ChannelMix};
  // 172 - 128 + 1 = 45; with fewer entries the loop below would read past the end of the array.
  static_assert(sizeof(procs) / sizeof(procs[0]) == 45);
  for (int k = 128; k <= 172; ++k) EXPECT_EQ(EffectTable[k].Proc, procs[k - 128]) << "slot " << k;
}

TEST(EffectTable, StylesNamedAfterAnotherDrawingSayWhatTheyDraw) {
  // Pairs of style number and the drawing it must report. Style 119, for instance, is named
  // "Triangular shred" but reports a pivot from top left, while 117 reports the triangular shred.
  const std::pair<int, const char*> drawings[] = {
      {117, "triangular shred"},    {119, "pivot from top left"}, {120, "pivot from bottom left"},
      {121, "pivot from top right"}, {122, "pivot from bottom right"}, {123, "speckle from right"},
      {124, "speckle from left"},   {125, "speckle from bottom"}, {126, "speckle from top"},
      {127, "random squares"},
  };
  for (int style = 1; style <= 172; ++style) {
    // Stays empty for a style not listed above, so the loop also proves that the other styles
    // report no differing drawing.
    std::string want;
    for (const auto& [s, d] : drawings)
      if (s == style) want = d;
    EXPECT_EQ(EffectDrawing(style), want) << style << " " << EffectTable[style].Name;
  }
}

}  // namespace
}  // namespace transitions
