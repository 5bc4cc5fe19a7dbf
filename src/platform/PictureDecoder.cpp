// Code every picture decoder shares: reading the EXIF orientation and
// turning a decoded picture upright.
#include "platform/PictureDecoder.h"

#include <cstring>
#include <utility>

namespace platform {

namespace {

// Where stored pixel (ix, iy) of a W x H picture comes from for target
// pixel (x, y): ix = ax*x + bx*y + cx, iy = ay*x + by*y + cy.
struct Mapping {
  int ax, bx, cx, ay, by, cy;
};

Mapping MappingFor(int orientation, int w, int h) {
  switch (orientation) {
    case 2: return {-1, 0, w - 1, 0, 1, 0};          // mirrored left-right
    case 3: return {-1, 0, w - 1, 0, -1, h - 1};     // upside down
    case 4: return {1, 0, 0, 0, -1, h - 1};          // mirrored top-bottom
    case 5: return {0, 1, 0, 1, 0, 0};               // transposed
    case 6: return {0, 1, 0, -1, 0, h - 1};           // needs a quarter turn clockwise
    case 7: return {0, -1, w - 1, -1, 0, h - 1};      // transverse
    case 8: return {0, -1, w - 1, 1, 0, 0};           // needs a quarter turn anticlockwise
    default: return {1, 0, 0, 0, 1, 0};
  }
}

}  // namespace

void ApplyExifOrientation(int orientation, gfx::Bitmap& bitmap, std::vector<std::uint8_t>* alpha) {
  if (orientation < 2 || orientation > 8 || bitmap.Empty()) return;
  const int w = bitmap.Width(), h = bitmap.Height();
  const Mapping m = MappingFor(orientation, w, h);
  const bool swap = orientation >= 5;
  const int ow = swap ? h : w, oh = swap ? w : h;
  gfx::Bitmap out(ow, oh);
  out.SetSeed(bitmap.Seed());
  const bool withAlpha = alpha && alpha->size() == std::size_t(w) * std::size_t(h);
  std::vector<std::uint8_t> outAlpha(withAlpha ? alpha->size() : 0);
  const std::ptrdiff_t stride = bitmap.Stride();
  const std::ptrdiff_t stepX = std::ptrdiff_t(m.ax) * 3 + std::ptrdiff_t(m.ay) * stride;
  const std::ptrdiff_t stepA = std::ptrdiff_t(m.ax) + std::ptrdiff_t(m.ay) * w;
  for (int y = 0; y < oh; ++y) {
    const int ix = m.bx * y + m.cx, iy = m.by * y + m.cy;
    const std::uint8_t* p = bitmap.Data() + std::ptrdiff_t(iy) * stride + std::ptrdiff_t(ix) * 3;
    std::uint8_t* q = out.Row(y);
    for (int x = 0; x < ow; ++x, p += stepX, q += 3) {
      q[0] = p[0];
      q[1] = p[1];
      q[2] = p[2];
    }
    if (withAlpha) {
      const std::uint8_t* a = alpha->data() + std::ptrdiff_t(iy) * w + ix;
      std::uint8_t* b = outAlpha.data() + std::ptrdiff_t(y) * ow;
      for (int x = 0; x < ow; ++x, a += stepA) b[x] = *a;
    }
  }
  bitmap = std::move(out);
  if (withAlpha) *alpha = std::move(outAlpha);
}

int ExifOrientationFromTiff(const std::uint8_t* data, std::size_t size) {
  if (!data || size < 8) return 1;
  bool big;
  if (data[0] == 'I' && data[1] == 'I') big = false;
  else if (data[0] == 'M' && data[1] == 'M') big = true;
  else return 1;
  auto u16 = [&](std::size_t at) -> unsigned {
    return big ? (unsigned(data[at]) << 8) | data[at + 1] : (unsigned(data[at + 1]) << 8) | data[at];
  };
  auto u32 = [&](std::size_t at) -> std::uint32_t {
    return big ? (std::uint32_t(u16(at)) << 16) | u16(at + 2)
               : (std::uint32_t(u16(at + 2)) << 16) | u16(at);
  };
  if (u16(2) != 42) return 1;
  const std::uint32_t ifd = u32(4);
  if (ifd < 8 || ifd > size - 2) return 1;
  const unsigned count = u16(ifd);
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t at = std::size_t(ifd) + 2 + std::size_t(i) * 12;
    if (at + 12 > size) return 1;
    if (u16(at) != 0x0112) continue;
    const unsigned type = u16(at + 2);
    unsigned value;
    if (type == 3) value = u16(at + 8);        // SHORT, stored in the value field
    else if (type == 4) value = u32(at + 8);   // LONG, seen in some writers
    else return 1;
    return value >= 1 && value <= 8 ? int(value) : 1;
  }
  return 1;
}

}  // namespace platform
