// Pictures with embedded colour profiles come out in sRGB: compared with
// Little CMS's own high-precision transform of the stored pixels. The wide
// gamut profiles are built here from their published primaries, white points
// and tone curves; the pictures carry them through ImageMagick.
#include "platform/linux/LinuxPictureDecoder.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/PictureFixtures.h"

namespace {

using fixtures::TempDir;
using platform::PictureFormat;

// Takes over the profile and closes it, so p must not be used afterwards. The first call has no
// buffer and only reports the size needed.
std::vector<std::uint8_t> SaveProfile(cmsHPROFILE p) {
  cmsUInt32Number n = 0;
  cmsSaveProfileToMem(p, nullptr, &n);
  std::vector<std::uint8_t> bytes(n);
  cmsSaveProfileToMem(p, bytes.data(), &n);
  cmsCloseProfile(p);
  return bytes;
}

// Frees the curve, which is why callers can build one right in the argument list. The profile
// returned is still open and has to be closed, as SaveProfile does.
cmsHPROFILE MakeRgbProfile(cmsCIExyY white, cmsCIExyYTRIPLE primaries, cmsToneCurve* curve, const char* name) {
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsMLU* desc = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(desc, "en", "US", name);
  cmsWriteTag(p, cmsSigProfileDescriptionTag, desc);
  cmsMLUfree(desc);
  cmsFreeToneCurve(curve);
  return p;
}

// Type 4 is (a*x + b)^g from d upwards and c*x below it, with the parameters in the order g, a, b,
// c, d. At d = 0.04045 both parts give about 0.0031308, so the curve has no jump.
cmsToneCurve* SrgbCurve() {
  const cmsFloat64Number params[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  return cmsBuildParametricToneCurve(nullptr, 4, params);
}

const cmsCIExyY kD65{0.3127, 0.3290, 1.0};
const cmsCIExyY kD50{0.3457, 0.3585, 1.0};

std::vector<std::uint8_t> DisplayP3() {
  return SaveProfile(MakeRgbProfile(kD65, {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}, SrgbCurve(),
                                    "Display P3 (test)"));
}
std::vector<std::uint8_t> AdobeRgb() {
  return SaveProfile(MakeRgbProfile(kD65, {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}},
                                    cmsBuildGamma(nullptr, 563.0 / 256.0), "Adobe RGB (1998) compatible (test)"));
}
std::vector<std::uint8_t> ProPhoto() {
  return SaveProfile(MakeRgbProfile(kD50, {{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}},
                                    cmsBuildGamma(nullptr, 1.8), "ProPhoto RGB compatible (test)"));
}
std::vector<std::uint8_t> Srgb() { return SaveProfile(cmsCreate_sRGBProfile()); }
// sRGB's primaries with a plain 2.2 gamma: close to sRGB, but not sRGB.
std::vector<std::uint8_t> SrgbPrimariesGamma22() {
  // White point and primaries are those of sRGB and only the curve differs, so a check that looks
  // at the primaries alone would be caught out.
  return SaveProfile(MakeRgbProfile(kD65, {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}},
                                    cmsBuildGamma(nullptr, 2.2), "sRGB primaries, gamma 2.2 (test)"));
}

// Saturated ramps over the whole range, so that wide gamut conversions move
// every channel somewhere.
gfx::Bitmap Ramps(int w, int h) {
  // Both sides must be at least 2, because of the divisions by w - 1 and h - 1. At the 64 columns
  // used here red goes from 0 over 4 at x = 1 to 255 at x = 63.
  gfx::Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.SetPixel(x, y, gfx::RGB(x * 255 / (w - 1), y * 255 / (h - 1), (x * 7 + y * 3) % 256));
  return b;
}

// Little CMS's own conversion of `b` from `icc` to sRGB, without its 8-bit
// shortcuts.
gfx::Bitmap Reference(const gfx::Bitmap& b, const std::vector<std::uint8_t>& icc) {
  cmsHPROFILE in = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
  cmsHPROFILE out = cmsCreate_sRGBProfile();
  // TYPE_BGR_8 is the byte order of the bitmap rows. The decoder is held to this result within 2
  // steps a channel, so it has to use the same intent.
  cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_BGR_8, out, TYPE_BGR_8, INTENT_RELATIVE_COLORIMETRIC,
                                       cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
  gfx::Bitmap r = b;
  for (int y = 0; y < r.Height(); ++y) cmsDoTransform(t, b.Row(y), r.Row(y), cmsUInt32Number(r.Width()));
  cmsDeleteTransform(t);
  cmsCloseProfile(in);
  cmsCloseProfile(out);
  return r;
}

