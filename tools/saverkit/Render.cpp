// saverkit render: the frame a show draws while a transition runs. Drives the
// engine's own display control (paced on the calling thread) so that the
// result is exactly the control's Screen at that progress.
//
//   saverkit render --style N --from OLD --to NEW --progress P [--step S]
//       [--reverse] [--seed K] [--picture-seed K] [--size WxH] -o FRAME.png
//   saverkit render --style N --from OLD --to NEW [...] --frames DIR
//
// OLD is what is on display, NEW the picture the transition brings in; each
// is a picture file or a solid colour "color:RRGGBB" (which needs --size).
// The show area is --size, or else the size of NEW; OLD is centred on it as
// in a show. --step sets the progress step (default 4), --seed seeds the
// shared random generator before the frame, --picture-seed fixes the new
// picture's identity (the seed of the random styles and the turn of the
// rotating ones). --frames writes every frame of a whole run into DIR as
// frame-NNN-pPPP.png (NNN counts frames, PPP is their progress).
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "Command.h"
#include "PngFile.h"
#include "transitions/Dovrascreen.h"
#include "transitions/PictureComposer.h"
#include "transitions/ShowEffects.h"
#include "util/Files.h"
#include "util/Random.h"

namespace saverkit {
namespace {

constexpr int kMaxSide = 16384;

// The window the control paints on: repaints it at once when asked.
struct RenderHost : transitions::TDovrascreenHost {
  transitions::TCustomDovrascreen* control = nullptr;
  void InvalidateRect(const gfx::Rect&) override {}
  void UpdateNow() override {
    if (control) control->HandlePaint();
  }
};

long long ToNumber(const std::string& option, const std::string& value, long long lo, long long hi) {
  std::size_t used = 0;
  long long v = 0;
  try {
    v = std::stoll(value, &used, 10);
  } catch (const std::exception&) {
    used = 0;
  }
  if (value.empty() || used != value.size() || v < lo || v > hi)
    throw std::runtime_error(option + ": expected a whole number from " + std::to_string(lo) + " to " +
                             std::to_string(hi) + ", got '" + value + "'");
  return v;
}

struct Size {
  int w = 0, h = 0;
};

Size ToSize(const std::string& value) {
  const auto x = value.find_first_of("xX");
  if (x == std::string::npos) throw std::runtime_error("--size: expected WxH, got '" + value + "'");
  return {int(ToNumber("--size", value.substr(0, x), 1, kMaxSide)),
          int(ToNumber("--size", value.substr(x + 1), 1, kMaxSide))};
}

// A picture file, or "color:RRGGBB" filled over `size`.
gfx::Bitmap LoadInput(const std::string& option, const std::string& spec, const std::optional<Size>& size) {
  if (spec.rfind("color:", 0) == 0) {
    const std::string hex = spec.substr(6);
    if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      throw std::runtime_error(option + ": expected color:RRGGBB, got '" + spec + "'");
    if (!size) throw std::runtime_error(option + ": a solid colour needs --size WxH");
    const unsigned long rgb = std::stoul(hex, nullptr, 16);
    return gfx::Bitmap(size->w, size->h, gfx::RGB(int(rgb >> 16), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)));
  }
  std::string ext = util::Utf8Of(util::PathOf(spec).extension());
  for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  gfx::Bitmap picture;
  if (ext == ".PNG") {
    picture = ReadPng(spec);
  } else if (!transitions::LoadPictureFile(0, picture, spec) || picture.Empty()) {
    throw std::runtime_error(option + ": cannot read picture '" + spec + "'");
  }
  if (picture.Width() > kMaxSide || picture.Height() > kMaxSide)
    throw std::runtime_error(option + ": picture larger than " + std::to_string(kMaxSide) + " pixels a side");
  return picture;
}

int Render(const Args& args) {
  std::optional<int> style, progress, step;
  std::optional<std::uint32_t> seed, pictureSeed;
  std::optional<Size> size;
  std::string from, to, out, framesDir;
  bool reverse = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw std::runtime_error(a + ": missing value");
      return args[++i];
    };
    if (a == "--style")
      style = int(ToNumber(a, value(), 0, transitions::EffectCount));
    else if (a == "--from")
      from = value();
    else if (a == "--to")
      to = value();
    else if (a == "--progress")
      progress = int(ToNumber(a, value(), 0, 100));
    else if (a == "--step")
      step = int(ToNumber(a, value(), 0, 65535));
    else if (a == "--reverse")
      reverse = true;
    else if (a == "--seed")
      seed = std::uint32_t(ToNumber(a, value(), 0, 4294967295LL));
    else if (a == "--picture-seed")
      pictureSeed = std::uint32_t(ToNumber(a, value(), 0, 4294967295LL));
    else if (a == "--size")
      size = ToSize(value());
    else if (a == "-o")
      out = value();
    else if (a == "--frames")
      framesDir = value();
    else
      throw std::runtime_error("unknown argument '" + a + "'");
  }
  if (!style) throw std::runtime_error("--style N is required");
  if (from.empty() || to.empty()) throw std::runtime_error("--from OLD and --to NEW are required");
  if (out.empty() == framesDir.empty()) throw std::runtime_error("give either -o FRAME.png or --frames DIR");
  if (!out.empty() && !progress) throw std::runtime_error("-o needs --progress P");

  const gfx::Bitmap oldPicture = LoadInput("--from", from, size);
  const gfx::Bitmap newPicture = LoadInput("--to", to, size);
  const Size area = size ? *size : Size{newPicture.Width(), newPicture.Height()};

  RenderHost host;
  transitions::TDovrascreen control(&host);
  host.control = &control;
  control.SetColor(0);
  control.SetAutoSize(false);
  control.SetBounds(0, 0, area.w, area.h);
  control.SetCenter(true);
  control.SetThreaded(false);
  control.SetDelay(0);

  // Put OLD on display: a run without transition, painted like a show.
  control.SetStyle(0);
  control.SetPicture(&oldPicture);
  control.StartTransition();
  control.HandlePaint();

  control.SetStyle(*style);
  if (step) control.SetStep(unsigned(*step));
  control.SetReverse(reverse);
  if (pictureSeed) control.NewBitmapSeed = *pictureSeed;
  control.SetPicture(&newPicture);

  if (!framesDir.empty()) {
    std::filesystem::create_directories(util::PathOf(framesDir));
    int index = 0;
    std::string error;
    control.OnAfterNewFrame = [&](transitions::TCustomDovrascreen& c, gfx::Bitmap&, gfx::Bitmap& screen) {
      char name[64];
      std::snprintf(name, sizeof name, "frame-%03d-p%03d.png", index++, int(c.Progress()));
      WritePng(screen, util::Utf8Of(util::PathOf(framesDir) / name));
    };
    if (seed) util::SharedRandom::Seed(*seed);
    control.StartTransition();
    std::printf("%d frames written to %s\n", index, framesDir.c_str());
    return 0;
  }

  // One frame: the run stands still (Manual) and is moved to P directly. A
  // frame at the start value is drawn by moving away from it first.
  control.SetManual(true);
  if (seed) util::SharedRandom::Seed(*seed);
  control.StartTransition();
  if (control.Progress() == *progress) control.SetProgress(*progress == 100 ? 99 : *progress + 1);
  if (seed) util::SharedRandom::Seed(*seed);
  control.SetProgress(*progress);
  WritePng(control.Screen(), out);
  return 0;
}

