#include "gfx/Geometry.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace gfx {

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  std::int64_t p = std::int64_t(a) * std::int64_t(b);
  std::int64_t q = p / c;
  std::int64_t r = p % c;
  // Round half away from zero: compare twice the remainder with the divisor.
  std::int64_t r2 = r < 0 ? -r * 2 : r * 2;
  std::int64_t cabs = c < 0 ? -std::int64_t(c) : std::int64_t(c);
  if (r2 >= cabs) q += ((p < 0) != (c < 0)) ? -1 : 1;
  if (q > std::numeric_limits<int>::max() || q < std::numeric_limits<int>::min()) return -1;
  return int(q);
}

int RoundHalfEven(double v) { return int(std::nearbyint(v)); }

}  // namespace gfx
