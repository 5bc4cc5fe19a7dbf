/*
 * Builds the surroundings of a show test and steps its virtual clock. SetUp resets the
 * process-wide state a show uses and makes a temporary folder; UsePictures and DataFile then fill
 * in what the show reads, so they belong after SetUp. TearDown cancels the prefetch and frees the
 * cover windows before that folder is deleted.
 */
#include "ShowTestSupport.h"

#include <cstdio>
#include <fstream>
#include <random>

#include "package/Package.h"
#include "package/WorkingFolders.h"
#include "platform/headless/HeadlessPlatform.h"
#include "settings/SaverSettings.h"
#include "show/FullscreenFormP.h"
#include "show/MultiScreenFormP.h"
#include "show/PicturePrefetch.h"
#include "show/RunDovrascreen.h"

namespace showtest {

void WriteBmp(const std::string& path, int width, int height, gfx::Color color) {
  // BMP rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes and takes 16.
  const int stride = (width * 3 + 3) & ~3;
  const std::uint32_t imageSize = std::uint32_t(stride * height);
  std::vector<std::uint8_t> b(54 + imageSize, 0);
  auto put32 = [&](int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[std::size_t(at + i)] = std::uint8_t(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, std::uint32_t(b.size()));
  // The pixels start after the 14-byte file header and the 40-byte info header.
  put32(10, 54);
  put32(14, 40);
  put32(18, std::uint32_t(width));
  put32(22, std::uint32_t(height));
  b[26] = 1;
  b[28] = 24;
  put32(34, imageSize);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &b[std::size_t(54 + y * stride + x * 3)];
      p[0] = std::uint8_t(gfx::BlueOf(color));
      p[1] = std::uint8_t(gfx::GreenOf(color));
      p[2] = std::uint8_t(gfx::RedOf(color));
    }
  }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

void ShowFixture::SetUp() {
  show::PicturePrefetch::Instance().Cancel();
  platform::headless::Install();
  Win().SetMonitors({{{0, 0, 160, 120}, true}});
  settings::SaverSettings = settings::TSaverSetting{};
  package::IsPackaged = false;
  package::SaverDataFile().SetText("");
  show::Exiting = false;
  show::MoveAllowance = 20;
  std::random_device rd;
  dir_ = std::filesystem::temp_directory_path() / ("show_test_" + std::to_string(rd()));
  std::filesystem::create_directories(dir_);
  settings::SaverSettings.TempImagePath = (dir_ / "tempimagefile").string();
}

void ShowFixture::TearDown() {
  show::PicturePrefetch::Instance().Cancel();
  show::FreeCoverWindows();
  // With an error code passed, a folder that cannot be deleted does not throw out of TearDown.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void ShowFixture::UsePictures(const std::vector<std::string>& names) {
  auto& list = settings::SaverSettings.PictureList;
  list.clear();
  int i = 0;
  for (const std::string& name : names) {
    ++i;
    // The second picture, for example, gets RGB(40, 215, 14). Up to twelve pictures, 20 * i stays
    // within 0 to 255.
    WriteBmp(PicturePath(name), 8, 6, gfx::RGB(20 * i, 255 - 20 * i, 7 * i));
    list.push_back(Entry(name));
  }
}

void ShowFixture::DataFile(const std::string& text) { package::SaverDataFile().SetText(text); }

bool ShowFixture::RunUntil(const std::function<bool()>& done, std::uint32_t limitMs) {
  // The condition is tested before each step, so one that already holds costs no virtual time.
  for (std::uint32_t t = 0; t <= limitMs; t += 10) {
    if (done()) return true;
    Loop().AdvanceTime(10);
  }
  return done();
}

}  // namespace showtest
