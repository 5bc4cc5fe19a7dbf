// saverkit gallery: shows saver authors what the style numbers of
// "useeffects" look like.
//
//   saverkit gallery -o SHEET.png
//       one contact sheet: style 0 and every style 1..172 at progress 25, 50
//       and 75, each labelled with its number and name;
//   saverkit gallery --style N -o FRAMES.png
//       the same three frames of one style;
//   saverkit gallery --style N --animate -o STYLE.gif [--step S] [--size WxH]
//       the whole run of one style, progress 0 to 100, as an animated GIF.
//
// Frames come from the real display control (TDovrascreen) driven by hand,
// from a built-in old picture (warm stripes and rings) to a built-in new one
// (a cool checker board with a grid and a disc), so that every edge shows.
// The new picture has a fixed seed: random styles draw the same frames on
// every run.
#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Command.h"
#include "PngFile.h"
#include "gfx/Bitmap.h"
#include "gfx/Blit.h"
#include "gfx/Geometry.h"
#include "platform/Service.h"
#include "platform/TextRenderer.h"
#include "transitions/Dovrascreen.h"
#include "transitions/ShowEffects.h"

namespace saverkit {
namespace {

using gfx::Bitmap;

constexpr std::uint32_t kSampleSeed = 0x5A17E5u;

// ---------------------------------------------------------------------------
// The two sample pictures.

// Old picture: warm diagonal gradient, dark vertical stripes and rings about
// the centre.
Bitmap OldSample(int w, int h) {
  Bitmap b(w, h);
  const double cx = w / 2.0, cy = h / 2.0;
  const double ringPitch = std::max(6.0, std::min(w, h) / 8.0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int t = (x + y) * 255 / std::max(1, w + h - 2);
      int r = 230, g = 60 + t * 3 / 4, bl = 30;
      const bool stripe = (x / std::max(2, w / 16)) % 2 == 1;
      if (stripe) {
        r = r * 3 / 4;
        g = g * 3 / 4;
      }
      const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      if (std::fmod(d, ringPitch) < 1.5) r = g = bl = 60;
      b.SetPixel(x, y, gfx::RGB(r, g, bl));
    }
  return b;
}

// New picture: blue-to-cyan checker board with a white grid and a green
// disc in the middle.
Bitmap NewSample(int w, int h) {
  Bitmap b(w, h);
  const int cell = std::max(4, std::min(w, h) / 6);
  const double cx = w / 2.0, cy = h / 2.0, radius = std::min(w, h) / 5.0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int t = y * 255 / std::max(1, h - 1);
      const bool dark = ((x / cell) + (y / cell)) % 2 == 0;
      int r = 20, g = dark ? 40 + t / 3 : 120 + t / 2, bl = dark ? 140 : 230;
      if (x % cell == 0 || y % cell == 0) r = g = bl = 250;
      if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) < radius) {
        r = 40;
        g = 200;
        bl = 70;
      }
      b.SetPixel(x, y, gfx::RGB(r, g, bl));
    }
  b.SetSeed(kSampleSeed);
  return b;
}

// ---------------------------------------------------------------------------
// Frames from the display control, driven by hand (Manual): the old sample is
// put on display first, then each frame is one SetProgress of a transition to
// the new sample.

class QuietHost : public transitions::TDovrascreenHost {
 public:
  void InvalidateRect(const gfx::Rect&) override {}
  void UpdateNow() override {}
};

class FrameSource {
 public:
  FrameSource(int w, int h) : w_(w), h_(h), old_(OldSample(w, h)), new_(NewSample(w, h)) {}

  const Bitmap& OldPicture() const { return old_; }
  const Bitmap& NewPicture() const { return new_; }

  // Starts a transition in `style` from the old sample to the new one; the
  // frames are then drawn by Frame().
  void Begin(int style) {
    control_ = std::make_unique<transitions::TDovrascreen>(&host_);
    auto& c = *control_;
    c.SetAutoSize(false);
    c.SetBounds(0, 0, w_, h_);
    c.SetColor(0);
    c.SetStep(1);
    c.SetThreaded(false);
    c.NewBitmapSeed = kSampleSeed;
    c.SetManual(true);
    // Put the old sample on display: style 0 shows it whole.
    c.SetPicture(&old_);
    c.SetStyle(0);
    c.StartTransition();
    c.SetProgress(100);
    c.StopTransition();
    // The next transition starts from what was painted last.
    c.HandlePaint();
    // The transition to show, paused at its start.
    c.SetPicture(&new_);
    c.SetStyle(style);
    c.StartTransition();
  }

