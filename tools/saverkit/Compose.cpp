// saverkit compose: shows a saver author what the engine makes of one
// picture on a given show area, by running the display control's own
// picture loading and composition on it.
//
//   saverkit compose --area WxH [--size-mode M] [--zoom Z] [--color RRGGBB]
//       [--random-placement [--seed N]] [--fill-picture FILE --fill-mode 1|2]
//       [--caption TEXT --caption-position P [--caption-font NAME]
//        [--caption-size N] [--caption-color RRGGBB] [--caption-x X]
//        [--caption-y Y] [--caption-bold] [--caption-italic]
//        [--caption-underline] [--caption-strikeout]]
//       [--previous FILE] [--pad-to-client] IN -o OUT.png
//
// --previous names the picture on display before IN (a composed picture, as
// written by an earlier compose); IN is then padded against it as in a show.
// Caption options not given take the data file's defaults, as in a show.
// Prints the resulting ComposedRect.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "Command.h"
#include "PngFile.h"
#include "settings/SaverSettings.h"
#include "transitions/PictureComposer.h"
#include "util/Files.h"
#include "util/Random.h"

namespace saverkit {
namespace {

// Stands in for the display control: the composer asks for its picture, background colour and show
// area through these overrides, and Compose fills the plain fields behind them from the options.
// The picture is handed out by reference, so what LoadPicture composes ends up in the picture
// field.
class ComposeTarget : public transitions::TPictureComposer {
 public:
  gfx::Bitmap picture;
  gfx::Color color = 0;
  // Zero means that no area was given, since --area accepts nothing below 1; Compose tests for
  // that.
  int width = 0, height = 0;

 protected:
  gfx::Bitmap& ComposerPicture() override { return picture; }
  gfx::Color ComposerColor() const override { return color; }
  int ShowWidth() const override { return width; }
  int ShowHeight() const override { return height; }
};

// Reads a decimal number and accepts it only if the whole text was used and it lies within lo and
// hi, both included. "12px" fails because stol uses 2 of its 4 characters.
int ToInt(const std::string& option, const std::string& value, int lo, int hi) {
  std::size_t used = 0;
  long v = 0;
  try {
    v = std::stol(value, &used, 10);
  } catch (const std::exception&) {
    // No match for the length of a non-empty text, so words and numbers too large for a long end
    // in the same error as a value out of range.
    used = 0;
  }
  if (used != value.size() || v < lo || v > hi)
    throw std::runtime_error(option + ": expected a whole number from " + std::to_string(lo) + " to " +
                             std::to_string(hi) + ", got '" + value + "'");
  return int(v);
}

// Takes RRGGBB with or without a leading #. "#FF8000" becomes red 255, green 128, blue 0. An empty
// value is refused by the length test.
gfx::Color ToColor(const std::string& option, const std::string& value) {
  std::string hex = value[0] == '#' ? value.substr(1) : value;
  // The digits are checked before stoul sees them, because stoul alone would also take forms such
  // as "0x12AB" or "+12345".
  if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    throw std::runtime_error(option + ": expected a colour as RRGGBB, got '" + value + "'");
  const unsigned long v = std::stoul(hex, nullptr, 16);
  return gfx::RGB(int(v >> 16) & 255, int(v >> 8) & 255, int(v) & 255);
}

// Fills a ComposeTarget from defaults and options, then lets LoadPicture do the work. The colour,
// area, seed, background and previous picture must all be in place before that call, as the result
// is written out right after it.
int Compose(const Args& args) {
  ComposeTarget t;
  // The caption as a show draws it when the data file says nothing more.
  const settings::TSaverSetting defaults;
  // Set before the options are read, so that a caption option overrides its default wherever it
  // stands on the command line.
  t.CaptionFont.Name = defaults.CaptionFontName;
  t.CaptionFont.Size = defaults.CaptionFontSize;
  t.CaptionFont.Color = gfx::Color(defaults.CaptionFontColor);
  t.CaptionX = defaults.CaptionX;
  t.CaptionY = defaults.CaptionY;
  std::string input, output, previous, fillPicture;
  bool haveSeed = false;
  std::uint32_t seed = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Advances i to the value. The name a stays bound to the option itself, so calls such as
    // ToInt(a, value(), 0, 4) still name the right option in their errors.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw std::runtime_error(a + " needs a value");
      return args[++i];
    };
    if (a == "--area") {
      const std::string v = value();
      // Splits at the first x: "1920x1080" gives 1920 and 1080. In "640x480x2" the second part is
      // "480x2", which ToInt refuses.
      const std::size_t x = v.find('x');
      if (x == std::string::npos) throw std::runtime_error("--area: expected WxH, got '" + v + "'");
      t.width = ToInt("--area", v.substr(0, x), 1, 32767);
      t.height = ToInt("--area", v.substr(x + 1), 1, 32767);
    } else if (a == "--size-mode") {
      // The range check keeps the value within a byte, so the cast loses nothing; the same holds
      // for the fill mode and the caption position.
      t.SizeMode = std::uint8_t(ToInt(a, value(), 0, 4));
    } else if (a == "--zoom") {
      t.ZoomSteps = ToInt(a, value(), -100, 100);
    } else if (a == "--color") {
      t.color = ToColor(a, value());
    } else if (a == "--random-placement") {
      t.RandomPlacement = true;
    } else if (a == "--seed") {
      seed = std::uint32_t(ToInt(a, value(), 0, 2147483647));
      // A separate flag, because 0 is a valid seed and could not also mean that none was given.
      haveSeed = true;
    } else if (a == "--fill-picture") {
      fillPicture = value();
    } else if (a == "--fill-mode") {
      t.FillMode = std::uint8_t(ToInt(a, value(), 0, 2));
    } else if (a == "--caption") {
      t.CaptionText = value();
    } else if (a == "--caption-position") {
      t.CaptionPosition = std::uint8_t(ToInt(a, value(), 0, 5));
    } else if (a == "--caption-font") {
      t.CaptionFont.Name = value();
    } else if (a == "--caption-size") {
      t.CaptionFont.Size = ToInt(a, value(), 1, 500);
    } else if (a == "--caption-color") {
      t.CaptionFont.Color = ToColor(a, value());
    } else if (a == "--caption-x") {
      t.CaptionX = ToInt(a, value(), -100000, 100000);
    } else if (a == "--caption-y") {
      t.CaptionY = ToInt(a, value(), -100000, 100000);
    } else if (a == "--caption-bold") {
      t.CaptionFont.Bold = true;
    } else if (a == "--caption-italic") {
      t.CaptionFont.Italic = true;
    } else if (a == "--caption-underline") {
      t.CaptionFont.Underline = true;
    } else if (a == "--caption-strikeout") {
      t.CaptionFont.Strikeout = true;
    } else if (a == "--previous") {
      previous = value();
    } else if (a == "--pad-to-client") {
      t.PadToClient = true;
    } else if (a == "-o") {
      output = value();
    } else if (!a.empty() && a[0] == '-') {
      // Comes after the known options, so any other word with a leading dash is an error rather
      // than the input picture.
      throw std::runtime_error("unknown option " + a);
    } else if (input.empty()) {
      input = a;
    } else {
      throw std::runtime_error("more than one input picture");
    }
  }
  if (input.empty() || output.empty() || t.width <= 0)
    throw std::runtime_error("usage: saverkit compose --area WxH [options] IN -o OUT.png");
  // Asked before the existence test, which a folder would pass.
  if (util::DirectoryExists(input)) throw std::runtime_error("'" + input + "' is a folder, not a picture");
  if (!std::filesystem::exists(util::PathOf(input))) throw std::runtime_error("no such file: " + input);

