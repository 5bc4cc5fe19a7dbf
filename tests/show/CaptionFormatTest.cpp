// Captions made from a format: the fields, and the date a photo was taken
// read from its EXIF data.
#include "show/CaptionFormat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/DateFormat.h"
#include "platform/PictureDecoder.h"
#include "platform/PictureFixtures.h"
#include "util/Text.h"

namespace {

using show::CaptionFields;
using show::ExpandCaptionFormat;

TEST(CaptionFormat, FieldsAreReplacedAndEverythingElseKept) {
  const CaptionFields f{"Harbour at dusk", "IMG_0042", "04/07/21", "Holidays"};
  const struct {
    const char* format;
    const char* want;
  } cases[] = {
      {"%caption%", "Harbour at dusk"},
      {"%date% - %caption%", "04/07/21 - Harbour at dusk"},
      {"%folder%/%name%", "Holidays/IMG_0042"},
      {"%name%%name%", "IMG_0042IMG_0042"},
      {"100% %caption", "100% %caption"},  // no field: kept as written
      {"%DATE% %unknown% %", "%DATE% %unknown% %"},
      {"%%date%%", "%04/07/21%"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandCaptionFormat(c.format, f), c.want) << c.format;
  // A field's text is never read as a format itself.
  EXPECT_EQ(ExpandCaptionFormat("%caption%", {"%name%", "x", "", ""}), "%name%");
}

// A TIFF header with IFD0 (DateTime, a pointer to the EXIF directory) and
// the EXIF directory (DateTimeOriginal); either date may be left out.
std::vector<std::uint8_t> ExifTiff(bool big, const char* dateTime, const char* original) {
  std::vector<std::uint8_t> t;
  auto u16 = [&](unsigned v) {
    if (big) t.insert(t.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
    else t.insert(t.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
  };
  auto u32 = [&](std::uint32_t v) {
    if (big) u16(v >> 16), u16(v & 0xFFFF);
    else u16(v & 0xFFFF), u16(v >> 16);
  };
  t.push_back(big ? 'M' : 'I');
  t.push_back(big ? 'M' : 'I');
  u16(42);
  u32(8);
  // IFD0 at 8: two entries (26 + 4 bytes) -> EXIF IFD at 38: one entry (18 bytes) -> strings at 56 and 76.
  u16(2);
  u16(0x0132), u16(2), u32(dateTime ? 20 : 0), u32(56);
  u16(0x8769), u16(4), u32(1), u32(38);
  u32(0);
  u16(1);
  u16(0x9003), u16(2), u32(original ? 20 : 0), u32(76);
  u32(0);
  for (const char* s : {dateTime, original}) {
    std::string text = s ? s : "";
    text.resize(20, '\0');
    t.insert(t.end(), text.begin(), text.end());
  }
  return t;
}

TEST(ExifDate, DateTakenComesBeforeTheDirectorysDateInEitherByteOrder) {
  for (bool big : {false, true}) {
    auto both = ExifTiff(big, "2020:01:02 10:00:00", "2019:07:04 18:30:12");
    EXPECT_EQ(platform::ExifDateFromTiff(both.data(), both.size()), (platform::PhotoDate{2019, 7, 4})) << big;
    auto onlyDir = ExifTiff(big, "2020:01:02 10:00:00", nullptr);
    EXPECT_EQ(platform::ExifDateFromTiff(onlyDir.data(), onlyDir.size()), (platform::PhotoDate{2020, 1, 2})) << big;
    // Cameras without a clock write blanks or zeros.
    auto blank = ExifTiff(big, "0000:00:00 00:00:00", "    :  :     :  :  ");
    EXPECT_FALSE(platform::ExifDateFromTiff(blank.data(), blank.size())) << big;
    // Cut short anywhere: no date, and no read beyond the data.
    for (std::size_t n = 0; n < both.size(); ++n) {
      std::vector<std::uint8_t> part(both.begin(), both.begin() + long(n));
      const auto d = platform::ExifDateFromTiff(part.data(), part.size());
      if (d) {
        EXPECT_TRUE(*d == (platform::PhotoDate{2019, 7, 4}) || *d == (platform::PhotoDate{2020, 1, 2})) << n;
      }
    }
  }
}

class CaptionFieldsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fixtures::HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is needed to make fixtures";
    std::filesystem::create_directories(dir_.path() / "Summer 2019");
    fixtures::WritePpm(fixtures::TestCard(16, 16), dir_.path() / "card.ppm");
  }
  fixtures::TempDir dir_;
};

TEST_F(CaptionFieldsTest, DateFromExifElseFromTheFileInTheSystemsShortFormat) {
  const std::string plain = (dir_.path() / "Summer 2019" / "beach.jpg").string();
  fixtures::Convert(dir_ / "card.ppm", "", plain);
  // The same picture with an EXIF block right after its start marker.
  auto jpeg = fixtures::ReadAll(plain);
  const auto tiff = ExifTiff(false, "2020:01:02 10:00:00", "2019:07:04 18:30:12");
  std::vector<std::uint8_t> app1 = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), tiff.begin(), tiff.end());
  app1[2] = std::uint8_t((app1.size() - 2) >> 8);
  app1[3] = std::uint8_t(app1.size() - 2);
  jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
  const std::string dated = (dir_.path() / "Summer 2019" / "IMG_0042.jpg").string();
  fixtures::WriteAll(dated, jpeg);
  // A picture without EXIF data: its modification time counts.
  const std::string png = (dir_.path() / "Summer 2019" / "scan.png").string();
  fixtures::Convert(dir_ / "card.ppm", "", png);
  std::filesystem::last_write_time(png, std::filesystem::file_time_type::clock::now());

  setenv("LC_ALL", "C", 1);  // "%x" of the C locale: month/day/year
  const auto f = show::CaptionFieldsOf(dated, "Beach");
  EXPECT_EQ(f.caption, "Beach");
  EXPECT_EQ(f.name, "IMG_0042");
  EXPECT_EQ(f.folder, "Summer 2019");
#ifndef _WIN32
  EXPECT_EQ(f.date, "07/04/19");
#endif
  EXPECT_EQ(f.date, platform::ShortDateText(2019, 7, 4));
  EXPECT_EQ(ExpandCaptionFormat("%date% %folder%", f), f.date + " Summer 2019");

  // No EXIF: the day the file was last written, which is today.
  const std::time_t now = std::time(nullptr);
  const std::tm local = util::LocalTime(now);
  const auto g = show::CaptionFieldsOf(png, "scan");
  EXPECT_EQ(g.date, platform::ShortDateText(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
  EXPECT_FALSE(g.date.empty());
  unsetenv("LC_ALL");
}

}  // namespace
