// Colour management on Windows: a picture with an embedded Display P3
// profile comes out as Little CMS converts it to sRGB, within 3 per channel (the expected picture was made
// with Little CMS from the same stored pixels and profile, both files in
// data/); an untagged picture comes out as stored. WIC's colour transform
// does the work where it converts; where it hands the pixels back unchanged
// (as under Wine), the Windows colour system's transform does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/windows/WindowsServices.h"

namespace {

std::string DataFile(const char* name) {
  const char* dir = std::getenv("IMAGESAVER_TEST_DATA");
  return std::string(dir ? dir : ".") + "/data/" + name;
}

int Largest(const gfx::Bitmap& a, const gfx::Bitmap& b) {
  int d = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width() * 3; ++x) d = std::max(d, std::abs(a.Row(y)[x] - b.Row(y)[x]));
  return d;
}

TEST(WicColour, DisplayP3ComesOutAsLittleCmsConvertsItAndUntaggedAsStored) {
  auto decoder = platform::windows::MakePictureDecoder();
  const auto tagged = decoder->Decode(DataFile("ramps-display-p3.png"), platform::PictureFormat::Other);
  const auto expected = decoder->Decode(DataFile("ramps-display-p3-as-srgb.png"), platform::PictureFormat::Other);
  const auto stored = decoder->Decode(DataFile("ramps-untagged.png"), platform::PictureFormat::Other);
  ASSERT_EQ(tagged.bitmap.Width(), 32);
  ASSERT_EQ(expected.bitmap.Width(), 32);
  ASSERT_EQ(stored.bitmap.Width(), 32);
  // The conversion moves colours: agreeing with it means something.
  ASSERT_GT(Largest(expected.bitmap, stored.bitmap), 20);
  EXPECT_LE(Largest(tagged.bitmap, expected.bitmap), 3);
  EXPECT_EQ(stored.bitmap.Pixel(31, 0), gfx::RGB(255, 0, (31 * 7) % 256));
}

}  // namespace
