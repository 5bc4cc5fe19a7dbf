/*
 * Checks the picture decoder end to end and its EXIF helpers on their own. Most fixtures start
 * from one small test card of known colours, which ImageMagick converts to the format in question;
 * some are then patched or built byte by byte to declare sizes or offsets that do not fit. Each
 * file goes through Decode, and the result is compared with the card or must be a
 * PictureDecodeError. The orientation and size tests rely on Decode giving upright pixels together
 * with the full upright size.
 */
#include "platform/PictureDecoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "platform/Service.h"
#include "platform/PictureFixtures.h"

namespace {

using fixtures::TempDir;
using platform::PictureFormat;

platform::PictureDecoder& Decoder() { return platform::Service<platform::PictureDecoder>::Get(); }

// Writes the card as a PPM file, the source for the conversions. Without convert, SetUp skips and
// the test body does not run, so bodies may rely on the tool being there.
class PictureDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fixtures::HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is needed to make fixtures";
    card_ = fixtures::TestCard(48, 32);
    fixtures::WritePpm(card_, dir_.path() / "card.ppm");
  }
  std::string Card() const { return dir_ / "card.ppm"; }

  TempDir dir_;
  gfx::Bitmap card_;
};

struct FormatCase {
  const char* ext;
  PictureFormat format;
  int tolerance;  // lossy formats move colours a little
};

TEST_F(PictureDecoderTest, EverySupportedFormatDecodesUpright) {
  const FormatCase cases[] = {
      {"jpg", PictureFormat::Jpeg, 30},  {"jpeg", PictureFormat::Jpeg, 30},
      {"gif", PictureFormat::Gif, 0},    {"png", PictureFormat::Other, 0},
      {"bmp", PictureFormat::Other, 0},  {"tif", PictureFormat::Other, 0},
      {"ico", PictureFormat::Other, 0},
      {"pnm", PictureFormat::Other, 0},  {"xpm", PictureFormat::Other, 0},
      {"webp", PictureFormat::Other, 40}, {"avif", PictureFormat::Other, 40},
      {"heic", PictureFormat::Other, 40},
  };
  for (const auto& c : cases) {
    const std::string file = dir_ / (std::string("card.") + c.ext);
    // The tolerance doubles as the mark of a lossy format: a value other than 0 also asks for
    // quality 95, while lossless formats must match the card exactly.
    fixtures::Convert(Card(), c.tolerance ? "-quality 95" : "", file);
    platform::DecodedPicture d;
    ASSERT_NO_THROW(d = Decoder().Decode(file, c.format)) << c.ext;
    fixtures::ExpectTestCard(d.bitmap, 48, 32, c.tolerance, c.ext);
    EXPECT_EQ(d.fullSize, (platform::PictureSize{48, 32})) << c.ext;
  }
}

TEST_F(PictureDecoderTest, TargaDecodesUprightFromEitherOrigin) {
  // Written here byte by byte: writers disagree about the origin flag.
  for (bool topFirst : {true, false}) {
    // An 18-byte header: type 2 is uncompressed true colour, then 48 wide, 32 high and 24 bits a
    // pixel. Bit 0x20 of the last byte says that the first row stored is the top one.
    std::vector<std::uint8_t> t = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 48, 0, 32, 0, 24,
                                   std::uint8_t(topFirst ? 0x20 : 0x00)};
    for (int r = 0; r < 32; ++r) {
      // Without the flag the first row in the file is the bottom one, so r = 0 takes row 31 of the
      // card.
      const int y = topFirst ? r : 31 - r;
      for (int x = 0; x < 48; ++x) {
        const gfx::Color c = card_.Pixel(x, y);
        // Targa stores the channels as blue, green, red.
        t.insert(t.end(), {std::uint8_t(gfx::BlueOf(c)), std::uint8_t(gfx::GreenOf(c)), std::uint8_t(gfx::RedOf(c))});
      }
    }
    const std::string file = dir_ / (topFirst ? "top.tga" : "bottom.tga");
    fixtures::WriteAll(file, t);
    fixtures::ExpectTestCard(Decoder().Decode(file, PictureFormat::Other).bitmap, 48, 32, 0, file);
  }
}

