// Photo-frame presentation, measured against references in the same run
// (processor time of this process, median of several rounds):
//
// - Pan and zoom: one frame (a sub-pixel framing at 110 % resampled over the
//   whole screen) against one full-frame copy, at 1920 x 1080 and
//   3840 x 2160. Aim: at most 3 copies; at 3840 x 2160 at least 30 frames a
//   second on one core.
// - Blurred fill: composing a 24-megapixel portrait photo for a 1920 x 1080
//   screen with and without the fill, as the picture worker does it (the
//   decoder hands over the decoded pixels, so the ratio is the composition's
//   own). Aim: at most 1.25. And the main thread's part when the placement
//   is left to it (random placement): placing the picture on the fill made
//   ahead. Aim: below 16 ms.
//
//   bench_photos [--rounds N]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BenchClock.h"
#include "gfx/Blit.h"
#include "platform/PictureDecoder.h"
#include "transitions/PanZoom.h"
#include "transitions/PictureComposer.h"
#include "util/Random.h"

namespace {

gfx::Bitmap Photo(int w, int h) {
  gfx::Bitmap b(w, h);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* p = b.Row(y);
    for (int x = 0; x < w; ++x, p += 3) {
      p[0] = std::uint8_t((x * 7 + y) >> 4);
      p[1] = std::uint8_t((y * 5) >> 4);
      p[2] = std::uint8_t((x ^ y) & 255);
    }
  }
  return b;
}

// Hands over a copy of one decoded picture, as a decoder would.
class MemoryDecoder : public platform::PictureDecoder {
 public:
  explicit MemoryDecoder(const gfx::Bitmap& b) : bitmap_(b) {}
  platform::DecodedPicture Decode(const std::string&, platform::PictureFormat,
                                  const platform::PictureDecodeOptions&) override {
    platform::DecodedPicture d;
    d.bitmap = bitmap_;
    d.fullSize = {bitmap_.Width(), bitmap_.Height()};
    return d;
  }

 private:
  const gfx::Bitmap& bitmap_;
};

class Control : public transitions::TPictureComposer {
 public:
  gfx::Bitmap picture;

 protected:
  gfx::Bitmap& ComposerPicture() override { return picture; }
  gfx::Color ComposerColor() const override { return 0; }
  int ShowWidth() const override { return 1920; }
  int ShowHeight() const override { return 1080; }
};

void PanZoomFrames(int w, int h, int rounds) {
  const gfx::Bitmap view = Photo(w, h);
  gfx::Bitmap out(w, h), copy(w, h);
  constexpr std::int64_t kOne = 65536;
  const transitions::TFraming f{w * kOne / 37, h * kOne / 29, w * kOne * 10 / 11, h * kOne * 10 / 11};
  std::vector<double> frame, copies;
  for (int r = 0; r < rounds; ++r) {
    frame.push_back(bench::ProcessorMs([&] { transitions::RenderFraming(view, f, out); }));
    copies.push_back(bench::ProcessorMs([&] { gfx::CopyRect(copy, 0, 0, view, view.Bounds()); }));
  }
  const double fm = bench::Median(frame), cm = bench::Median(copies);
  std::printf("pan and zoom %d x %d: frame %.2f ms, full-frame copy %.2f ms, ratio %.2f (aim <= 3), %.0f frames/s\n", w,
              h, fm, cm, fm / cm, 1000.0 / fm);
}

// The photo moved over its still layers: a landscape photo made for a 30 %
// zoom drawn at 115 % (smaller than its pixels), and a portrait photo on its
// blurred fill drawn at 120 % (bars beside it, its top and bottom beyond the
// area).
void PhotoFrames(int w, int h, int rounds) {
  constexpr std::int64_t kOne = 65536;
  struct Case {
    const char* what;
    int pw, ph;  // the photo layer
    transitions::TFraming at;
    bool still;
  };
  const Case cases[] = {
      {"landscape", w * 13 / 10, h * 13 / 10,
       {-w * kOne / 20, -h * kOne / 17, w * kOne * 115 / 100, h * kOne * 115 / 100}, false},
      {"portrait on its fill", h * 2 / 3 * 13 / 10, h * 13 / 10,
       {(w - h * 2 / 3 * 6 / 5) * kOne / 2, -h * kOne / 13, h * 2 / 3 * kOne * 6 / 5, h * kOne * 6 / 5}, true},
  };
  for (const Case& c : cases) {
    transitions::TMotionLayers m;
    m.ShowWidth = w;
    m.ShowHeight = h;
    m.Photo = Photo(c.pw, c.ph);
    const gfx::Bitmap still = c.still ? Photo(w, h) : gfx::Bitmap();
    const gfx::Bitmap view = Photo(w, h);
    gfx::Bitmap out(w, h), copy(w, h);
    std::vector<double> frame, copies;
    for (int r = 0; r < rounds; ++r) {
      frame.push_back(bench::ProcessorMs([&] { transitions::RenderMotionFrame(m, still, c.at, out); }));
      copies.push_back(bench::ProcessorMs([&] { gfx::CopyRect(copy, 0, 0, view, view.Bounds()); }));
    }
    const double fm = bench::Median(frame), cm = bench::Median(copies);
    std::printf("pan and zoom photo, %s, %d x %d: frame %.2f ms, full-frame copy %.2f ms, ratio %.2f (aim <= 3), "
                "%.0f frames/s\n",
                c.what, w, h, fm, cm, fm / cm, 1000.0 / fm);
  }
}

void BlurFill(int rounds) {
  const gfx::Bitmap photo = Photo(4000, 6000);
  MemoryDecoder decoder(photo);
  Control c;
  transitions::TCompositionSettings plain = c.CompositionSettings("");
  transitions::TCompositionSettings blurred = plain;
  blurred.BlurFill = true;
  std::vector<double> without, with, main;
  for (int r = 0; r < rounds; ++r) {
    without.push_back(bench::ProcessorMs([&] { transitions::ComposeAhead("photo.bmp", plain, decoder, nullptr); }));
    with.push_back(bench::ProcessorMs([&] { transitions::ComposeAhead("photo.bmp", blurred, decoder, nullptr); }));
    // Random placement: the worker stops after sizing and makes the fill; the
    // control places the picture on it.
    Control control;
    control.BlurFill = true;
    control.RandomPlacement = true;
    transitions::TCompositionSettings random = control.CompositionSettings("");
    auto ready = transitions::ComposeAhead("photo.bmp", random, decoder, nullptr);
    transitions::TPictureComposer::TakeComposed = [&](const std::string&, const transitions::TCompositionSettings&) {
      return std::optional<transitions::TComposedPicture>(std::move(ready));
    };
    main.push_back(bench::ProcessorMs([&] { control.LoadPicture("photo.bmp"); }));
    transitions::TPictureComposer::TakeComposed = nullptr;
  }
  const double a = bench::Median(without), b = bench::Median(with);
  std::printf("blurred fill, 4000 x 6000 photo on 1920 x 1080: composing %.1f ms without, %.1f ms with, ratio %.2f "
              "(aim <= 1.25); main thread's part %.2f ms (aim < 16)\n",
              a, b, b / a, bench::Median(main));
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 7;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
  PanZoomFrames(1920, 1080, rounds);
  PanZoomFrames(3840, 2160, rounds);
  PhotoFrames(1920, 1080, rounds);
  PhotoFrames(3840, 2160, rounds);
  BlurFill(rounds);
  return 0;
}