  // Seeded before any picture is loaded, so that the random numbers drawn while composing start
  // from the given seed and a run can be repeated.
  if (haveSeed) util::SharedRandom::Seed(seed);
  else util::SharedRandom::Randomize();
  if (!fillPicture.empty()) {
    gfx::Bitmap fill;
    // The background colour is passed along with the file, so --color has to be read by now; the
    // same goes for the previous picture.
    if (!transitions::LoadPictureFile(t.color, fill, fillPicture))
      throw std::runtime_error("cannot read the fill picture " + fillPicture);
    t.FillPicture = std::move(fill);
  } else {
    // Without a fill picture a given --fill-mode is dropped, so the composer is not told to fill
    // from a picture it does not have.
    t.FillMode = 0;
  }
  if (!previous.empty()) {
    gfx::Bitmap prev;
    if (!transitions::LoadPictureFile(t.color, prev, previous))
      throw std::runtime_error("cannot read the previous picture " + previous);
    // Has to be set before LoadPicture, which composes the new picture against it.
    t.PreviousPicture = std::move(prev);
  }

  t.LoadPicture(input);
  // The call's outcome is judged by the picture: if it is still empty, the command stops here and
  // writes no PNG.
  if (t.picture.Empty()) throw std::runtime_error("cannot read the picture " + input);
  WritePng(t.picture, output);
  // Four edges, not a position and a size: 40 30 104 78 would be 64 pixels wide and 48 high. The
  // size in brackets is that of the whole picture written to the PNG.
  const gfx::Rect& r = t.ComposedRect;
  std::printf("ComposedRect %d %d %d %d (picture %d x %d)\n", r.Left, r.Top, r.Right, r.Bottom,
              t.picture.Width(), t.picture.Height());
  return 0;
}

// The synopsis shortens the caption options to dots and leaves out the background picture; the
// help text below it gives them with their ranges and defaults.
const SaverkitCommand kCompose(
    "compose",
    "compose --area WxH [--size-mode M] [--zoom Z] [--color RRGGBB] [--random-placement] "
    "[--caption TEXT --caption-position P ...] [--previous FILE] IN -o OUT.png",
    Compose,
    "Shows what the engine makes of one picture on a show area of WxH pixels.\n"
    "  --area WxH             the show area, 1 to 32767 pixels each way\n"
    "  IN -o OUT.png          the picture to compose and the PNG to write\n"
    "  --size-mode M          0 fit if larger, 1 original, 2 stretch, 3 fill exactly, 4 tile small (default 0)\n"
    "  --zoom Z               zoom in quarter steps, -100..100 (default 0)\n"
    "  --color RRGGBB         background colour (default 000000)\n"
    "  --random-placement     a smaller picture at a random place [--seed N]\n"
    "  --fill-picture FILE --fill-mode 1|2   background picture, tiled or stretched\n"
    "  --caption TEXT --caption-position P   P: 1 below, 2 above the picture, 3 bottom,\n"
    "                         4 top of the area, 5 at --caption-x/--caption-y (default 10, 10)\n"
    "  --caption-font NAME --caption-size N --caption-color RRGGBB\n"
    "                         default as in a show: MS Sans Serif, 9 pt, white (FFFFFF)\n"
    "  --caption-bold --caption-italic --caption-underline --caption-strikeout\n"
    "  --previous FILE        the picture on display before, to pad against\n"
    "  --pad-to-client        pad to at least the area, as a preview does");

}  // namespace
}  // namespace saverkit
