// Small picture files made on the spot for decoder and composition tests:
// a four-colour test card written as PPM by the test itself and converted
// to other formats with ImageMagick's `convert`.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "gfx/Bitmap.h"

namespace fixtures {

namespace fs = std::filesystem;

// Quadrant colours of the test card: top-left, top-right, bottom-left,
// bottom-right.
inline constexpr gfx::Color kCard[4] = {gfx::RGB(220, 30, 30), gfx::RGB(30, 200, 40),
                                        gfx::RGB(40, 50, 210), gfx::RGB(230, 220, 40)};

inline gfx::Bitmap TestCard(int w, int h) {
  gfx::Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, kCard[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)]);
  return b;
}

inline void WritePpm(const gfx::Bitmap& b, const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << b.Width() << " " << b.Height() << "\n255\n";
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const gfx::Color c = b.Pixel(x, y);
      const char px[3] = {char(gfx::RedOf(c)), char(gfx::GreenOf(c)), char(gfx::BlueOf(c))};
      out.write(px, 3);
    }
}

inline bool HaveConvert() { return std::system("convert -version >/dev/null 2>&1") == 0; }

// A fresh folder for one test, removed with the object.
class TempDir {
 public:
  TempDir() {
    static int counter = 0;
    path_ = fs::temp_directory_path() /
            ("imagesaver-pic-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// Runs `convert <input> <args> <output>`; fails the test when it fails.
inline void Convert(const std::string& input, const std::string& args, const std::string& output) {
  const std::string cmd = "convert '" + input + "' " + args + " '" + output + "' 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

inline std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteAll(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline int ColorDistance(gfx::Color a, gfx::Color b) {
  return std::abs(gfx::RedOf(a) - gfx::RedOf(b)) + std::abs(gfx::GreenOf(a) - gfx::GreenOf(b)) +
         std::abs(gfx::BlueOf(a) - gfx::BlueOf(b));
}

// Checks that `b` (w x h) shows the test card upright: the centre of each
// quadrant has its colour within `tolerance` (sum over channels).
inline void ExpectTestCard(const gfx::Bitmap& b, int w, int h, int tolerance, const std::string& what) {
  ASSERT_EQ(b.Width(), w) << what;
  ASSERT_EQ(b.Height(), h) << what;
  const int xs[2] = {w / 4, w * 3 / 4}, ys[2] = {h / 4, h * 3 / 4};
  for (int q = 0; q < 4; ++q) {
    const gfx::Color c = b.Pixel(xs[q % 2], ys[q / 2]);
    EXPECT_LE(ColorDistance(c, kCard[q]), tolerance)
        << what << ": quadrant " << q << " is " << std::hex << c << " instead of " << kCard[q];
  }
}

}  // namespace fixtures
