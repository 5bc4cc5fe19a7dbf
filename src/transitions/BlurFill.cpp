#include "transitions/BlurFill.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "gfx/Halftone.h"

namespace transitions {
namespace {

constexpr int kScale = 16;     // the blur works at 1/16 of the covering size
constexpr int kRadius = 2;     // box radius of each pass, in small pixels
constexpr int kPasses = 3;     // three box passes come close to a Gaussian
constexpr int kDarken = 150;   // of 256: the fill stays behind the picture

// One box pass along rows (step 3, count w) or columns (step stride, count h)
// of the small bitmap, with the edge pixels repeated beyond the border.
void BoxPass(std::uint8_t* line, int count, std::ptrdiff_t step, std::vector<int>& scratch) {
  scratch.resize(std::size_t(count) * 3);
  for (int i = 0; i < count; ++i)
    for (int c = 0; c < 3; ++c) scratch[std::size_t(i) * 3 + std::size_t(c)] = line[i * step + c];
  const int width = 2 * kRadius + 1;
  for (int c = 0; c < 3; ++c) {
    auto at = [&](int i) { return scratch[std::size_t(std::clamp(i, 0, count - 1)) * 3 + std::size_t(c)]; };
    int sum = 0;
    for (int i = -kRadius; i <= kRadius; ++i) sum += at(i);
    for (int i = 0; i < count; ++i) {
      line[i * step + c] = std::uint8_t((sum + width / 2) / width);
      sum += at(i + kRadius + 1) - at(i - kRadius);
    }
  }
}

}  // namespace

gfx::Bitmap BlurredCover(const gfx::Bitmap& picture, const gfx::Rect& from, int showWidth, int showHeight) {
  gfx::Bitmap out(std::max(0, showWidth), std::max(0, showHeight));
  const int w = from.Width(), h = from.Height();
  if (out.Empty() || w <= 0 || h <= 0) return out;
  // The size at which the picture just covers the area, keeping its shape.
  std::int64_t cw, ch;
  if (std::int64_t(w) * showHeight >= std::int64_t(h) * showWidth) {
    ch = showHeight;
    cw = (std::int64_t(w) * showHeight + h / 2) / h;
  } else {
    cw = showWidth;
    ch = (std::int64_t(h) * showWidth + w / 2) / w;
  }
  cw = std::max<std::int64_t>(cw, showWidth);
  ch = std::max<std::int64_t>(ch, showHeight);

  gfx::Bitmap small(int(std::max<std::int64_t>(1, cw / kScale)), int(std::max<std::int64_t>(1, ch / kScale)));
  gfx::HalftoneStretch(small, small.Bounds(), picture, from);
  std::vector<int> scratch;
  for (int pass = 0; pass < kPasses; ++pass) {
    for (int y = 0; y < small.Height(); ++y) BoxPass(small.Row(y), small.Width(), 3, scratch);
    for (int x = 0; x < small.Width(); ++x) BoxPass(small.Data() + std::ptrdiff_t(x) * 3, small.Height(), small.Stride(), scratch);
  }
  for (int y = 0; y < small.Height(); ++y) {
    std::uint8_t* p = small.Row(y);
    for (int i = 0; i < small.Width() * 3; ++i) p[i] = std::uint8_t((p[i] * kDarken + 128) >> 8);
  }
  const int left = int((showWidth - cw) / 2), top = int((showHeight - ch) / 2);
  gfx::HalftoneStretch(out, {left, top, left + int(cw), top + int(ch)}, small, small.Bounds());
  return out;
}

}  // namespace transitions
