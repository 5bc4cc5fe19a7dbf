// Every style's frames, pinned down by their hashes: each of the 172 styles
// is run through the display control at fixed progress values with fixed
// seeds, and the frames' pixels are hashed. Speeding up a style must leave
// each frame byte for byte as it was; a changed hash names the style.
//
// After a deliberate change of what a style draws, print the new table with
//   IMAGESAVER_PRINT_FRAME_HASHES=1 transitions_tests --gtest_filter='FrameHashes*'
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gfx/Bitmap.h"
#include "platform/headless/HeadlessPlatform.h"
#include "transitions/Dovrascreen.h"
#include "util/Random.h"

namespace {

using gfx::Bitmap;

// Pixels that differ from their neighbours in every channel, so that a
// pixel taken from the wrong place changes the hash.
Bitmap Busy(int w, int h, std::uint32_t salt) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* p = b.Row(y);
    for (int x = 0; x < w; ++x, p += 3) {
      std::uint32_t v = std::uint32_t(x) * 0x9E3779B1u ^ std::uint32_t(y) * 0x85EBCA77u ^ salt;
      v ^= v >> 15;
      v *= 0x2C1B3C6Du;
      v ^= v >> 12;
      p[0] = std::uint8_t(v);
      p[1] = std::uint8_t(v >> 8);
      p[2] = std::uint8_t(v >> 16);
    }
  }
  return b;
}

// FNV-1a over the pixel bytes of every row (padding left out).
std::uint64_t HashPixels(const Bitmap& b, std::uint64_t h) {
  for (int y = 0; y < b.Height(); ++y) {
    const std::uint8_t* p = b.Row(y);
    for (int k = 0; k < b.Width() * 3; ++k) {
      h ^= p[k];
      h *= 0x100000001B3ull;
    }
  }
  return h;
}

struct NoHost : transitions::TDovrascreenHost {
  void InvalidateRect(const gfx::Rect&) override {}
  void UpdateNow() override {}
};

// The hash of all frames of `style` at the given progress values on a
// w x h screen, the shared generator seeded the same way every time.
std::uint64_t StyleHash(int style, int w, int h, std::initializer_list<int> progress) {
  NoHost host;
  transitions::TDovrascreen control(&host);
  control.SetColor(0);
  control.SetAutoSize(false);
  control.SetBounds(0, 0, w, h);
  control.SetThreaded(false);
  const Bitmap oldPicture = Busy(w, h, 0x1234u);
  control.SetStyle(0);
  control.SetPicture(&oldPicture);
  control.StartTransition();
  Bitmap newPicture = Busy(w, h, 0xBEEFu);
  control.NewBitmapSeed = 4321u + std::uint32_t(style);
  control.SetStyle(style);
  control.SetStep(4);
  control.SetManual(true);
  util::SharedRandom::Seed(0xC0FFEEu + std::uint32_t(style));
  control.SetPicture(&newPicture);
  control.StartTransition();
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (int p : progress) {
    control.SetProgress(p);
    hash = HashPixels(control.Screen(), hash);
  }
  control.StopTransition();
  return hash;
}

struct Size {
  int w, h;
  std::uint64_t expected[173];  // index = style; 0 unused
};

// An odd width (rows with padding, runs that end off the vector width) and
// a frame big enough for the styles' fixed cell sizes and bands.
const Size kExpectedHashes[] = {
#include "FrameHashes.inc"
};

constexpr std::initializer_list<int> kProgress = {1, 9, 26, 50, 63, 81, 99};

TEST(FrameHashes, EveryStyleDrawsTheFramesItAlwaysDrew) {
  platform::headless::Install();
  const bool print = std::getenv("IMAGESAVER_PRINT_FRAME_HASHES") != nullptr;
  for (std::size_t s = 0; s < std::size(kExpectedHashes); ++s) {
    const auto& size = kExpectedHashes[s];
    if (print) std::printf("  {%d, %d, {0", size.w, size.h);
    for (int style = 1; style <= 172; ++style) {
      const std::uint64_t got = StyleHash(style, size.w, size.h, kProgress);
      if (print) {
        std::printf(",%s0x%016llxull", style % 3 == 1 ? "\n      " : " ", (unsigned long long)got);
        continue;
      }
      EXPECT_EQ(got, size.expected[style])
          << "style " << style << " at " << size.w << " x " << size.h << " draws other frames";
    }
    if (print) std::printf("}},\n");
  }
}

}  // namespace