  Bitmap Frame(int progress) {
    control_->SetProgress(progress);
    const Bitmap& s = control_->Screen();
    if (s.Width() != w_ || s.Height() != h_)
      throw std::runtime_error("the display control drew a frame of unexpected size");
    return s;
  }

  void End() {
    if (!control_) return;
    control_->RenderSuspended = true;
    control_->StopTransition();
    control_.reset();
  }

  ~FrameSource() { End(); }

 private:
  int w_, h_;
  Bitmap old_, new_;
  QuietHost host_;
  std::unique_ptr<transitions::TDovrascreen> control_;
};

// ---------------------------------------------------------------------------
// Labels.

platform::TextFont LabelFont(gfx::Color color = gfx::RGB(235, 235, 235)) {
  platform::TextFont f;
  f.name = "DejaVu Sans";
  f.size = 7;
  f.color = color;
  return f;
}

// Draws `text` at (x, y), shortened with "..." to fit `width`.
void Label(Bitmap& sheet, int x, int y, int width, const std::string& text,
           const platform::TextFont& font) {
  auto& tr = platform::Service<platform::TextRenderer>::Get();
  std::string shown = text;
  while (shown.size() > 4 && tr.Measure(font, shown).width > width)
    shown = shown.substr(0, shown.size() - 4) + "...";
  const gfx::Rect clip{x, y, x + width, sheet.Height()};
  tr.Draw(sheet, x, y, font, shown, 0, &clip);
}

std::string StyleTitle(int style) {
  if (style == 0) return "0  No transition";
  std::string title = std::to_string(style) + "  " + transitions::EffectTable[style].Name;
  if (const std::string drawing = transitions::EffectDrawing(style); !drawing.empty())
    title += "  (draws: " + drawing + ")";
  return title;
}

// ---------------------------------------------------------------------------
// Contact sheet.

struct SheetLayout {
  int frameW = 128, frameH = 96;
  int gap = 4;           // between the frames of one style
  int margin = 10;       // around each style block
  int labelH = 14;       // title line above the frames
  int columns = 5;       // style blocks per row
  int headerH = 24;
};

Bitmap ContactSheet(const std::vector<int>& styles, const std::vector<int>& progresses,
                    const SheetLayout& L) {
  const int blockW = int(progresses.size()) * L.frameW + (int(progresses.size()) - 1) * L.gap;
  const int blockH = L.labelH + L.frameH;
  const int columns = std::min<int>(L.columns, int(styles.size()));
  const int rows = (int(styles.size()) + columns - 1) / columns;
  const int sheetW = columns * (blockW + 2 * L.margin);
  const int sheetH = L.headerH + rows * (blockH + 2 * L.margin);
  Bitmap sheet(sheetW, sheetH, gfx::RGB(40, 40, 44));

  std::string header = "Transition styles at progress";
  for (std::size_t i = 0; i < progresses.size(); ++i)
    header += (i ? ", " : " ") + std::to_string(progresses[i]);
  header += " (old picture: warm stripes and rings; new picture: cool checker board)";
  Label(sheet, L.margin, 6, sheetW - 2 * L.margin, header, LabelFont(gfx::RGB(255, 220, 120)));

  FrameSource source(L.frameW, L.frameH);
  for (std::size_t n = 0; n < styles.size(); ++n) {
    const int bx = int(n % columns) * (blockW + 2 * L.margin) + L.margin;
    const int by = L.headerH + int(n / columns) * (blockH + 2 * L.margin) + L.margin;
    Label(sheet, bx, by, blockW, StyleTitle(styles[n]), LabelFont());
    source.Begin(styles[n]);
    for (std::size_t i = 0; i < progresses.size(); ++i) {
      const Bitmap frame = source.Frame(progresses[i]);
      gfx::CopyRect(sheet, bx + int(i) * (L.frameW + L.gap), by + L.labelH, frame,
                    frame.Bounds());
    }
    source.End();
  }
  return sheet;
}

