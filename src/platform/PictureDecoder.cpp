// Code every picture decoder shares: reading the EXIF orientation and
// turning a decoded picture upright.
#include "platform/PictureDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <utility>

#include "util/Files.h"

namespace platform {

namespace {

// Where stored pixel (ix, iy) of a W x H picture comes from for target
// pixel (x, y): ix = ax*x + bx*y + cx, iy = ay*x + by*y + cy.
struct Mapping {
  // In each mapping one of ax and ay is zero and the other is 1 or -1, so a step along a target
  // row is a constant step in the source.
  int ax, bx, cx, ay, by, cy;
};

// Takes the stored width and height, before any turn. For orientation 6 and a 4 x 3 picture,
// target (0, 0) gives ix = 0 and iy = 2: the bottom left stored pixel becomes the top left one.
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

// Orientation 1 and values out of range leave everything as it is. Otherwise the picture is
// rebuilt in a second bitmap, so both exist in memory until the move at the end. An alpha plane is
// turned along only if it holds exactly one byte per pixel.
void ApplyExifOrientation(int orientation, gfx::Bitmap& bitmap, std::vector<std::uint8_t>* alpha) {
  if (orientation < 2 || orientation > 8 || bitmap.Empty()) return;
  const int w = bitmap.Width(), h = bitmap.Height();
  const Mapping m = MappingFor(orientation, w, h);
  // Orientations 5 to 8 exchange rows and columns, so a 4 x 3 picture becomes 3 x 4.
  const bool swap = orientation >= 5;
  const int ow = swap ? h : w, oh = swap ? w : h;
  gfx::Bitmap out(ow, oh);
  out.SetSeed(bitmap.Seed());
  const bool withAlpha = alpha && alpha->size() == std::size_t(w) * std::size_t(h);
  std::vector<std::uint8_t> outAlpha(withAlpha ? alpha->size() : 0);
  const std::ptrdiff_t stride = bitmap.Stride();
  // Byte distance in the source for one target pixel to the right. For orientation 6 it is minus
  // one stride, a row up; the signed type is needed for that. stepA is the same for alpha, at one
  // byte per pixel.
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

// Returns 1, meaning upright, for whatever is missing, damaged or out of range, so a caller can
// pass the result straight to ApplyExifOrientation.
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
  // Offsets below 8 would point into the header. Subtracting from size, which is at least 8 here,
  // avoids the overflow that ifd + 2 could have.
  if (ifd < 8 || ifd > size - 2) return 1;
  const unsigned count = u16(ifd);
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t at = std::size_t(ifd) + 2 + std::size_t(i) * 12;
    if (at + 12 > size) return 1;
    if (u16(at) != 0x0112) continue;
    const unsigned type = u16(at + 2);
    unsigned value;
    // A SHORT fills the first two bytes of the four-byte field. In big-endian data the value 6 is
    // 00 06 00 00, which read as a LONG would give 393216.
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
// Signed 16.16 fixed point: 0x00018000 gives 1.5, and the cast to a signed type keeps negative
// values negative.
double S15Fixed16(const std::uint8_t* p) { return double(std::int32_t(Be32(p))) / 65536.0; }

double SrgbToLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

// One tone curve of a profile ("curv" or "para"), evaluated at v in 0..1.
struct ToneCurve {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;

  // Has to return true before the curve is evaluated, because operator() reads the table or the
  // parameters without checking size again. A "curv" with 1024 entries needs 12 + 2048 = 2060
  // bytes.
  bool Valid() const {
    if (!data || size < 12) return false;
    if (std::memcmp(data, "curv", 4) == 0) return 12 + std::size_t(Be32(data + 8)) * 2 <= size;
    if (std::memcmp(data, "para", 4) == 0) {
      // Number of parameters for function types 0 to 4, four bytes each; type 3 needs 12 + 5 * 4 =
      // 32 bytes.
      static const std::size_t params[] = {1, 3, 4, 5, 7};
      const unsigned type = (unsigned(data[8]) << 8) | data[9];
      return type <= 4 && 12 + params[type] * 4 <= size;
    }
    return false;
  }

  double operator()(double v) const {
    if (std::memcmp(data, "curv", 4) == 0) {
      const std::uint32_t n = Be32(data + 8);
      // No entries means the identity, and a single entry is a gamma in 8.8 fixed point: 0x0200 is
      // 512 / 256 = 2.0.
      if (n == 0) return v;
      if (n == 1) return std::pow(v, double((unsigned(data[12]) << 8) | data[13]) / 256.0);
      const double at = v * double(n - 1);
      // Held to n - 2 so that entry i + 1 exists. With n = 1024 and v = 1, at is 1023 and i is
      // 1022; the fraction is then 1 and the last entry comes out.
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

// Judges a profile by its numbers, not by its name: it must be RGB, have no lookup tables, and
// match sRGB's colorants within 0.003 and its tone curve within 0.0015. Anything missing or
// damaged gives false.
bool IsSrgbProfile(const std::uint8_t* icc, std::size_t size) {
  if (!icc || size < 132) return false;
  const std::uint32_t declared = Be32(icc);
  if (declared < 132 || declared > size) return false;
  // From here on offsets are checked against the profile's declared size, so bytes after its end
  // are not read as tags.
  size = declared;
  if (std::memcmp(icc + 16, "RGB ", 4) != 0 || std::memcmp(icc + 36, "acsp", 4) != 0) return false;
  const std::uint32_t count = Be32(icc + 128);
  // Twelve bytes per tag entry follow the 132 bytes of header and count; dividing instead of
  // multiplying avoids an overflow with a huge count.
  if (count > (size - 132) / 12) return false;
  auto tag = [&](const char* sig, std::size_t& len) -> const std::uint8_t* {
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t* e = icc + 132 + std::size_t(i) * 12;
      if (std::memcmp(e, sig, 4) != 0) continue;
      const std::uint32_t off = Be32(e + 4), n = Be32(e + 8);
      // Compared by subtraction, since off + n could wrap around in 32 bits.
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
    // Eight bytes of type header and three four-byte numbers make the 20 bytes required.
    const std::uint8_t* x = tag(kXyz[c], len);
    if (!x || len < 20 || std::memcmp(x, "XYZ ", 4) != 0) return false;
    for (int k = 0; k < 3; ++k)
      if (std::fabs(S15Fixed16(x + 8 + 4 * k) - kColorants[c][k]) > 0.003) return false;
    ToneCurve curve;
    curve.data = tag(kTrc[c], curve.size);
    if (!curve.Valid()) return false;
    // Samples 65 points including both ends, so table and formula curves are compared by their
    // results, whatever their form.
    for (int i = 0; i <= 64; ++i) {
      const double v = i / 64.0;
      const double want = SrgbToLinear(v), got = curve(v);
      // A formula can yield NaN, for instance from a power of a negative base. NaN compares false
      // with everything and would slip through the difference test alone, so it is rejected first.
      if (!std::isfinite(got) || std::fabs(got - want) > 0.0015) return false;
    }
  }
  return true;
}

namespace {

// "YYYY:MM:DD HH:MM:SS" as EXIF writes it; an all-zero or blank date is none.
std::optional<PhotoDate> ParseExifDate(const std::uint8_t* p, std::size_t n) {
  // Only the ten characters of the date are needed; the time is ignored.
  if (n < 10) return std::nullopt;
  auto number = [&](std::size_t at, std::size_t len) {
    int v = 0;
    for (std::size_t i = at; i < at + len; ++i) {
      if (p[i] < '0' || p[i] > '9') return -1;
      v = v * 10 + (p[i] - '0');
    }
    return v;
  };
  // In "2024:05:17" the numbers start at 0, 5 and 8. A non-digit makes number return -1, and the
  // range check below rejects that as it does zeros.
  const PhotoDate d{number(0, 4), number(5, 2), number(8, 2)};
  if (d.year < 1 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31) return std::nullopt;
  return d;
}

}  // namespace

std::optional<PhotoDate> ExifDateFromTiff(const std::uint8_t* data, std::size_t size) {
  if (!data || size < 8) return std::nullopt;
  bool big;
  if (data[0] == 'I' && data[1] == 'I') big = false;
  else if (data[0] == 'M' && data[1] == 'M') big = true;
  else return std::nullopt;
  auto u16 = [&](std::size_t at) -> unsigned {
    return big ? (unsigned(data[at]) << 8) | data[at + 1] : (unsigned(data[at + 1]) << 8) | data[at];
  };
  auto u32 = [&](std::size_t at) -> std::uint32_t {
    return big ? (std::uint32_t(u16(at)) << 16) | u16(at + 2) : (std::uint32_t(u16(at + 2)) << 16) | u16(at);
  };
  if (u16(2) != 42) return std::nullopt;
  // Finds `tag` in the directory at `ifd`: its type, count and value field.
  struct Entry {
    unsigned type = 0;
    std::uint32_t count = 0, value = 0;
    std::size_t at = 0;
  };
  auto find = [&](std::uint32_t ifd, unsigned tag) -> std::optional<Entry> {
    // Also guards the second call, whose directory offset comes straight from an entry in the
    // file.
    if (ifd < 8 || ifd > size - 2) return std::nullopt;
    const unsigned count = u16(ifd);
    for (unsigned i = 0; i < count; ++i) {
      const std::size_t at = std::size_t(ifd) + 2 + std::size_t(i) * 12;
      if (at + 12 > size) return std::nullopt;
      if (u16(at) == tag) return Entry{u16(at + 2), u32(at + 4), u32(at + 8), at};
    }
    return std::nullopt;
  };
  auto date = [&](const std::optional<Entry>& e) -> std::optional<PhotoDate> {
    if (!e || e->type != 2 || e->count < 10) return std::nullopt;  // ASCII, longer than its value field
    // The value field holds an offset from the start of the TIFF data, not the text itself;
    // subtracting keeps the sum from wrapping.
    if (e->value > size || e->count > size - e->value) return std::nullopt;
    return ParseExifDate(data + e->value, e->count);
  };
  const std::uint32_t ifd0 = u32(4);
  // Tag 0x8769 points to the EXIF directory. If that directory, its date or a valid number in it
  // is missing, the search falls through to DateTime in the first directory.
  if (auto exif = find(ifd0, 0x8769); exif && (exif->type == 4 || exif->type == 13))
    if (auto d = date(find(exif->value, 0x9003))) return d;  // DateTimeOriginal
  return date(find(ifd0, 0x0132));                            // DateTime
}

// Recognises TIFF, JPEG, PNG and WebP by their first bytes, not by the file name, and hands the
// EXIF block found to ExifDateFromTiff. Other formats give no date.
std::optional<PhotoDate> ExifDateFromFile(const std::string& path) {
  std::ifstream in(util::PathOf(path), std::ios::binary);
  if (!in) return std::nullopt;
  // Metadata lies near the start in every format read here.
  std::vector<std::uint8_t> head(512 * 1024);
  in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
  // A file shorter than the buffer sets the stream's fail state, but gcount still tells how many
  // bytes arrived.
  head.resize(std::size_t(in.gcount()));
  const std::size_t n = head.size();
  const std::uint8_t* h = head.data();
  auto be32 = [&](std::size_t at) {
    return (std::uint32_t(h[at]) << 24) | (std::uint32_t(h[at + 1]) << 16) | (std::uint32_t(h[at + 2]) << 8) | h[at + 3];
  };
  if (n >= 4 && ((h[0] == 'I' && h[1] == 'I') || (h[0] == 'M' && h[1] == 'M'))) return ExifDateFromTiff(h, n);
  if (n >= 4 && h[0] == 0xFF && h[1] == 0xD8) {
    for (std::size_t pos = 2; pos + 4 <= n;) {
      if (h[pos] != 0xFF) return std::nullopt;
      const std::uint8_t marker = h[pos + 1];
      // Extra 0xFF bytes may pad the space before a marker, so move on by one and look again.
      if (marker == 0xFF) {
        ++pos;
        continue;
      }
      // Start of scan or end of image: the header segments are over.
      if (marker == 0xDA || marker == 0xD9) return std::nullopt;
      const std::size_t len = (std::size_t(h[pos + 2]) << 8) | h[pos + 3];
      if (len < 2 || pos + 2 + len > n) return std::nullopt;
      const std::uint8_t* body = h + pos + 4;
      // The length counts its own two bytes, so with the six of the "Exif" marker the TIFF data is
      // len - 8 long. Other 0xE1 segments, such as XMP, are passed over.
      if (marker == 0xE1 && len - 2 >= 6 && std::memcmp(body, "Exif\0\0", 6) == 0)
        return ExifDateFromTiff(body + 6, len - 8);
      pos += 2 + len;
    }
    return std::nullopt;
  }
  if (n >= 8 && std::memcmp(h, "\x89PNG\r\n\x1a\n", 8) == 0) {
    for (std::size_t pos = 8; pos + 12 <= n;) {
      const std::uint32_t len = be32(pos);
      // Each chunk has 12 bytes around its data: length, type and checksum. The loop condition
      // keeps this subtraction from going below zero.
      if (len > n - pos - 12) return std::nullopt;
      if (std::memcmp(h + pos + 4, "eXIf", 4) == 0) return ExifDateFromTiff(h + pos + 8, len);
      if (std::memcmp(h + pos + 4, "IDAT", 4) == 0) return std::nullopt;
      pos += 12 + len;
    }
    return std::nullopt;
  }
  if (n >= 12 && std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, "WEBP", 4) == 0) {
    for (std::size_t pos = 12; pos + 8 <= n;) {
      // RIFF sizes are little-endian, so be32 does not fit here.
      const std::uint32_t len = std::uint32_t(h[pos + 4]) | (std::uint32_t(h[pos + 5]) << 8) |
                                (std::uint32_t(h[pos + 6]) << 16) | (std::uint32_t(h[pos + 7]) << 24);
      if (len > n - pos - 8) return std::nullopt;
      if (std::memcmp(h + pos, "EXIF", 4) == 0) {
        const std::uint8_t* e = h + pos + 8;
        std::size_t el = len;
        if (el >= 6 && std::memcmp(e, "Exif\0\0", 6) == 0) e += 6, el -= 6;  // some writers keep the marker
        return ExifDateFromTiff(e, el);
      }
      // Chunks are padded to an even length: one of 5 bytes takes 8 + 5 + 1 = 14.
      pos += 8 + len + (len & 1);
    }
  }
  return std::nullopt;
}

}  // namespace platform
