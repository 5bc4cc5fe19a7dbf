// Picture loading and composition of the display control.
#include "transitions/PictureComposer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <utility>

#include "gfx/Blit.h"
#include "gfx/Halftone.h"
#include "platform/PictureDecoder.h"
#include "platform/Service.h"
#include "platform/TextRenderer.h"
#include "util/Files.h"
#include "util/Random.h"

namespace transitions {
namespace {

using platform::PictureSize;

// Nearest integer with halves to even; arithmetic that has no such integer
// (a division by zero on the way, a size beyond any bitmap) is an error.
int RoundChecked(double v) {
  if (!std::isfinite(v) || std::fabs(v) > double(std::numeric_limits<int>::max()))
    throw std::range_error("picture size out of range");
  return gfx::RoundHalfEven(v);
}

double Divide(double a, double b) {
  if (b == 0) throw std::domain_error("division by zero");
  return a / b;
}

std::string UpperExtension(const std::string& fileName) {
  const std::size_t slash = fileName.find_last_of("/\\");
  const std::size_t dot = fileName.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = fileName.substr(dot);
  for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

// Fills all of `dst` with `pattern` repeated from the top-left corner, as a
// pattern brush with its origin at (0, 0) does.
void TileFill(gfx::Bitmap& dst, const gfx::Bitmap& pattern) {
  if (pattern.Empty()) return;
  for (int y = 0; y < dst.Height(); y += pattern.Height())
    for (int x = 0; x < dst.Width(); x += pattern.Width()) gfx::CopyRect(dst, x, y, pattern, pattern.Bounds());
}

// The sizes ApplySizeMode goes through for a pw x ph picture. `tile` means
// mode 4 tiles the picture; otherwise the picture is brought to `scaled`
// (possibly its own size) and, in mode 1, then cut to the show area.
struct SizePlan {
  bool tile = false;
  PictureSize scaled;
  bool crop = false;
};

SizePlan PlanSize(int sizeMode, int zoomSteps, int sw, int sh, int pw, int ph) {
  SizePlan plan;
  int m = sizeMode;
  if (m == 4) {
    if (pw < 250 || ph < 250) {
      plan.tile = true;
      plan.scaled = {pw, ph};
      return plan;
    }
    m = 2;
  }
  if (sizeMode != 4 && zoomSteps != 0) {
    double f = 1 + 0.25 * zoomSteps;
    if (f <= 0) f = 0.1;
    // A picture never zooms away to nothing: at least one pixel remains.
    pw = std::max(1, RoundChecked(pw * f));
    ph = std::max(1, RoundChecked(ph * f));
  }
  if (m == 2 || (m == 0 && (pw > sw || ph > sh))) {
    const double rw = Divide(double(pw) - sw, sw);
    const double rh = Divide(double(ph) - sh, sh);
    if (rw > rh) {
      ph = RoundChecked(Divide(ph, Divide(pw, sw)));
      pw = sw;
    } else {
      pw = RoundChecked(Divide(pw, Divide(ph, sh)));
      ph = sh;
    }
  }
  if (m == 3) {
    pw = sw;
    ph = sh;
  }
  plan.scaled = {pw, ph};
  plan.crop = m == 1 && (pw > sw || ph > sh);
  return plan;
}

// Decodes and flattens; returns false, leaving `target` alone, for a JPEG
// file that does not exist. Throws on every other failure.
bool LoadInto(gfx::Color color, gfx::Bitmap& target, const std::string& fileName,
              const platform::PictureDecodeOptions& options, PictureSize* fullSize) {
  const std::string ext = UpperExtension(fileName);
  platform::PictureFormat format = platform::PictureFormat::Other;
  if (ext == ".JPG" || ext == ".JPEG") {
    std::error_code ec;
    if (!std::filesystem::exists(util::PathOf(fileName), ec)) return false;
    format = platform::PictureFormat::Jpeg;
  } else if (ext == ".GIF") {
    format = platform::PictureFormat::Gif;
  }
  auto& decoder = platform::Service<platform::PictureDecoder>::Get();
  platform::DecodedPicture decoded = decoder.Decode(fileName, format, options);

  const bool flatten = !(ext == ".JPG" || ext == ".JPEG" || ext == ".GIF" || ext == ".BMP");
  if (flatten && decoded.HasAlpha()) {
    // Transparent areas take the colour: out = picture * a + colour * (1 - a).
    gfx::Bitmap& b = decoded.bitmap;
    const unsigned cb = unsigned(gfx::BlueOf(color)), cg = unsigned(gfx::GreenOf(color)),
                   cr = unsigned(gfx::RedOf(color));
    for (int y = 0; y < b.Height(); ++y) {
      std::uint8_t* p = b.Row(y);
      const std::uint8_t* a = decoded.alpha.data() + std::size_t(y) * b.Width();
      for (int x = 0; x < b.Width(); ++x, p += 3) {
        const unsigned k = a[x], r = 255 - k;
        p[0] = std::uint8_t((p[0] * k + cb * r + 127) / 255);
        p[1] = std::uint8_t((p[1] * k + cg * r + 127) / 255);
        p[2] = std::uint8_t((p[2] * k + cr * r + 127) / 255);
      }
    }
  }
  if (fullSize) *fullSize = decoded.fullSize;
  target = std::move(decoded.bitmap);
  return true;
}

}  // namespace

bool LoadPictureFile(gfx::Color color, gfx::Bitmap& target, const std::string& fileName) {
  try {
    return LoadInto(color, target, fileName, {}, nullptr);
  } catch (const std::exception&) {
    return false;
  }
}

void TPictureComposer::LoadPicture(const std::string& fileName) {
  try {
    gfx::Bitmap& picture = ComposerPicture();
    platform::PictureDecodeOptions options;
    if (ComposeOnLoad) {
      // Lets the JPEG decoder work at a reduced scale when the picture is
      // going to be averaged down to at most half its size anyway.
      const int mode = SizeMode, zoom = ZoomSteps, sw = ShowWidth(), sh = ShowHeight();
      options.targetSize = [=](PictureSize full) -> std::optional<PictureSize> {
        try {
          const SizePlan plan = PlanSize(mode, zoom, sw, sh, full.width, full.height);
          if (plan.tile || plan.crop) return std::nullopt;
          return plan.scaled;
        } catch (const std::exception&) {
          return std::nullopt;
        }
      };
    }
    PictureSize full{picture.Width(), picture.Height()};
    if (!LoadInto(ComposerColor(), picture, fileName, options, &full))
      full = {picture.Width(), picture.Height()};
    if (!ComposeOnLoad) return;

    ApplySizeModeFor(full.width, full.height);
    ComposedRect = {0, 0, picture.Width(), picture.Height()};
    PlaceOnBackground();

    if (!CaptionText.empty() && CaptionPosition != 0) {
      const int sw = ShowWidth(), sh = ShowHeight();
      gfx::Bitmap framed(sw, sh, ComposerColor());
      gfx::CopyRect(framed, (sw - picture.Width()) / 2, (sh - picture.Height()) / 2, picture,
                    picture.Bounds());
      DrawCaption(&framed);
      picture = std::move(framed);
    }

    if (!PreviousPicture) PreviousPicture = picture;
    PadToPrevious();
  } catch (...) {
    // Picture loading is optional: the show goes on with what there is.
  }
}

void TPictureComposer::ApplySizeMode() {
  const gfx::Bitmap& picture = ComposerPicture();
  ApplySizeModeFor(picture.Width(), picture.Height());
}

void TPictureComposer::ApplySizeModeFor(int pw, int ph) {
  gfx::Bitmap& picture = ComposerPicture();
  const int sw = ShowWidth(), sh = ShowHeight();
  const SizePlan plan = PlanSize(SizeMode, ZoomSteps, sw, sh, pw, ph);
  if (plan.tile) {
    gfx::Bitmap tiled(sw, sh, ComposerColor());
    TileFill(tiled, picture);
    picture = std::move(tiled);
    return;
  }
  // Zoom and fit are one area-averaged stretch from the decoded pixels to
  // the final size (also when the decoder already reduced the picture).
  if (plan.crop) {
    // Only the part of the stretched picture that lands in the show area
    // is made, so a picture zoomed far beyond the screen costs one screen.
    // Each direction on its own: a larger picture gives its middle, a
    // smaller one is centred.
    const int w = plan.scaled.width, h = plan.scaled.height;
    const int left = w > sw ? -((w - sw) / 2) : (sw - w) / 2;
    const int top = h > sh ? -((h - sh) / 2) : (sh - h) / 2;
    gfx::Bitmap cut(sw, sh, ComposerColor());
    gfx::HalftoneStretch(cut, {left, top, left + w, top + h}, picture, picture.Bounds());
    picture = std::move(cut);
  } else if (plan.scaled.width != picture.Width() || plan.scaled.height != picture.Height()) {
    picture = gfx::HalftoneResize(picture, plan.scaled.width, plan.scaled.height);
  }
}

void TPictureComposer::PlaceOnBackground() {
  gfx::Bitmap& picture = ComposerPicture();
  const int sw = ShowWidth(), sh = ShowHeight();
  const int pw = picture.Width(), ph = picture.Height();
  const bool random = RandomPlacement && (pw < sw || ph < sh);
  if (!random && FillMode == 0) return;

  gfx::Bitmap placed(sw, sh, ComposerColor());
  if (FillMode == 1 && FillPicture) {
    TileFill(placed, *FillPicture);
  } else if (FillMode == 2 && FillPicture && !FillPicture->Empty()) {
    gfx::StretchCopy(placed, placed.Bounds(), *FillPicture, FillPicture->Bounds());
  }
  int x, y;
  if (random) {
    x = util::SharedRandom::Next(sw - pw);
    y = util::SharedRandom::Next(sh - ph);
  } else {
    x = (sw - pw) / 2;
    y = (sh - ph) / 2;
  }
  gfx::CopyRect(placed, x, y, picture, picture.Bounds());
  picture = std::move(placed);
}

void TPictureComposer::DrawCaption(gfx::Bitmap* canvas) {
  if (CaptionText.empty() || CaptionPosition == 0 || CaptionPosition > 5) return;
  gfx::Bitmap& target = canvas ? *canvas : ComposerCanvas();
  auto& text = platform::Service<platform::TextRenderer>::Get();
  platform::TextFont font;
  font.name = CaptionFont.Name;
  font.size = CaptionFont.Size;
  font.color = CaptionFont.Color;
  font.bold = CaptionFont.Bold;
  font.italic = CaptionFont.Italic;
  font.underline = CaptionFont.Underline;
  font.strikeout = CaptionFont.Strikeout;
  const platform::TextExtent extent = text.Measure(font, CaptionText);
  const int sw = ShowWidth(), sh = ShowHeight();

  int x, y;
  if (CaptionPosition == 5) {
    x = CaptionX < 0 ? 0 : CaptionX;
    y = CaptionY < 0 ? 0 : CaptionY;
    if (x > sw) x = sw - extent.width;
    if (y > sh) y = sh - extent.height;
  } else {
    const int tw = extent.width;
    const int th = extent.height + 10;
    const int h = ComposedRect.Height();
    y = (sh - h) / 2;
    switch (CaptionPosition) {
      case 1: y = y + h + 10; break;
      case 2: y = y - th; break;
      case 3: y = sh - th; break;
      default: y = 10; break;
    }
    y = std::max(y, 10);
    y = std::min(y, sh - th);
    x = (sw - tw) / 2;
    if (x < 0) x = 0;
  }
  text.Draw(target, x, y, font, CaptionText);
}

void TPictureComposer::PadToPrevious() {
  if (FillMode != 0) return;
  gfx::Bitmap& picture = ComposerPicture();
  const int pw = picture.Width(), ph = picture.Height();
  int tw = 0, th = 0;
  if (PadToClient) {
    tw = ShowWidth();
    th = ShowHeight();
  } else if (PreviousPicture) {
    tw = PreviousPicture->Width();
    th = PreviousPicture->Height();
  }
  const bool pad = PadToClient || tw > pw || th > ph;
  gfx::Bitmap padded;
  if (pad) {
    padded = gfx::Bitmap(std::max(pw, tw) + 3, std::max(ph, th) + 3, ComposerColor());
    const int e = gfx::RoundHalfEven((padded.Width() - pw) / 2.0) + 1;
    const int f = gfx::RoundHalfEven((padded.Height() - ph) / 2.0) + 1;
    gfx::CopyRect(padded, e, f, picture, picture.Bounds());
    ComposedRect = {e, f, e + pw, f + ph};
  }
  PreviousPicture = picture;
  if (pad) picture = std::move(padded);
}

}  // namespace transitions