TEST_F(PictureDecoderTest, TransparencyComesAsAlphaPlane) {
  const std::string file = dir_ / "holes.png";
  // Left half opaque, right half fully transparent.
  fixtures::Convert(Card(), "-alpha set -channel A -fx \"i<w/2?1:0\" +channel", file);
  const auto d = Decoder().Decode(file, PictureFormat::Other);
  ASSERT_TRUE(d.HasAlpha());
  ASSERT_EQ(d.alpha.size(), 48u * 32u);
  // The plane has one byte a pixel, row by row: 5 * 48 + 3 is column 3 of row 5. The mask switches
  // at column 24, so column 3 is opaque and column 40 is transparent.
  EXPECT_EQ(d.alpha[5 * 48 + 3], 255);
  EXPECT_EQ(d.alpha[5 * 48 + 40], 0);
  EXPECT_LE(fixtures::ColorDistance(d.bitmap.Pixel(3, 5), fixtures::kCard[0]), 0);

  // A picture without transparency must come back without a plane, not with one filled with 255.
  const auto opaque = Decoder().Decode(Card(), PictureFormat::Other);
  EXPECT_FALSE(opaque.HasAlpha());
}

TEST_F(PictureDecoderTest, GifGivesItsFirstImageOnly) {
  const std::string file = dir_ / "anim.gif";
  // Appends a black frame of the same size, so reading the last frame or laying the frames over
  // each other would give black instead of the card.
  fixtures::Convert(Card(), "\\( -size 48x32 xc:black \\) -delay 10", file);
  const auto d = Decoder().Decode(file, PictureFormat::Gif);
  fixtures::ExpectTestCard(d.bitmap, 48, 32, 0, "first frame");
}

TEST_F(PictureDecoderTest, InterlacedGifRowsLandInPlace) {
  const std::string file = dir_ / "interlaced.gif";
  fixtures::Convert(Card(), "-interlace GIF", file);
  const auto d = Decoder().Decode(file, PictureFormat::Gif);
  // Column 0 has one colour for rows 0 to 15 and another below, so rows from an interlace pass
  // that land in the wrong half show up here.
  for (int y = 0; y < 32; ++y)
    EXPECT_EQ(d.bitmap.Pixel(0, y), fixtures::kCard[y < 16 ? 0 : 2]) << "row " << y;
}

// Builds the EXIF block for one orientation value and puts it right after
// the JPEG's start-of-image marker.
std::vector<std::uint8_t> WithExifOrientation(std::vector<std::uint8_t> jpeg, int orientation, bool bigEndian) {
  std::vector<std::uint8_t> tiff;
  // Both writers follow the chosen byte order, and u32 is built from u16, so the block below is
  // written once for either order.
  auto u16 = [&](unsigned v) {
    if (bigEndian) tiff.insert(tiff.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
    else tiff.insert(tiff.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
  };
  auto u32 = [&](std::uint32_t v) {
    if (bigEndian) { u16(v >> 16); u16(v & 0xFFFF); }
    else { u16(v & 0xFFFF); u16(v >> 16); }
  };
  tiff.push_back(bigEndian ? 'M' : 'I');
  tiff.push_back(bigEndian ? 'M' : 'I');
  u16(42);
  // The directory starts at offset 8, straight after this header: two order marks, 42 and the
  // offset itself.
  u32(8);
  u16(2);  // two entries: a resolution unit, then the orientation
  // An entry takes 12 bytes: tag, type 3 for a 16-bit value, count 1 and a four-byte value field.
  // The value fills the first two bytes of that field in either byte order, so the padding zero
  // comes after it.
  u16(0x0128); u16(3); u32(1); u16(2); u16(0);
  u16(0x0112); u16(3); u32(1); u16(unsigned(orientation)); u16(0);
  u32(0);
  std::vector<std::uint8_t> app1 = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), tiff.begin(), tiff.end());
  // The segment length counts its own two bytes but not the two of the marker. Here 10 + 38 = 48
  // bytes give 46, stored high byte first whatever order the TIFF block uses.
  const std::size_t len = app1.size() - 2;
  app1[2] = std::uint8_t(len >> 8);
  app1[3] = std::uint8_t(len);
  jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
  return jpeg;
}

