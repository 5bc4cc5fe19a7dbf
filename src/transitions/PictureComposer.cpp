// Picture loading and composition of the display control.
#include "transitions/PictureComposer.h"

#include "transitions/BlurFill.h"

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
bool LoadInto(platform::PictureDecoder& decoder, gfx::Color color, gfx::Bitmap& target,
              const std::string& fileName, const platform::PictureDecodeOptions& options,
              PictureSize* fullSize) {
  const std::string ext = UpperExtension(fileName);
  platform::PictureFormat format = platform::PictureFormat::Other;
  if (ext == ".JPG" || ext == ".JPEG") {
    std::error_code ec;
    if (!std::filesystem::exists(util::PathOf(fileName), ec)) return false;
    format = platform::PictureFormat::Jpeg;
  } else if (ext == ".GIF") {
    format = platform::PictureFormat::Gif;
  }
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

platform::PictureDecoder& SystemDecoder() { return platform::Service<platform::PictureDecoder>::Get(); }

// The size wish the composition gives the decoder: lets the JPEG decoder
// work at a reduced scale when the picture is going to be averaged down to
// at most half its size anyway.
platform::PictureDecodeOptions DecodeOptionsFor(const TCompositionSettings& c) {
  platform::PictureDecodeOptions options;
  const int mode = c.SizeMode, zoom = c.ZoomSteps, sw = c.ShowWidth, sh = c.ShowHeight;
  // The pan and zoom's photo is drawn at its largest zoom.
  const int extra = c.PanZoomAmount < 0 ? -1 : std::clamp(c.PanZoomAmount, 0, 50);
  options.targetSize = [=](PictureSize full) -> std::optional<PictureSize> {
    try {
      const SizePlan plan = PlanSize(mode, zoom, sw, sh, full.width, full.height);
      if (plan.tile || plan.crop) return std::nullopt;
      if (extra >= 0)
        return PictureSize{int(std::int64_t(plan.scaled.width) * (100 + extra) / 100),
                           int(std::int64_t(plan.scaled.height) * (100 + extra) / 100)};
      return plan.scaled;
    } catch (const std::exception&) {
      return std::nullopt;
    }
  };
  return options;
}

// Brings `picture`, whose true size is pw x ph while the bitmap may hold it
// at a reduced scale (a JPEG decoded at 1/2, 1/4 or 1/8), to its size.
void SizePicture(gfx::Bitmap& picture, int pw, int ph, const TCompositionSettings& c) {
  const int sw = c.ShowWidth, sh = c.ShowHeight;
  const SizePlan plan = PlanSize(c.SizeMode, c.ZoomSteps, sw, sh, pw, ph);
  if (plan.tile) {
    gfx::Bitmap tiled(sw, sh, c.Color);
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
    gfx::Bitmap cut(sw, sh, c.Color);
    gfx::HalftoneStretch(cut, {left, top, left + w, top + h}, picture, picture.Bounds());
    const gfx::Rect shown = gfx::Rect{left, top, left + w, top + h}.Intersect({0, 0, sw, sh});
    if (c.BlurFill && (w < sw || h < sh) && !shown.IsEmpty()) {
      // The free bands take the blur of what is shown.
      gfx::Bitmap filled = BlurredCover(cut, shown, sw, sh);
      gfx::CopyRect(filled, shown.Left, shown.Top, cut, shown);
      cut = std::move(filled);
    }
    picture = std::move(cut);
  } else if (plan.scaled.width != picture.Width() || plan.scaled.height != picture.Height()) {
    picture = gfx::HalftoneResize(picture, plan.scaled.width, plan.scaled.height);
  }
}

bool LeavesAreaFree(const gfx::Bitmap& picture, const TCompositionSettings& c) {
  return picture.Width() < c.ShowWidth || picture.Height() < c.ShowHeight;
}

// Whether placing `picture` draws random numbers or the background picture.
bool PlacementNeedsControl(const gfx::Bitmap& picture, const TCompositionSettings& c) {
  const bool random = c.RandomPlacement && LeavesAreaFree(picture, c);
  return random || (c.FillMode != 0 && !c.BlurFill);
}

// The sized picture centred on its blurred fill.
void PlaceOnBlur(gfx::Bitmap& picture, const TCompositionSettings& c) {
  gfx::Bitmap placed = BlurredCover(picture, picture.Bounds(), c.ShowWidth, c.ShowHeight);
  gfx::CopyRect(placed, (c.ShowWidth - picture.Width()) / 2, (c.ShowHeight - picture.Height()) / 2, picture,
                picture.Bounds());
  picture = std::move(placed);
}

// Where and how the caption is drawn; none when there is no caption.
struct CaptionSpot {
  platform::TextFont font;
  platform::TextExtent extent;
  int x = 0, y = 0;
};
std::optional<CaptionSpot> PlaceCaption(platform::TextRenderer& text, const TCompositionSettings& c,
                                        int composedHeight) {
  if (c.CaptionText.empty() || c.CaptionPosition == 0 || c.CaptionPosition > 5) return std::nullopt;
  platform::TextFont font;
  font.name = c.CaptionFont.Name;
  font.size = c.CaptionFont.Size;
  font.color = c.CaptionFont.Color;
  font.bold = c.CaptionFont.Bold;
  font.italic = c.CaptionFont.Italic;
  font.underline = c.CaptionFont.Underline;
  font.strikeout = c.CaptionFont.Strikeout;
  const platform::TextExtent extent = text.Measure(font, c.CaptionText);
  const int sw = c.ShowWidth, sh = c.ShowHeight;

  int x, y;
  if (c.CaptionPosition == 5) {
    x = c.CaptionX < 0 ? 0 : c.CaptionX;
    y = c.CaptionY < 0 ? 0 : c.CaptionY;
    if (x > sw) x = sw - extent.width;
    if (y > sh) y = sh - extent.height;
  } else {
    const int tw = extent.width;
    const int th = extent.height + 10;
    const int h = composedHeight;
    y = (sh - h) / 2;
    switch (c.CaptionPosition) {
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
  return CaptionSpot{font, extent, x, y};
}

void DrawCaptionWith(platform::TextRenderer& text, gfx::Bitmap& target, const TCompositionSettings& c,
                     int composedHeight) {
  if (auto spot = PlaceCaption(text, c, composedHeight)) text.Draw(target, spot->x, spot->y, spot->font, c.CaptionText);
}

// The photo for the pan and zoom: the decoded pixels brought to the size
// of the largest zoom of the sized picture (no larger than the decoded
// photo gives). None for what the motion does not take apart: a tiled or
// cut picture, one larger than the show area, a random place, a
// background picture.
gfx::Bitmap MotionPhoto(const gfx::Bitmap& decoded, int pw, int ph, const TCompositionSettings& c) {
  if (c.PanZoomAmount < 0 || decoded.Empty()) return {};
  const SizePlan plan = PlanSize(c.SizeMode, c.ZoomSteps, c.ShowWidth, c.ShowHeight, pw, ph);
  const int w = plan.scaled.width, h = plan.scaled.height;
  if (plan.tile || plan.crop || w <= 0 || h <= 0 || w > c.ShowWidth || h > c.ShowHeight) return {};
  if (c.FillMode != 0 && !c.BlurFill) return {};
  if (c.RandomPlacement && (w < c.ShowWidth || h < c.ShowHeight)) return {};
  const int amount = std::clamp(c.PanZoomAmount, 0, 50);
  int tw = std::max(w, int(std::int64_t(w) * (100 + amount) / 100));
  int th = std::max(h, int(std::int64_t(h) * (100 + amount) / 100));
  if (decoded.Width() < tw || decoded.Height() < th) tw = std::max(w, std::min(tw, decoded.Width())), th = std::max(h, std::min(th, decoded.Height()));
  if (tw == decoded.Width() && th == decoded.Height()) return decoded;
  return gfx::HalftoneResize(decoded, tw, th);
}

// The layers around `photo` for the picture sized to `sized`.
std::shared_ptr<const TMotionLayers> MotionLayersFor(gfx::Bitmap&& photo, const gfx::Bitmap& sized,
                                                     const TCompositionSettings& c, platform::TextRenderer* text,
                                                     int composedHeight) {
  if (photo.Empty()) return nullptr;
  const bool caption = !c.CaptionText.empty() && c.CaptionPosition != 0;
  if (caption && !text) return nullptr;
  auto m = std::make_shared<TMotionLayers>();
  const int sw = c.ShowWidth, sh = c.ShowHeight, pw = sized.Width(), ph = sized.Height();
  m->ShowWidth = sw;
  m->ShowHeight = sh;
  m->Photo = std::move(photo);
  m->Placed = {(sw - pw) / 2, (sh - ph) / 2, (sw - pw) / 2 + pw, (sh - ph) / 2 + ph};
  if (caption) {
    if (auto spot = PlaceCaption(*text, c, composedHeight)) {
      // Room around the line box for letters that reach beyond it.
      const int pad = std::max(4, spot->extent.height / 2);
      const gfx::Rect r = gfx::Rect{spot->x - pad, spot->y - pad, spot->x + spot->extent.width + pad,
                                    spot->y + spot->extent.height + pad}
                              .Intersect({0, 0, sw, sh});
      if (!r.IsEmpty()) {
        m->CaptionRect = r;
        m->CaptionInk = gfx::Bitmap(r.Width(), r.Height(), gfx::Color(0));
        m->CaptionPaper = gfx::Bitmap(r.Width(), r.Height(), gfx::Color(0xFFFFFF));
        text->Draw(m->CaptionInk, spot->x - r.Left, spot->y - r.Top, spot->font, c.CaptionText);
        text->Draw(m->CaptionPaper, spot->x - r.Left, spot->y - r.Top, spot->font, c.CaptionText);
      }
    }
  }
  return m;
}

// Frames the placed picture in the show area and burns the caption in.
void CaptionPicture(platform::TextRenderer& text, gfx::Bitmap& picture, const TCompositionSettings& c,
                    int composedHeight) {
  if (c.CaptionText.empty() || c.CaptionPosition == 0) return;
  const int sw = c.ShowWidth, sh = c.ShowHeight;
  gfx::Bitmap framed(sw, sh, c.Color);
  gfx::CopyRect(framed, (sw - picture.Width()) / 2, (sh - picture.Height()) / 2, picture, picture.Bounds());
  DrawCaptionWith(text, framed, c, composedHeight);
  picture = std::move(framed);
}

// Pads `picture` so that it covers a previous picture of `previous`'s size
// (or the show area with PadToClient). Returns whether it padded; `rect`
// then receives where the picture lies in the padded one.
bool PadPicture(gfx::Bitmap& picture, const gfx::Rect& previous, const TCompositionSettings& c,
                gfx::Rect& rect) {
  if (c.FillMode != 0 || c.BlurFill) return false;
  const int pw = picture.Width(), ph = picture.Height();
  int tw = 0, th = 0;
  if (c.PadToClient) {
    tw = c.ShowWidth;
    th = c.ShowHeight;
  } else {
    tw = previous.Width();
    th = previous.Height();
  }
  if (!(c.PadToClient || tw > pw || th > ph)) return false;
  gfx::Bitmap padded(std::max(pw, tw) + 3, std::max(ph, th) + 3, c.Color);
  const int e = gfx::RoundHalfEven((padded.Width() - pw) / 2.0) + 1;
  const int f = gfx::RoundHalfEven((padded.Height() - ph) / 2.0) + 1;
  gfx::CopyRect(padded, e, f, picture, picture.Bounds());
  rect = {e, f, e + pw, f + ph};
  picture = std::move(padded);
  return true;
}

}  // namespace

bool LoadPictureFile(gfx::Color color, gfx::Bitmap& target, const std::string& fileName) {
  try {
    return LoadInto(SystemDecoder(), color, target, fileName, {}, nullptr);
  } catch (const std::exception&) {
    return false;
  }
}

TComposedPicture ComposeAhead(const std::string& fileName, const TCompositionSettings& settings,
                              platform::PictureDecoder& decoder, platform::TextRenderer* text) {
  TComposedPicture out;
  gfx::Bitmap& picture = out.Picture;
  PictureSize full{};
  if (!LoadInto(decoder, settings.Color, picture, fileName, DecodeOptionsFor(settings), &full))
    throw std::runtime_error("no such picture file");
  gfx::Bitmap photo = MotionPhoto(picture, full.width, full.height, settings);
  SizePicture(picture, full.width, full.height, settings);
  out.ComposedRect = {0, 0, picture.Width(), picture.Height()};
  const bool blur = settings.BlurFill && LeavesAreaFree(picture, settings);
  if (PlacementNeedsControl(picture, settings)) {
    if (blur) out.Background = BlurredCover(picture, picture.Bounds(), settings.ShowWidth, settings.ShowHeight);
    return out;
  }
  const bool caption = !settings.CaptionText.empty() && settings.CaptionPosition != 0;
  if (caption && !text) {
    if (blur) out.Background = BlurredCover(picture, picture.Bounds(), settings.ShowWidth, settings.ShowHeight);
    return out;
  }
  out.Motion = MotionLayersFor(std::move(photo), picture, settings, text, out.ComposedRect.Height());
  if (blur) PlaceOnBlur(picture, settings);
  if (caption) CaptionPicture(*text, picture, settings, out.ComposedRect.Height());
  // PreviousPicture becomes the picture as it is now: the control copies it
  // when it takes the result (from the padded picture, where it lies whole),
  // so that a result waiting for its tick holds one picture, not two.
  const gfx::Rect previous = settings.Previous ? *settings.Previous : picture.Bounds();
  gfx::Rect rect;
  out.Padded = PadPicture(picture, previous, settings, rect);
  if (out.Padded) {
    out.ComposedRect = rect;
    out.PaddedRect = rect;
  }
  out.Complete = true;
  return out;
}

std::function<std::optional<TComposedPicture>(const std::string&, const TCompositionSettings&)>
    TPictureComposer::TakeComposed;

TCompositionSettings TPictureComposer::CompositionSettings(const std::string& captionText) const {
  TCompositionSettings c;
  c.SizeMode = SizeMode;
  c.ZoomSteps = ZoomSteps;
  c.ShowWidth = ShowWidth();
  c.ShowHeight = ShowHeight();
  c.Color = ComposerColor();
  c.FillMode = FillMode;
  c.BlurFill = BlurFill;
  c.RandomPlacement = RandomPlacement;
  c.CaptionText = captionText;
  c.CaptionFont = CaptionFont;
  c.CaptionPosition = CaptionPosition;
  c.CaptionX = CaptionX;
  c.CaptionY = CaptionY;
  c.PadToClient = PadToClient;
  c.PanZoomAmount = PanZoomAmount;
  if (PreviousPicture) c.Previous = PreviousPicture->Bounds();
  return c;
}

void TPictureComposer::LoadPicture(const std::string& fileName) {
  MotionLayers.reset();
  try {
    gfx::Bitmap& picture = ComposerPicture();
    if (ComposeOnLoad && TakeComposed) {
      if (auto ready = TakeComposed(fileName, CompositionSettings(CaptionText))) {
        RecyclePicture(std::exchange(picture, std::move(ready->Picture)));
        ComposedRect = ready->ComposedRect;
        MotionLayers = std::move(ready->Motion);
        if (ready->Complete) {
          if (!ready->Padded) {
            PreviousPicture = picture;
          } else {
            const gfx::Rect r = ready->PaddedRect;
            PreviousPicture.emplace(r.Width(), r.Height());
            gfx::CopyRect(*PreviousPicture, 0, 0, picture, r);
          }
          return;
        }
        preparedBackground_ = std::move(ready->Background);
        FinishComposition();
        return;
      }
    }
    platform::PictureDecodeOptions options;
    if (ComposeOnLoad) options = DecodeOptionsFor(CompositionSettings(std::string()));
    PictureSize full{picture.Width(), picture.Height()};
    if (!LoadInto(SystemDecoder(), ComposerColor(), picture, fileName, options, &full))
      full = {picture.Width(), picture.Height()};
    if (!ComposeOnLoad) return;

    const TCompositionSettings settings = CompositionSettings(CaptionText);
    gfx::Bitmap photo = MotionPhoto(picture, full.width, full.height, settings);
    ApplySizeModeFor(full.width, full.height);
    ComposedRect = {0, 0, picture.Width(), picture.Height()};
    if (!photo.Empty()) {
      platform::TextRenderer* text = nullptr;
      if (!CaptionText.empty() && CaptionPosition != 0) text = &platform::Service<platform::TextRenderer>::Get();
      MotionLayers = MotionLayersFor(std::move(photo), picture, settings, text, ComposedRect.Height());
    }
    FinishComposition();
  } catch (...) {
    // Picture loading is optional: the show goes on with what there is.
  }
}

void TPictureComposer::FinishComposition() {
  gfx::Bitmap& picture = ComposerPicture();
  PlaceOnBackground();
  preparedBackground_ = gfx::Bitmap();
  if (!CaptionText.empty() && CaptionPosition != 0) {
    CaptionPicture(platform::Service<platform::TextRenderer>::Get(), picture, CompositionSettings(CaptionText),
                   ComposedRect.Height());
  }
  if (!PreviousPicture) PreviousPicture = picture;
  PadToPrevious();
}

void TPictureComposer::ApplySizeMode() {
  const gfx::Bitmap& picture = ComposerPicture();
  ApplySizeModeFor(picture.Width(), picture.Height());
}

void TPictureComposer::ApplySizeModeFor(int pw, int ph) {
  SizePicture(ComposerPicture(), pw, ph, CompositionSettings(std::string()));
}

void TPictureComposer::PlaceOnBackground() {
  gfx::Bitmap& picture = ComposerPicture();
  const int sw = ShowWidth(), sh = ShowHeight();
  const int pw = picture.Width(), ph = picture.Height();
  const bool random = RandomPlacement && (pw < sw || ph < sh);
  const bool blur = BlurFill && (pw < sw || ph < sh);
  if (!random && FillMode == 0 && !blur) return;

  gfx::Bitmap placed;
  if (blur && preparedBackground_.Width() == sw && preparedBackground_.Height() == sh) {
    placed = std::move(preparedBackground_);
  } else if (blur) {
    placed = BlurredCover(picture, picture.Bounds(), sw, sh);
  } else {
    placed = gfx::Bitmap(sw, sh, ComposerColor());
  }
  if (blur) {
  } else if (FillMode == 1 && FillPicture) {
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
  gfx::Bitmap& target = canvas ? *canvas : ComposerCanvas();
  DrawCaptionWith(platform::Service<platform::TextRenderer>::Get(), target, CompositionSettings(CaptionText),
                  ComposedRect.Height());
}

void TPictureComposer::PadToPrevious() {
  if (BlurFill) {
    // Composed images cover the show area: nothing to pad, and the picture
    // is the previous one of the next, as a picture composed ahead makes it.
    PreviousPicture = ComposerPicture();
    return;
  }
  if (FillMode != 0) return;
  gfx::Bitmap& picture = ComposerPicture();
  const gfx::Rect previous = PreviousPicture ? PreviousPicture->Bounds() : gfx::Rect{};
  gfx::Bitmap unpadded = picture;
  gfx::Rect rect;
  if (PadPicture(picture, previous, CompositionSettings(std::string()), rect)) ComposedRect = rect;
  PreviousPicture = std::move(unpadded);
}

}  // namespace transitions