const SaverkitCommand kRender(
    "render",
    "render --style N --from OLD --to NEW --progress P [--step S] [--reverse] [--seed K] "
    "[--picture-seed K] [--size WxH] -o FRAME.png | ... --frames DIR",
    &Render,
    "Draws the frame a show draws while transition style N brings NEW in over OLD.\n"
    "  --style N          the style, 0 (a plain cut) to 172 (saverkit gallery shows them)\n"
    "  --from OLD         what is on display: a picture file, or color:RRGGBB (needs --size)\n"
    "  --to NEW           the picture brought in: a picture file, or color:RRGGBB\n"
    "  --progress P       how far the transition has run, 0 to 100 percent\n"
    "  --step S           the progress step of the run, 0 to 65535 (default 4)\n"
    "  --reverse          the transition's backward run\n"
    "  --seed K           seeds the random generator before the frame (0 to 4294967295)\n"
    "  --picture-seed K   fixes the new picture's identity: the seed of the random\n"
    "                     styles and the turn of the rotating ones\n"
    "  --size WxH         the show area (default: the size of NEW); OLD is centred on it\n"
    "  -o FRAME.png       the frame to write\n"
    "  --frames DIR       instead of -o: every frame of the whole run, as\n"
    "                     DIR/frame-NNN-pPPP.png (NNN counts frames, PPP is the progress)");

}  // namespace
}  // namespace saverkit
