// Code every picture decoder shares: reading the EXIF orientation and
// turning a decoded picture upright.
#include "platform/PictureDecoder.h"

#include <algorithm>
#include <cmath>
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

namespace {

std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
double S15Fixed16(const std::uint8_t* p) { return double(std::int32_t(Be32(p))) / 65536.0; }

double SrgbToLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

// One tone curve of a profile ("curv" or "para"), evaluated at v in 0..1.
struct ToneCurve {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;

  bool Valid() const {
    if (!data || size < 12) return false;
    if (std::memcmp(data, "curv", 4) == 0) return 12 + std::size_t(Be32(data + 8)) * 2 <= size;
    if (std::memcmp(data, "para", 4) == 0) {
      static const std::size_t params[] = {1, 3, 4, 5, 7};
      const unsigned type = (unsigned(data[8]) << 8) | data[9];
      return type <= 4 && 12 + params[type] * 4 <= size;
    }
    return false;
  }

  double operator()(double v) const {
    if (std::memcmp(data, "curv", 4) == 0) {
      const std::uint32_t n = Be32(data + 8);
      if (n == 0) return v;
      if (n == 1) return std::pow(v, double((unsigned(data[12]) << 8) | data[13]) / 256.0);
      const double at = v * double(n - 1);
      const std::uint32_t i = std::min<std::uint32_t>(std::uint32_t(at), n - 2);
      auto entry = [&](std::uint32_t k) { return double((unsigned(data[12 + 2 * k]) << 8) | data[13 + 2 * k]) / 65535.0; };
      return entry(i) + (entry(i + 1) - entry(i)) * (at - double(i));
    }
    const unsigned type = (unsigned(data[8]) << 8) | data[9];
    double p[7] = {};
    static const int params[] = {1, 3, 4, 5, 7};
    for (int k = 0; k < params[type]; ++k) p[k] = S15Fixed16(data + 12 + 4 * k);
    const double g = p[0], a = p[1], b = p[2], c = p[3], d = p[4], e = p[5], f = p[6];
    switch (type) {
      case 0: return std::pow(v, g);
      case 1: return v >= -b / a ? std::pow(a * v + b, g) : 0.0;
      case 2: return v >= -b / a ? std::pow(a * v + b, g) + c : c;
      case 3: return v >= d ? std::pow(a * v + b, g) : c * v;
      default: return v >= d ? std::pow(a * v + b, g) + e : c * v + f;
    }
  }
};

}  // namespace

bool IsSrgbProfile(const std::uint8_t* icc, std::size_t size) {
  if (!icc || size < 132) return false;
  const std::uint32_t declared = Be32(icc);
  if (declared < 132 || declared > size) return false;
  size = declared;
  if (std::memcmp(icc + 16, "RGB ", 4) != 0 || std::memcmp(icc + 36, "acsp", 4) != 0) return false;
  const std::uint32_t count = Be32(icc + 128);
  if (count > (size - 132) / 12) return false;
  auto tag = [&](const char* sig, std::size_t& len) -> const std::uint8_t* {
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t* e = icc + 132 + std::size_t(i) * 12;
      if (std::memcmp(e, sig, 4) != 0) continue;
      const std::uint32_t off = Be32(e + 4), n = Be32(e + 8);
      if (off > size || n > size - off) return nullptr;
      len = n;
      return icc + off;
    }
    return nullptr;
  };
  // A profile with lookup tables for its rendering is converted through them,
  // whatever its colorants say.
  std::size_t len = 0;
  if (tag("A2B0", len) || tag("A2B1", len)) return false;
  // sRGB's primaries as every sRGB profile stores them (Bradford-adapted to
  // the profile connection space's D50 white).
  static const double kColorants[3][3] = {{0.4361, 0.2225, 0.0139}, {0.3851, 0.7169, 0.0971}, {0.1431, 0.0606, 0.7141}};
  static const char* kXyz[3] = {"rXYZ", "gXYZ", "bXYZ"};
  static const char* kTrc[3] = {"rTRC", "gTRC", "bTRC"};
  for (int c = 0; c < 3; ++c) {
    const std::uint8_t* x = tag(kXyz[c], len);
    if (!x || len < 20 || std::memcmp(x, "XYZ ", 4) != 0) return false;
    for (int k = 0; k < 3; ++k)
      if (std::fabs(S15Fixed16(x + 8 + 4 * k) - kColorants[c][k]) > 0.003) return false;
    ToneCurve curve;
    curve.data = tag(kTrc[c], curve.size);
    if (!curve.Valid()) return false;
    for (int i = 0; i <= 64; ++i) {
      const double v = i / 64.0;
      const double want = SrgbToLinear(v), got = curve(v);
      if (!std::isfinite(got) || std::fabs(got - want) > 0.0015) return false;
    }
  }
  return true;
}

}  // namespace platform