// ---------------------------------------------------------------------------
// Animated GIF: every frame quantised to a fixed 6 x 7 x 6 colour cube (252
// colours; green, to which the eye is most sensitive, gets the extra level).

constexpr int kRedLevels = 6, kGreenLevels = 7, kBlueLevels = 6;

int Level(int value, int levels) { return (value * (levels - 1) + 127) / 255; }
int LevelValue(int level, int levels) { return (level * 255 + (levels - 1) / 2) / (levels - 1); }

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    EGifCloseFile(gif, &error);
  }
};

void Check(int result, GifFileType* gif, const char* what) {
  if (result != GIF_OK)
    throw std::runtime_error(std::string("GIF: ") + what + ": " + GifErrorString(gif->Error));
}

void WriteAnimatedGif(const std::string& path, const std::vector<Bitmap>& frames,
                      const std::vector<int>& delaysCs) {
  if (frames.empty()) throw std::runtime_error("no frames to write");
  const int w = frames[0].Width(), h = frames[0].Height();

  // Opened here so that the file gets the usual permissions (the library
  // would create it readable by its owner only); the library closes it.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) throw std::runtime_error("cannot write " + path);
  int error = 0;
  GifFileType* raw = EGifOpenFileHandle(fd, &error);
  if (!raw) {
    ::close(fd);
    throw std::runtime_error("cannot write " + path + ": " + GifErrorString(error));
  }
  std::unique_ptr<GifFileType, GifCloser> gif(raw);
  EGifSetGifVersion(raw, true);

  std::vector<GifColorType> colors(256, GifColorType{0, 0, 0});
  for (int r = 0; r < kRedLevels; ++r)
    for (int g = 0; g < kGreenLevels; ++g)
      for (int b = 0; b < kBlueLevels; ++b) {
        GifColorType& c = colors[(r * kGreenLevels + g) * kBlueLevels + b];
        c.Red = GifByteType(LevelValue(r, kRedLevels));
        c.Green = GifByteType(LevelValue(g, kGreenLevels));
        c.Blue = GifByteType(LevelValue(b, kBlueLevels));
      }
  std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> map(
      GifMakeMapObject(256, colors.data()), GifFreeMapObject);
  if (!map) throw std::runtime_error("GIF: out of memory");
  Check(EGifPutScreenDesc(raw, w, h, 8, 0, map.get()), raw, "screen");

  // Loop for ever.
  static const GifByteType netscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  static const GifByteType loop[] = {1, 0, 0};
  Check(EGifPutExtensionLeader(raw, APPLICATION_EXT_FUNC_CODE), raw, "loop");
  Check(EGifPutExtensionBlock(raw, sizeof netscape, netscape), raw, "loop");
  Check(EGifPutExtensionBlock(raw, sizeof loop, loop), raw, "loop");
  Check(EGifPutExtensionTrailer(raw), raw, "loop");

  std::vector<GifPixelType> line(w);
  for (std::size_t f = 0; f < frames.size(); ++f) {
    const Bitmap& frame = frames[f];
    if (frame.Width() != w || frame.Height() != h) throw std::runtime_error("frame sizes differ");
    const int delay = delaysCs[f];
    const GifByteType control[] = {GifByteType(1 << 2),  // keep the frame, no transparency
                                   GifByteType(delay & 0xFF), GifByteType(delay >> 8), 0};
    Check(EGifPutExtension(raw, GRAPHICS_EXT_FUNC_CODE, sizeof control, control), raw, "delay");
    Check(EGifPutImageDesc(raw, 0, 0, w, h, false, nullptr), raw, "image");
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* p = frame.Row(y);
      for (int x = 0; x < w; ++x, p += 3)
        line[x] = GifPixelType((Level(p[2], kRedLevels) * kGreenLevels + Level(p[1], kGreenLevels)) *
                                   kBlueLevels +
                               Level(p[0], kBlueLevels));
      Check(EGifPutLine(raw, line.data(), w), raw, "pixels");
    }
  }
  raw = gif.release();
  if (EGifCloseFile(raw, &error) != GIF_OK)
    throw std::runtime_error("GIF: closing " + path + ": " + GifErrorString(error));
}

// ---------------------------------------------------------------------------
// Command line.

