// Exact 128-bit signed integer (two's complement) for the few geometric
// formulas whose products of 64-bit values overflow 64 bits. Written in plain
// standard C++ so that 32-bit and 64-bit builds of every compiler compute the
// very same bits (not every target has a native 128-bit type).
#pragma once

#include <cstdint>

namespace gfx {

class WideInt {
 public:
  constexpr WideInt() = default;
  constexpr WideInt(std::int64_t v)  // NOLINT: widening is always exact
      : hi_(v < 0 ? ~std::uint64_t(0) : 0), lo_(std::uint64_t(v)) {}

  // The low 64 bits as a signed value; exact when the value fits.
  constexpr explicit operator std::int64_t() const { return std::int64_t(lo_); }
  constexpr bool IsNegative() const { return (hi_ >> 63) != 0; }

  friend constexpr WideInt operator+(WideInt a, WideInt b) {
    WideInt r;
    r.lo_ = a.lo_ + b.lo_;
    r.hi_ = a.hi_ + b.hi_ + (r.lo_ < a.lo_ ? 1 : 0);
    return r;
  }
  friend constexpr WideInt operator-(WideInt a) {
    WideInt r;
    r.lo_ = ~a.lo_ + 1;
    r.hi_ = ~a.hi_ + (r.lo_ == 0 ? 1 : 0);
    return r;
  }
  friend constexpr WideInt operator-(WideInt a, WideInt b) { return a + -b; }
  // Product modulo 2^128 (exact whenever the true product fits).
  friend constexpr WideInt operator*(WideInt a, WideInt b) {
    WideInt r = MulFull(a.lo_, b.lo_);
    r.hi_ += a.hi_ * b.lo_ + a.lo_ * b.hi_;
    return r;
  }
  friend constexpr bool operator==(WideInt a, WideInt b) = default;
  friend constexpr bool operator<(WideInt a, WideInt b) {
    const std::int64_t ah = std::int64_t(a.hi_), bh = std::int64_t(b.hi_);
    return ah != bh ? ah < bh : a.lo_ < b.lo_;
  }
  friend constexpr bool operator>(WideInt a, WideInt b) { return b < a; }
  friend constexpr bool operator<=(WideInt a, WideInt b) { return !(b < a); }
  friend constexpr bool operator>=(WideInt a, WideInt b) { return !(a < b); }

  // Floor division by a positive divisor: quotient rounded towards minus
  // infinity and remainder in [0, divisor).
  struct DivMod;
  static constexpr DivMod FloorDivMod(WideInt a, std::int64_t divisor);

 private:
  // Full 64 x 64 -> 128-bit unsigned product from 32-bit halves.
  static constexpr WideInt MulFull(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t aL = a & 0xffffffffu, aH = a >> 32;
    const std::uint64_t bL = b & 0xffffffffu, bH = b >> 32;
    const std::uint64_t ll = aL * bL, lh = aL * bH, hl = aH * bL, hh = aH * bH;
    const std::uint64_t mid = (ll >> 32) + (lh & 0xffffffffu) + (hl & 0xffffffffu);
    WideInt r;
    r.lo_ = (mid << 32) | (ll & 0xffffffffu);
    r.hi_ = hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
    return r;
  }

  // Unsigned division of the magnitude by d > 0.
  static constexpr WideInt DivU(WideInt a, std::uint64_t d, std::uint64_t& rem) {
    WideInt q;
    if (a.hi_ == 0) {  // the common case: the value fits 64 bits
      q.lo_ = a.lo_ / d;
      rem = a.lo_ % d;
      return q;
    }
    q.hi_ = a.hi_ / d;
    std::uint64_t r = a.hi_ % d;  // r < d: the low quotient word fits 64 bits
    std::uint64_t ql = 0;
    for (int i = 63; i >= 0; --i) {
      const bool carry = (r >> 63) != 0;
      r = (r << 1) | ((a.lo_ >> i) & 1);
      if (carry || r >= d) {
        r -= d;
        ql |= std::uint64_t(1) << i;
      }
    }
    q.lo_ = ql;
    rem = r;
    return q;
  }

  std::uint64_t hi_ = 0, lo_ = 0;
};

struct WideInt::DivMod {
  WideInt quotient;
  std::int64_t remainder;
};

constexpr WideInt::DivMod WideInt::FloorDivMod(WideInt a, std::int64_t divisor) {
  const std::uint64_t d = std::uint64_t(divisor);
  std::uint64_t r = 0;
  if (!a.IsNegative()) {
    WideInt q = DivU(a, d, r);
    return {q, std::int64_t(r)};
  }
  // -|a| = -(q d + r) = -(q + 1) d + (d - r) when r != 0.
  WideInt q = DivU(-a, d, r);
  if (r == 0) return {-q, 0};
  return {-q - WideInt(1), std::int64_t(d - r)};
}

}  // namespace gfx
