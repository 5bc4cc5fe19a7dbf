#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "gfx/WideInt.h"

using gfx::WideInt;

TEST(WideInt, ProductsAndFloorDivisionBeyondSixtyFourBits) {
  constexpr std::int64_t kMax = INT64_MAX, kMin = INT64_MIN;
  struct Case {
    std::int64_t a, b, c;  // (a * b + c) floor-divided by d
    std::int64_t d, quotient, remainder;
  } cases[] = {
      {7, 3, 0, 2, 10, 1},
      {-7, 3, 0, 2, -11, 1},  // rounds towards minus infinity
      {-6, 1, 0, 3, -2, 0},
      // (2^62)(2^4) = 2^66; divided by 2^5 gives 2^61.
      {std::int64_t(1) << 62, 16, 5, 32, std::int64_t(1) << 61, 5},
      {-(std::int64_t(1) << 62), 16, -5, 32, -(std::int64_t(1) << 61) - 1, 27},
      // (2^63 - 1)^2 / (2^63 - 1) comes back exactly.
      {kMax, kMax, 0, kMax, kMax, 0},
      {kMin, kMax, 0, kMax, kMin, 0},
      {kMax, kMax, 1, kMax, kMax, 1},
      // Near the frame and far away: the shapes of the pixel formulas.
      {(std::int64_t(2) * 2000000000 + 1), 4100000000LL, -4000000000LL, 8000000000LL,
       2050000000, 100000000},
  };
  for (const auto& c : cases) {
    auto r = WideInt::FloorDivMod(WideInt(c.a) * c.b + c.c, c.d);
    EXPECT_EQ(std::int64_t(r.quotient), c.quotient) << c.a << "*" << c.b << "+" << c.c;
    EXPECT_EQ(r.remainder, c.remainder) << c.a << "*" << c.b << "+" << c.c;
  }
  EXPECT_TRUE(WideInt(kMax) * 4 > WideInt(kMax) * 3);
  EXPECT_TRUE(WideInt(kMin) * 4 < WideInt(kMin) * 3);
  EXPECT_TRUE(WideInt(-1) < WideInt(0));
  EXPECT_EQ(WideInt(kMax) * kMax - WideInt(kMax) * kMax, WideInt(0));
}

#ifdef __SIZEOF_INT128__
// Where the compiler has a native 128-bit type, the portable arithmetic must
// agree with it bit for bit over random operands of all sizes.
TEST(WideInt, AgreesWithNativeArithmetic) {
  std::mt19937_64 gen(12345);
  auto operand = [&] {
    const int bits = int(gen() % 64);
    std::int64_t v = std::int64_t(gen() >> (63 - bits));
    return (gen() & 1) ? -v : v;
  };
  for (int i = 0; i < 20000; ++i) {
    const std::int64_t a = operand(), b = operand(), c = operand();
    std::int64_t d = operand();
    if (d == INT64_MIN) d = INT64_MAX;
    if (d < 0) d = -d;
    if (d == 0) d = 1;
    const __int128 n = __int128(a) * b + c;
    __int128 q = n / d, r = n % d;
    if (r < 0) { --q; r += d; }
    const WideInt w = WideInt(a) * b + c;
    const auto got = WideInt::FloorDivMod(w, d);
    ASSERT_EQ(got.remainder, std::int64_t(r)) << a << " " << b << " " << c << " " << d;
    // Compare the full quotient through its two halves.
    ASSERT_EQ(std::int64_t(got.quotient), std::int64_t(q));
    const auto high = WideInt::FloorDivMod(got.quotient, std::int64_t(1) << 62);
    const __int128 qh = q >= 0 ? q / (__int128(1) << 62) : -((-q + (__int128(1) << 62) - 1) / (__int128(1) << 62));
    ASSERT_EQ(std::int64_t(high.quotient), std::int64_t(qh));
    ASSERT_EQ(w < WideInt(c), n < c);
  }
}
#endif