TEST_F(PictureDecoderTest, JpegExifOrientationsComeOutUpright) {
  // Stored picture for each orientation: the upright card transformed so
  // that applying the orientation gives the card back.
  const char* stored[9] = {"", "", "-flop", "-rotate 180", "-flip", "-transpose", "-rotate 270",
                           "-transverse", "-rotate 90"};
  // Orientations run from 1 to 8, so entry 0 of the table is only a filler. For 6 the card is
  // stored turned by 270 degrees, and the decoder's quarter turn clockwise brings it back.
  for (int o = 1; o <= 8; ++o) {
    const std::string plain = dir_ / ("o" + std::to_string(o) + ".jpg");
    fixtures::Convert(Card(), std::string(stored[o]) + " -quality 95", plain);
    const std::string tagged = dir_ / ("t" + std::to_string(o) + ".jpg");
    // Even orientations are written big-endian and odd ones little-endian, so both byte orders are
    // exercised.
    fixtures::WriteAll(tagged, WithExifOrientation(fixtures::ReadAll(plain), o, o % 2 == 0));
    const auto d = Decoder().Decode(tagged, PictureFormat::Jpeg);
    fixtures::ExpectTestCard(d.bitmap, 48, 32, 30, "orientation " + std::to_string(o));
    // Orientations 5 to 8 are stored as 32 x 48, so the full size must be reported after turning
    // and not as the file declares it.
    EXPECT_EQ(d.fullSize, (platform::PictureSize{48, 32}));
  }
}

TEST_F(PictureDecoderTest, TiffOrientationTagIsHonoured) {
  const std::string file = dir_ / "turned.tif";
  // RightTop is orientation 6. The pixels are turned by 270 degrees first, so honouring the tag
  // restores the card.
  fixtures::Convert(Card(), "-rotate 270 -orient RightTop", file);
  const auto d = Decoder().Decode(file, PictureFormat::Other);
  fixtures::ExpectTestCard(d.bitmap, 48, 32, 0, "tiff orientation 6");
}

TEST(ExifOrientation, TurnsEveryOrientationUprightPixelForPixel) {
  // A 3 x 2 picture with distinct pixels: stored as orientation o, the
  // upright picture must come back.
  gfx::Bitmap upright(3, 2);
  // Red carries the column and green the row, so any pixel that lands in the wrong place differs
  // from the one expected there.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) upright.SetPixel(x, y, gfx::RGB(10 * x, 100 + y, 7));
  auto at = [&](int x, int y) { return upright.Pixel(x, y); };
  // stored(o)(sx, sy) for a stored picture of size sw x sh.
  struct Case {
    int o;
    int sw, sh;
    std::function<gfx::Color(int, int)> stored;
  };
  // The lambdas give the stored pixel for a position in the stored picture. For orientation 6 that
  // picture is 2 x 3, and its pixel (0, 0) is the upright picture's (2, 0), its top right corner.
  const Case cases[] = {
      {1, 3, 2, [&](int x, int y) { return at(x, y); }},
      {2, 3, 2, [&](int x, int y) { return at(2 - x, y); }},
      {3, 3, 2, [&](int x, int y) { return at(2 - x, 1 - y); }},
      {4, 3, 2, [&](int x, int y) { return at(x, 1 - y); }},
      {5, 2, 3, [&](int x, int y) { return at(y, x); }},
      {6, 2, 3, [&](int x, int y) { return at(2 - y, x); }},
      {7, 2, 3, [&](int x, int y) { return at(2 - y, 1 - x); }},
      {8, 2, 3, [&](int x, int y) { return at(y, 1 - x); }},
  };
  for (const auto& c : cases) {
    gfx::Bitmap b(c.sw, c.sh);
    std::vector<std::uint8_t> alpha(std::size_t(c.sw * c.sh));
    for (int y = 0; y < c.sh; ++y)
      for (int x = 0; x < c.sw; ++x) {
        b.SetPixel(x, y, c.stored(x, y));
        // Alpha repeats the red value, so after turning it must read 10 * x in each row. That
        // shows that the plane moved together with the pixels.
        alpha[std::size_t(y * c.sw + x)] = std::uint8_t(gfx::RedOf(c.stored(x, y)));
      }
    // Works in place and may swap width and height, which is why alpha is indexed with a width of
    // 3 afterwards for all orientations.
    platform::ApplyExifOrientation(c.o, b, &alpha);
    ASSERT_TRUE(b.SamePixels(upright)) << "orientation " << c.o;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(alpha[std::size_t(y * 3 + x)], 10 * x) << "orientation " << c.o;
  }
}