struct Difference {
  int largest = 0;
};
// The bounds come from a alone, so b must be at least as large. Each row has three bytes a pixel,
// and identical pictures give 0.
Difference Compare(const gfx::Bitmap& a, const gfx::Bitmap& b) {
  Difference d;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width() * 3; ++x) d.largest = std::max(d.largest, std::abs(a.Row(y)[x] - b.Row(y)[x]));
  return d;
}

// Removes every APP2 segment (where JPEG files keep their ICC profile), so
// that the same compressed pixels can be decoded without the profile.
std::vector<std::uint8_t> WithoutApp2(const std::vector<std::uint8_t>& jpeg) {
  std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
    // The length is big-endian and counts its own two bytes but not the marker: 02 0C is 524, so
    // the next segment starts 526 bytes on. At FF DA the compressed data begins, and from there
    // everything is copied as it is.
    const std::size_t len = (std::size_t(jpeg[at + 2]) << 8) | jpeg[at + 3];
    if (jpeg[at + 1] != 0xE2) out.insert(out.end(), jpeg.begin() + long(at), jpeg.begin() + long(at + 2 + len));
    at += 2 + len;
  }
  out.insert(out.end(), jpeg.begin() + long(at), jpeg.end());
  return out;
}

class ColourProfileTest : public ::testing::Test {
 protected:
  // A skip here also keeps the test body from running, so machines without ImageMagick report
  // these tests as skipped and not as failed.
  void SetUp() override {
    if (!fixtures::HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is needed to make fixtures";
    ramps_ = Ramps(64, 48);
    fixtures::WritePpm(ramps_, dir_.path() / "ramps.ppm");
  }
  // The ramps in `ext` with `icc` embedded as it is (no conversion).
  std::string Tagged(const std::vector<std::uint8_t>& icc, const std::string& name, const std::string& ext,
                     const std::string& options = "") {
    const std::string profile = dir_ / (name + ".icc");
    fixtures::WriteAll(profile, icc);
    const std::string out = dir_ / (name + "." + ext);
    // The PPM has no profile of its own, and for such a picture -profile only attaches the given
    // one. With a profile already there, ImageMagick would convert the pixels.
    fixtures::Convert(dir_ / "ramps.ppm", options + " -profile '" + profile + "'", out);
    return out;
  }
  platform::DecodedPicture Decode(const std::string& path, PictureFormat f) { return decoder_->Decode(path, f); }

  TempDir dir_;
  gfx::Bitmap ramps_;
  std::unique_ptr<platform::PictureDecoder> decoder_ = platform::linuxos::MakePictureDecoder();
};

// Holds a function and not the finished bytes, so a profile is built only when a test asks for it.
struct ProfileCase {
  const char* name;
  std::vector<std::uint8_t> (*make)();
};
const ProfileCase kWideGamuts[] = {{"p3", DisplayP3}, {"adobe", AdobeRgb}, {"prophoto", ProPhoto}};

TEST_F(ColourProfileTest, LosslessPicturesWithWideGamutProfilesAgreeWithLittleCms) {
  struct FileCase {
    const char* ext;
    const char* options;
  };
  const FileCase files[] = {{"png", ""}, {"tiff", "-compress none"}, {"webp", "-define webp:lossless=true"}};
  for (const ProfileCase& p : kWideGamuts) {
    const auto icc = p.make();
    // The ramps can serve as the stored pixels because the formats below are written without loss;
    // JPEG needs another baseline.
    const gfx::Bitmap want = Reference(ramps_, icc);
    // The conversion must really move colours, or agreeing with it proves nothing.
    ASSERT_GT(Compare(want, ramps_).largest, 20) << p.name;
    for (const FileCase& f : files) {
      const std::string path = Tagged(icc, p.name, f.ext, f.options);
      const auto got = Decode(path, PictureFormat::Other);
      ASSERT_EQ(got.bitmap.Width(), 64) << path;
      EXPECT_LE(Compare(got.bitmap, want).largest, 2) << path;
    }
  }
}

TEST_F(ColourProfileTest, JpegWithWideGamutProfileAgreesWithLittleCms) {
  for (const ProfileCase& p : kWideGamuts) {
    const auto icc = p.make();
    const std::string path = Tagged(icc, p.name, "jpg", "-quality 95");
    // JPEG changes the ramps, so they cannot be the reference. The same compressed data without
    // its profile decodes to the pixels as stored, and those are what Little CMS converts.
    const std::string plain = dir_ / (std::string(p.name) + "-plain.jpg");
    fixtures::WriteAll(plain, WithoutApp2(fixtures::ReadAll(path)));
    const auto stored = Decode(plain, PictureFormat::Jpeg);
    const auto got = Decode(path, PictureFormat::Jpeg);
    ASSERT_GT(Compare(got.bitmap, stored.bitmap).largest, 20) << p.name;
    EXPECT_LE(Compare(got.bitmap, Reference(stored.bitmap, icc)).largest, 2) << p.name;
    // Reduced-scale decoding converts as well.
    platform::PictureDecodeOptions half;
    half.targetSize = [](platform::PictureSize) { return platform::PictureSize{32, 24}; };
    const auto small = decoder_->Decode(path, PictureFormat::Jpeg, half);
    // Scaling before and after a colour conversion gives different values, so the reference starts
    // from a profile-free decode at the same reduced size of 32 by 24.
    const auto smallPlain = decoder_->Decode(plain, PictureFormat::Jpeg, half);
    ASSERT_EQ(small.bitmap.Width(), 32);
    EXPECT_LE(Compare(small.bitmap, Reference(smallPlain.bitmap, icc)).largest, 2) << p.name;
  }
}

TEST_F(ColourProfileTest, UntaggedAndSrgbPicturesAreUnchanged) {
  const auto srgb = Srgb();
  for (const char* ext : {"png", "jpg", "tiff"}) {
    const PictureFormat f = std::string(ext) == "jpg" ? PictureFormat::Jpeg : PictureFormat::Other;
    const std::string untagged = dir_ / (std::string("untagged.") + ext);
    fixtures::Convert(dir_ / "ramps.ppm", "-quality 95", untagged);
    const std::string tagged = Tagged(srgb, "srgb", ext, "-quality 95");
    const auto a = Decode(untagged, f), b = Decode(tagged, f);
    EXPECT_TRUE(a.bitmap.SamePixels(b.bitmap)) << ext;
    // Only png and tiff return the ramps exactly. For jpg the two files are compared with each
    // other, having gone through the same compression.
    if (f == PictureFormat::Other) {
      EXPECT_TRUE(a.bitmap.SamePixels(ramps_)) << ext;
    }
  }
}

// A plain test outside the fixture: its profiles come from Little CMS alone, so it runs without
// ImageMagick too.
TEST(IccProfile, SrgbIsRecognisedAndNothingElse) {
  const auto srgb = Srgb();
  EXPECT_TRUE(platform::IsSrgbProfile(srgb.data(), srgb.size()));
  for (const auto& other : {DisplayP3(), AdobeRgb(), ProPhoto(), SrgbPrimariesGamma22()})
    EXPECT_FALSE(platform::IsSrgbProfile(other.data(), other.size()));
  // Cut short anywhere: never sRGB, never a read outside the data.
  for (std::size_t n = 0; n < srgb.size(); n += 7) {
    std::vector<std::uint8_t> part(srgb.begin(), srgb.begin() + long(n));
    EXPECT_FALSE(platform::IsSrgbProfile(part.data(), part.size())) << n;
  }
  EXPECT_FALSE(platform::IsSrgbProfile(nullptr, 0));
}

TEST_F(ColourProfileTest, DamagedProfileLeavesThePictureAsStored) {
  // The tag table starts after the 128-byte header and a 4-byte count, hence 132. An entry has 12
  // bytes, with the big-endian offset at 4, so 0x7F in its top byte moves the first four tags to
  // about 2 GB.
  auto icc = DisplayP3();
  // A tag table that points far outside the profile.
  for (std::size_t i = 132; i + 12 <= icc.size() && i < 132 + 12 * 4; i += 12) icc[i + 4] = 0x7F;
  const std::string path = Tagged(icc, "damaged", "png");
  const auto got = Decode(path, PictureFormat::Other);
  // A profile that cannot be used is no decoding error: the picture still arrives, with its pixels
  // unconverted.
  EXPECT_TRUE(got.bitmap.SamePixels(ramps_));
}

}  // namespace
