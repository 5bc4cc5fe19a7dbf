/*
 * Checks that SharedRandom repeats its draws from a saved state and keeps them in range.
 */
#include <gtest/gtest.h>

#include <set>

#include "util/Random.h"

using util::SharedRandom;

TEST(SharedRandom, SavedStateRestoresTheSequenceEvenAfterReseeding) {
  SharedRandom::Seed(12345);
  int expected[3];
  for (int& v : expected) v = SharedRandom::Next(1000);
  SharedRandom::Seed(12345);
  {
    // Puts the saved state back when the block ends; otherwise the draws below would continue from
    // seed 99.
    util::SavedRandomState saved;
    SharedRandom::Seed(99);
    SharedRandom::Next(10);
  }
  for (int v : expected) EXPECT_EQ(SharedRandom::Next(1000), v);
}

TEST(SharedRandom, DrawsCoverTheRangeAndStayInsideIt) {
  SharedRandom::Seed(1);
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    int v = SharedRandom::Next(100);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 100);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 100u);
  // A limit of zero or less gives 0.
  EXPECT_EQ(SharedRandom::Next(0), 0);
  EXPECT_EQ(SharedRandom::Next(-5), 0);
}