TEST(ExifOrientation, DamagedTiffDataMeansUpright) {
  // A minimal little-endian block of 22 bytes: header, directory at offset 8 with one entry, tag
  // 0x0112 with the value 6. The damaged cases are variations of it.
  const std::uint8_t good[] = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0};
  EXPECT_EQ(platform::ExifOrientationFromTiff(good, sizeof good), 6);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  // The directory offset 0xFFFFFFF0 also catches bounds checks that add in 32 bits: adding 16 to
  // it wraps to 0 and would look valid. Value 9 is just past the last orientation.
  const Case cases[] = {
      {"empty", {}},
      {"cut inside the entry", std::vector<std::uint8_t>(good, good + 15)},
      {"wrong byte order mark", {'X', 'X', 42, 0, 8, 0, 0, 0, 0, 0}},
      {"directory beyond the end", {'I', 'I', 42, 0, 0xF0, 0xFF, 0xFF, 0xFF, 1, 0}},
      {"entry count beyond the end", {'M', 'M', 0, 42, 0, 0, 0, 8, 0xFF, 0xFF, 0, 0}},
      {"value out of range", {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 9, 0, 0, 0}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::ExifOrientationFromTiff(c.bytes.data(), c.bytes.size()), 1) << c.what;
}

TEST_F(PictureDecoderTest, JpegDecodesAtReducedScaleWhenTargetIsAtMostHalf) {
  const std::string file = dir_ / "big.jpg";
  fixtures::Convert(Card(), "-scale 1600x1000! -quality 90", file);  // 1600 x 1000 after -scale with !
  struct Case {
    platform::PictureSize target;
    platform::PictureSize decoded;
  };
  // The rule is the smallest of 1/1, 1/2, 1/4 and 1/8 that is not below the target in either
  // direction. For 399 x 10, 1/8 would give 200 x 125, which is too narrow, so 1/4 is taken
  // although 250 rows are far more than 10.
  const Case cases[] = {
      {{800, 500}, {800, 500}},    // exactly half: 1/2
      {{801, 500}, {1600, 1000}},  // more than half across: full size
      {{400, 250}, {400, 250}},    // 1/4
      {{399, 10}, {400, 250}},     // 1/8 would be smaller than 399 wide
      {{100, 100}, {200, 125}},    // 1/8 is as far as it goes
      {{1600, 1000}, {1600, 1000}},
  };
  for (const auto& c : cases) {
    platform::PictureDecodeOptions options;
    // Decode calls this with the full size and takes the answer as the size wanted. The check
    // inside shows that the caller learns the size in the file and not a reduced one.
    options.targetSize = [&](platform::PictureSize full) -> std::optional<platform::PictureSize> {
      EXPECT_EQ(full, (platform::PictureSize{1600, 1000}));
      return c.target;
    };
    const auto d = Decoder().Decode(file, PictureFormat::Jpeg, options);
    EXPECT_EQ(d.bitmap.Width(), c.decoded.width) << c.target.width << "x" << c.target.height;
    EXPECT_EQ(d.bitmap.Height(), c.decoded.height) << c.target.width << "x" << c.target.height;
    EXPECT_EQ(d.fullSize, (platform::PictureSize{1600, 1000}));
    fixtures::ExpectTestCard(d.bitmap, c.decoded.width, c.decoded.height, 30, "reduced");
  }
}