int UsageError(const std::string& message) {
  std::fprintf(stderr,
               "saverkit gallery: %s\n"
               "usage: saverkit gallery -o SHEET.png\n"
               "       saverkit gallery --style N [--animate] [--step S] [--size WxH] -o FILE\n",
               message.c_str());
  return 2;
}

int ParseInt(const std::string& text, const char* what) {
  std::size_t used = 0;
  int value = 0;
  try {
    value = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || text.empty())
    throw std::invalid_argument(std::string("bad ") + what + ": '" + text + "'");
  return value;
}

int Gallery(const Args& args) {
  std::string out;
  int style = -1, step = 4, width = 320, height = 240;
  bool animate = false, sizeGiven = false;
  try {
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      auto value = [&]() -> const std::string& {
        if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
        return args[++i];
      };
      if (a == "-o" || a == "--output") {
        out = value();
      } else if (a == "--style") {
        style = ParseInt(value(), "style");
      } else if (a == "--animate") {
        animate = true;
      } else if (a == "--step") {
        step = ParseInt(value(), "step");
      } else if (a == "--size") {
        const std::string& s = value();
        const auto x = s.find('x');
        if (x == std::string::npos) throw std::invalid_argument("bad size '" + s + "', want WxH");
        width = ParseInt(s.substr(0, x), "width");
        height = ParseInt(s.substr(x + 1), "height");
        sizeGiven = true;
      } else {
        throw std::invalid_argument("unknown argument '" + a + "'");
      }
    }
  } catch (const std::invalid_argument& e) {
    return UsageError(e.what());
  }
  if (out.empty()) return UsageError("no output file (-o)");
  if (style != -1 && (style < 0 || style > transitions::EffectCount))
    return UsageError("style must be 0 to 172");
  if (animate && style == -1) return UsageError("--animate needs --style N");
  if (step < 1 || step > 100) return UsageError("step must be 1 to 100");
  if (width < 8 || height < 8 || width > 4096 || height > 4096)
    return UsageError("size must be 8x8 to 4096x4096");

  if (animate) {
    FrameSource source(width, height);
    std::vector<Bitmap> frames;
    std::vector<int> delays;
    // Hold the old picture (progress 0) a moment, run the transition, hold
    // the result.
    frames.push_back(source.OldPicture());
    delays.push_back(80);
    source.Begin(style);
    for (int p = step; p <= 100; p += step) {
      frames.push_back(source.Frame(p));
      delays.push_back(4);
    }
    if (100 % step != 0) {
      frames.push_back(source.Frame(100));
      delays.push_back(4);
    }
    source.End();
    delays.back() = 120;
    WriteAnimatedGif(out, frames, delays);
    std::printf("%s: style %s, %zu frames, %dx%d\n", out.c_str(), StyleTitle(style).c_str(),
                frames.size(), width, height);
    return 0;
  }

  SheetLayout layout;
  if (sizeGiven) {
    layout.frameW = width;
    layout.frameH = height;
  }
  std::vector<int> styles;
  if (style >= 0) {
    styles.push_back(style);
  } else {
    for (int s = 0; s <= transitions::EffectCount; ++s) styles.push_back(s);
  }
  const Bitmap sheet = ContactSheet(styles, {25, 50, 75}, layout);
  WritePng(sheet, out);
  const std::string what = style >= 0 ? "style " + StyleTitle(style)
                                      : std::to_string(transitions::EffectCount) + " styles and the plain cut";
  std::printf("%s: %s at progress 25, 50, 75, %dx%d\n", out.c_str(), what.c_str(), sheet.Width(), sheet.Height());
  return 0;
}

const SaverkitCommand kGallery(
    "gallery", "gallery -o SHEET.png | gallery --style N [--animate] [--step S] [--size WxH] -o FILE",
    Gallery,
    "Shows what the style numbers of useeffects look like, from a built-in old picture\n"
    "to a built-in new one.\n"
    "  -o FILE        the file to write: without --style one contact sheet of style 0\n"
    "                 and every style 1 to 172 at progress 25, 50 and 75, labelled\n"
    "  --style N      only style N (0 to 172): its three frames in one PNG\n"
    "  --animate      with --style: the whole run, progress 0 to 100, as an animated GIF\n"
    "  --step S       the progress step of an animated run (default 4)\n"
    "  --size WxH     the size of one frame (default 320x240)");

}  // namespace
}  // namespace saverkit
