// Integer geometry shared by the whole engine: rectangles with exclusive
// Right/Bottom, points, Windows colour values and the rounding rules the
// transitions depend on. Depends on the standard library only.
#pragma once

#include <cstdint>

namespace gfx {

// A Windows colour value (COLORREF): 0x00BBGGRR.
using Color = std::uint32_t;

constexpr Color RGB(int r, int g, int b) {
  return Color(r & 0xFF) | (Color(g & 0xFF) << 8) | (Color(b & 0xFF) << 16);
}
constexpr int RedOf(Color c) { return int(c & 0xFF); }
constexpr int GreenOf(Color c) { return int((c >> 8) & 0xFF); }
constexpr int BlueOf(Color c) { return int((c >> 16) & 0xFF); }

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// (Left, Top, Right, Bottom); Right and Bottom are exclusive.
struct Rect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  constexpr int Width() const { return Right - Left; }
  constexpr int Height() const { return Bottom - Top; }
  constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  constexpr Rect Offset(int dx, int dy) const {
    return {Left + dx, Top + dy, Right + dx, Bottom + dy};
  }
  constexpr Rect Intersect(const Rect& o) const {
    Rect r{Left > o.Left ? Left : o.Left, Top > o.Top ? Top : o.Top,
           Right < o.Right ? Right : o.Right, Bottom < o.Bottom ? Bottom : o.Bottom};
    if (r.IsEmpty()) return {};
    return r;
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// a * b / c with a 64-bit product, rounded to nearest with halves away from
// zero, as Windows' MulDiv does. Division by zero and results that do not fit
// in 32 bits give -1, also as Windows does.
int MulDiv(int a, int b, int c);

// Nearest integer with halves to even (the FPU's default rounding).
int RoundHalfEven(double v);

inline int IntMin(int a, int b) { return a < b ? a : b; }
inline int IntMax(int a, int b) { return a > b ? a : b; }

}  // namespace gfx