TEST_F(PictureDecoderTest, PixelLimitIsCheckedAgainstTheDeclaredSize) {
  const FormatCase cases[] = {{"jpg", PictureFormat::Jpeg, 0},
                              {"gif", PictureFormat::Gif, 0},
                              {"png", PictureFormat::Other, 0},
                              {"bmp", PictureFormat::Other, 0}};
  for (const auto& c : cases) {
    const std::string file = dir_ / (std::string("limit.") + c.ext);
    fixtures::Convert(Card(), "", file);
    platform::PictureDecodeOptions options;
    // The limit is inclusive: 48 x 32 = 1536 pixels pass at 1536 and are refused at 1535.
    options.maxPixels = 48 * 32;
    EXPECT_NO_THROW(Decoder().Decode(file, c.format, options)) << c.ext;
    options.maxPixels = 48 * 32 - 1;
    EXPECT_THROW(Decoder().Decode(file, c.format, options), platform::PictureDecodeError) << c.ext;
  }
}

// Rewrites big-endian 16-bit size fields of a JPEG's frame header.
void PatchJpegSize(std::vector<std::uint8_t>& jpeg, unsigned w, unsigned h) {
  // Starts after the two-byte start marker and walks from segment to segment. The bound keeps the
  // bytes up to i + 8, which are read or written below, inside the file.
  for (std::size_t i = 2; i + 9 < jpeg.size();) {
    ASSERT_EQ(jpeg[i], 0xFF);
    const std::uint8_t marker = jpeg[i + 1];
    const std::size_t len = (std::size_t(jpeg[i + 2]) << 8) | jpeg[i + 3];
    // 0xC0 is a baseline and 0xC2 a progressive frame header. After the marker come two bytes of
    // length and one of precision, so the height is at i + 5 and the width at i + 7.
    if (marker == 0xC0 || marker == 0xC2) {
      jpeg[i + 5] = std::uint8_t(h >> 8);
      jpeg[i + 6] = std::uint8_t(h);
      jpeg[i + 7] = std::uint8_t(w >> 8);
      jpeg[i + 8] = std::uint8_t(w);
      return;
    }
    // The length includes its own two bytes but not the marker, so 2 + len leads to the next
    // marker.
    i += 2 + len;
  }
  FAIL() << "no frame header";
}

// The checksum PNG uses, one bit at a time: it starts from all ones and is inverted at the end.
// Negating the low bit gives a mask of all ones or zero, so the polynomial is applied only when
// that bit was set.
std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

TEST_F(PictureDecoderTest, HugeDeclaredSizeInSmallFileIsRefusedQuickly) {
  // Fits the 16-bit size fields of JPEG and GIF, while 50000 x 50000 = 2.5 billion is beyond a
  // signed 32-bit integer, so the size check has to multiply in a wider type.
  constexpr unsigned kHuge = 50000;
  // JPEG: the frame header says 50000 x 50000.
  const std::string jpg = dir_ / "huge.jpg";
  fixtures::Convert(Card(), "", dir_ / "small.jpg");
  auto bytes = fixtures::ReadAll(dir_ / "small.jpg");
  PatchJpegSize(bytes, kHuge, kHuge);
  fixtures::WriteAll(jpg, bytes);

  // GIF: logical screen and image descriptor both 50000 x 50000.
  const std::string gif = dir_ / "huge.gif";
  fixtures::Convert(Card(), "", dir_ / "small.gif");
  bytes = fixtures::ReadAll(dir_ / "small.gif");
  auto put16 = [&](std::size_t at, unsigned v) {
    bytes[at] = std::uint8_t(v);
    bytes[at + 1] = std::uint8_t(v >> 8);
  };
  put16(6, kHuge);
  put16(8, kHuge);
  // The blocks start after 6 bytes of header, 7 of logical screen and, if bit 0x80 is set, the
  // colour table. With low bits of 1 that table has 3 << 2 = 12 bytes. It must be skipped, since a
  // colour byte could look like a descriptor.
  for (std::size_t i = 13 + (bytes[10] & 0x80 ? 3u << ((bytes[10] & 7) + 1) : 0); i < bytes.size(); ++i) {
    if (bytes[i] == 0x2C) {  // image descriptor
      // Left and top take two bytes each after the 0x2C, so the width is at i + 5 and the height
      // at i + 7.
      put16(i + 5, kHuge);
      put16(i + 7, kHuge);
      break;
    }
    if (bytes[i] == 0x21) {  // skip an extension
      // Passes the introducer and the label, then the sub-blocks, each led by its length. The walk
      // ends on the zero length, and the ++i of the loop steps over it.
      i += 2;
      while (i < bytes.size() && bytes[i]) i += bytes[i] + 1;
    }
  }
  fixtures::WriteAll(gif, bytes);

  // PNG: a header chunk of 50000 x 50000 with a correct checksum, no data.
  const std::string png = dir_ / "huge.png";
  std::vector<std::uint8_t> p = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  auto chunk = [&](const char* type, std::vector<std::uint8_t> data) {
    const std::uint32_t n = std::uint32_t(data.size());
    p.insert(p.end(), {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)});
    // Taken after the length has been written, because the checksum covers the type and the data
    // but not the length.
    const std::size_t start = p.size();
    p.insert(p.end(), type, type + 4);
    p.insert(p.end(), data.begin(), data.end());
    const std::uint32_t crc = Crc32(p.data() + start, p.size() - start);
    p.insert(p.end(), {std::uint8_t(crc >> 24), std::uint8_t(crc >> 16), std::uint8_t(crc >> 8), std::uint8_t(crc)});
  };
  std::vector<std::uint8_t> ihdr;
  for (unsigned v : {kHuge, kHuge})
    ihdr.insert(ihdr.end(), {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
  // 8 bits a channel, colour type 2 for true colour, then standard compression and filtering and
  // no interlacing.
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  chunk("IHDR", ihdr);
  chunk("IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});  // one zero byte
  chunk("IEND", {});
  fixtures::WriteAll(png, p);

  // TIFF: 15000 x 15000 (225 megapixels) declared in a few hundred bytes. Its
  // reader tells the size only when the whole file is in; the picture must
  // still be refused before it is allocated and decoded.
  const std::string tif = dir_ / "huge.tif";
  {
    std::vector<std::uint8_t> t = {'I', 'I', 42, 0, 8, 0, 0, 0};
    struct Tag {
      std::uint16_t tag, type;
      std::uint32_t count, value;
    };
    // One strip of 15000 x 15000 = 225000000 bytes at 8 bits a pixel, said to start at offset
    // 4096, although the file ends at 600.
    const Tag tags[] = {{256, 4, 1, 15000}, {257, 4, 1, 15000}, {258, 3, 1, 8},  {259, 3, 1, 1},
                        {262, 3, 1, 1},     {273, 4, 1, 4096},  {277, 3, 1, 1},  {278, 4, 1, 15000},
                        {279, 4, 1, 225000000}};
    auto le = [&](std::uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) t.push_back(std::uint8_t(v >> (8 * i)));
    };
    le(std::uint32_t(std::size(tags)), 2);
    for (const Tag& g : tags) {
      le(g.tag, 2);
      le(g.type, 2);
      le(g.count, 4);
      // Values of 16-bit tags may be written as 32 bits here because little-endian order puts the
      // low half first, where a reader looks for it.
      le(g.value, 4);
    }
    le(0, 4);
    t.resize(600, 0);
    fixtures::WriteAll(tif, t);
  }

  // HEIC and AVIF: a real small picture whose image extents say 15000 x 15000
  // (their readers decode everything before they tell a size).
  std::vector<std::pair<std::string, PictureFormat>> iso;
  for (const char* ext : {"heic", "avif"}) {
    const std::string small = dir_ / (std::string("small.") + ext), huge = dir_ / (std::string("huge.") + ext);
    fixtures::Convert(Card(), "", small);
    auto b = fixtures::ReadAll(small);
    int patched = 0;
    for (std::size_t i = 4; i + 16 <= b.size(); ++i) {
      // The four type bytes are followed by four of version and flags, so the width is at i + 8
      // and the height at i + 12, both big-endian: 0x3A98 is 15000.
      if (std::memcmp(&b[i], "ispe", 4) != 0) continue;
      for (std::size_t at : {i + 8, i + 12}) {
        b[at] = 0, b[at + 1] = 0, b[at + 2] = 0x3A, b[at + 3] = 0x98;  // 15000
      }
      ++patched;
    }
    // Without this check a file with no such box would stay an ordinary small picture, and the
    // failure further down would point at the decoder instead of the fixture.
    ASSERT_GT(patched, 0) << ext;
    fixtures::WriteAll(huge, b);
    iso.emplace_back(huge, PictureFormat::Other);
  }

  std::vector<std::pair<std::string, PictureFormat>> files = {
      {jpg, PictureFormat::Jpeg}, {gif, PictureFormat::Gif}, {png, PictureFormat::Other}, {tif, PictureFormat::Other}};
  files.insert(files.end(), iso.begin(), iso.end());
  for (const auto& [file, format] : files) {
    const auto start = std::chrono::steady_clock::now();
    // Written out instead of EXPECT_THROW because the message matters as well: a refusal for some
    // other reason, such as damaged data, must not pass as the size check.
    try {
      Decoder().Decode(file, format);
      ADD_FAILURE() << file << " was decoded";
    } catch (const platform::PictureDecodeError& e) {
      EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
    }
    // Refused from the header: no pass over 2.5 billion pixels.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << file;
  }
}

TEST_F(PictureDecoderTest, BadFilesFailCleanly) {
  fixtures::Convert(Card(), "", dir_ / "good.png");
  fixtures::Convert(Card(), "", dir_ / "good.jpg");
  fixtures::Convert(Card(), "", dir_ / "good.gif");
  fixtures::WriteAll(dir_ / "empty.jpg", {});
  fixtures::WriteAll(dir_ / "empty.gif", {});
  fixtures::WriteAll(dir_ / "empty.png", {});
  auto cut = [&](const std::string& from, const std::string& to, double keep) {
    auto b = fixtures::ReadAll(dir_ / from);
    b.resize(std::size_t(b.size() * keep));
    fixtures::WriteAll(dir_ / to, b);
  };
  cut("good.gif", "cut.gif", 0.6);
  cut("good.png", "cut.png", 0.6);
  for (const char* ext : {"bmp", "pnm", "tif", "ico", "xpm"}) {
    fixtures::Convert(Card(), "", dir_ / (std::string("good.") + ext));
    cut(std::string("good.") + ext, std::string("cut.") + ext, 0.6);
  }
  // The cut has to fall before the picture data, since a JPEG cut later still decodes, as the last
  // test expects.
  cut("good.jpg", "cut-header.jpg", 0.05);
  // A GIF with a header, a logical screen and straight away the trailer.
  fixtures::WriteAll(dir_ / "noimage.gif", {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0, 0, 0, 0x3B});
  fixtures::WriteAll(dir_ / "garbage.png", std::vector<std::uint8_t>(300, 0x5A));
  // A BMP whose pixel data would start 2 GB into a file of a few hundred bytes.
  fixtures::Convert(Card(), "", dir_ / "good.bmp");
  auto bmp = fixtures::ReadAll(dir_ / "good.bmp");
  // Bytes 10 to 13 hold the offset of the pixel data, low byte first. 0x8000008A is just over 2 GB
  // and turns negative if it is taken as a signed 32-bit number.
  bmp[10] = 0x8A, bmp[11] = 0, bmp[12] = 0, bmp[13] = 0x80;
  fixtures::WriteAll(dir_ / "far-pixels.bmp", bmp);
  // An 8 x 8 two-colour BMP that declares 192 palette entries, so its palette
  // would run past the start of its pixel data.
  {
    // File header, info header, two palette entries of 4 bytes, then 8 rows. A row of 8 one-bit
    // pixels needs one byte but is padded to 4, which makes 32.
    std::vector<std::uint8_t> b(14 + 40 + 8 + 32, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
      for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, std::uint32_t(b.size()));
    put32(10, 14 + 40 + 8);
    put32(14, 40);
    put32(18, 8), put32(22, 8);
    b[26] = 1, b[28] = 1;  // one plane, one bit a pixel
    // 192 entries would take 768 bytes, while only 8 lie before the pixel data and the whole file
    // has 94.
    put32(46, 192);
    fixtures::WriteAll(dir_ / "long-palette.bmp", b);
  }

  // A drawing named as a Targa picture is not read as a drawing.
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'>"
                          "<rect width='40' height='30' fill='red'/></svg>";
  // The drawing is well formed, so a decoder that chose its reader by content could turn it into a
  // picture; under these names it must fail instead.
  fixtures::WriteAll(dir_ / "drawing.tga", std::vector<std::uint8_t>(svg.begin(), svg.end()));
  fixtures::WriteAll(dir_ / "drawing.targa", std::vector<std::uint8_t>(svg.begin(), svg.end()));

  const std::pair<const char*, PictureFormat> cases[] = {
      {"drawing.tga", PictureFormat::Other}, {"drawing.targa", PictureFormat::Other},
      {"missing.jpg", PictureFormat::Jpeg}, {"missing.png", PictureFormat::Other},
      {"good.png", PictureFormat::Jpeg},    // a PNG named .jpg
      {"good.png", PictureFormat::Gif},     // a PNG named .gif
      {"empty.jpg", PictureFormat::Jpeg},   {"empty.gif", PictureFormat::Gif},
      {"empty.png", PictureFormat::Other},  {"cut.gif", PictureFormat::Gif},
      {"cut.png", PictureFormat::Other},    {"cut-header.jpg", PictureFormat::Jpeg},
      {"noimage.gif", PictureFormat::Gif},  {"garbage.png", PictureFormat::Other},
      {"far-pixels.bmp", PictureFormat::Other}, {"long-palette.bmp", PictureFormat::Other},
      {"cut.bmp", PictureFormat::Other}, {"cut.pnm", PictureFormat::Other}, {"cut.tif", PictureFormat::Other},
      {"cut.ico", PictureFormat::Other},  {"cut.xpm", PictureFormat::Other},
  };
  // One exception type is expected for missing, empty, cut and mislabelled files alike, so a
  // caller needs only a single handler.
  for (const auto& [name, format] : cases)
    EXPECT_THROW(Decoder().Decode(dir_ / name, format), platform::PictureDecodeError) << name;
}

TEST_F(PictureDecoderTest, TruncatedJpegBodyGivesThePictureAtFullSize) {
  // Viewers show what arrived of a cut JPEG; so does the engine.
  fixtures::Convert(Card(), "-scale 480x320! -quality 95", dir_ / "whole.jpg");
  auto b = fixtures::ReadAll(dir_ / "whole.jpg");
  b.resize(b.size() * 2 / 3);
  fixtures::WriteAll(dir_ / "cut.jpg", b);
  const auto d = Decoder().Decode(dir_ / "cut.jpg", PictureFormat::Jpeg);
  EXPECT_EQ(d.bitmap.Width(), 480);
  EXPECT_EQ(d.bitmap.Height(), 320);
  // Only a pixel from the upper left part is compared, because the lower rows may not have been in
  // the two thirds of the file that were kept.
  EXPECT_LE(fixtures::ColorDistance(d.bitmap.Pixel(120, 80), fixtures::kCard[0]), 30);
}

}  // namespace
