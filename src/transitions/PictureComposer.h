// Picture loading and composition: turns a picture file into the ready-made
// image the next transition brings in. Decodes the file (through the
// platform's picture decoder), applies the size mode and the manual zoom,
// places the picture on the background, burns in the caption and pads it so
// that the coming transition covers the picture on display now.
//
// These are fields and operations of the display control; TCustomDovrascreen
// derives from TPictureComposer so that they belong to the same object.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gfx/Bitmap.h"

namespace platform {
class PictureDecoder;
class TextRenderer;
}  // namespace platform

namespace transitions {

struct TCaptionFont {
  std::string Name = "MS Sans Serif";
  int Size = 8;  // points
  gfx::Color Color = 0;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool Strikeout = false;
  friend bool operator==(const TCaptionFont&, const TCaptionFont&) = default;
};

// Everything the composition of one picture file depends on besides the
// file, taken from the control at one moment. A picture composed ahead of
// time (on the picture worker) is the control's result only while the
// control still has these values.
struct TCompositionSettings {
  std::uint8_t SizeMode = 0;
  int ZoomSteps = 0;
  int ShowWidth = 0;
  int ShowHeight = 0;
  gfx::Color Color = 0;
  std::uint8_t FillMode = 0;
  // A blurred copy of the picture behind it, in place of the background
  // colour or picture, wherever the picture leaves the show area free.
  bool BlurFill = false;
  bool RandomPlacement = false;
  std::string CaptionText;
  TCaptionFont CaptionFont;
  std::uint8_t CaptionPosition = 0;
  int CaptionX = 0;
  int CaptionY = 0;
  bool PadToClient = false;
  // The pan and zoom's extra zoom in percent (0..50); -1 when it is off.
  int PanZoomAmount = -1;
  // Size of PreviousPicture; none when there is none.
  std::optional<gfx::Rect> Previous;
  friend bool operator==(const TCompositionSettings&, const TCompositionSettings&) = default;
};

// What the pan and zoom moves and what it keeps on top, made with the
// composition: the photo resampled from the decoded file at the size of its
// largest zoom, and the caption (on black and on white, which gives each
// pixel's coverage). What lies behind the photo is the composed picture
// itself: outside the place the size mode gave the photo it holds the
// background or the blurred fill.
struct TMotionLayers {
  int ShowWidth = 0, ShowHeight = 0;
  gfx::Bitmap Photo;
  // Where the size mode put the photo at 100 % on the show area.
  gfx::Rect Placed{};
  gfx::Bitmap CaptionInk, CaptionPaper;
  gfx::Rect CaptionRect{};
};

// A picture file composed ahead of time. When `Complete`, `Picture` is the
// finished picture and `ComposedRect` its rectangle; with `Padded` the
// picture as it was before padding (what PreviousPicture becomes) lies whole
// at `PaddedRect`, otherwise it is `Picture` itself. Without `Complete` the
// work stopped after sizing (the placement needs the show's random numbers,
// or a background picture), and the control goes on from `Picture` with
// `ComposedRect` = its bounds.
struct TComposedPicture {
  bool Complete = false;
  bool Padded = false;
  gfx::Bitmap Picture;
  // With the blurred fill and an incomplete result: the fill for the show
  // area, made here so that the control only places the picture on it.
  gfx::Bitmap Background;
  gfx::Rect ComposedRect{};
  gfx::Rect PaddedRect{};
  // With PanZoomAmount set and a picture the motion can take apart.
  std::shared_ptr<const TMotionLayers> Motion;
};

// Composes `fileName` as LoadPicture would for a control with `settings`,
// without touching any control: decodes with `decoder` and draws the
// caption with `text` (without one, a picture with a caption is left after
// sizing). Throws on every failure, also for a file that does not exist
// (the control then loads the file itself and fares as it always does).
// Safe to run on any thread when `decoder` and `text` are.
TComposedPicture ComposeAhead(const std::string& fileName, const TCompositionSettings& settings,
                              platform::PictureDecoder& decoder, platform::TextRenderer* text);

class TPictureComposer {
 public:
  gfx::Rect ComposedRect{};
  bool ComposeOnLoad = true;
  std::uint8_t SizeMode = 0;
  std::optional<gfx::Bitmap> PreviousPicture;
  bool PadToClient = false;
  std::string CaptionText;
  TCaptionFont CaptionFont;
  std::uint8_t CaptionPosition = 0;
  int CaptionX = 0;
  int CaptionY = 0;
  bool RandomPlacement = false;
  std::uint8_t FillMode = 0;
  std::optional<gfx::Bitmap> FillPicture;
  int ZoomSteps = 0;
  // The blurred fill (see TCompositionSettings). Composed images then always
  // cover the show area, as with a background picture.
  bool BlurFill = false;
  // The pan and zoom's extra zoom (-1: no pan and zoom) and the layers the
  // last composition made for it (none when it could not take the picture
  // apart: a tiled or cut picture, random placement, a background picture).
  int PanZoomAmount = -1;
  std::shared_ptr<const TMotionLayers> MotionLayers;

  virtual ~TPictureComposer() = default;

  // The control's composition values now, with `captionText` in place of
  // CaptionText (the caption of the picture that is to come).
  TCompositionSettings CompositionSettings(const std::string& captionText) const;

  // Consulted by LoadPicture before it decodes: a picture composed ahead of
  // time for this file and these values, or none. Main thread only.
  static std::function<std::optional<TComposedPicture>(const std::string& fileName,
                                                        const TCompositionSettings& settings)>
      TakeComposed;

 protected:
  // The control supplies these: its picture (empty bitmap = no graphic), its
  // colour, and its client size (the show area).
  virtual gfx::Bitmap& ComposerPicture() = 0;
  virtual gfx::Color ComposerColor() const = 0;
  virtual int ShowWidth() const = 0;
  virtual int ShowHeight() const = 0;
  // Where DrawCaption draws when it is given no canvas. The display control
  // may override it with its own surface; by default it is the picture.
  virtual gfx::Bitmap& ComposerCanvas() { return ComposerPicture(); }
  // Receives the picture that a prepared one has just replaced, for its
  // storage; by default it is freed.
  virtual void RecyclePicture(gfx::Bitmap&& replaced) { (void)replaced; }

 public:
  // Decodes `fileName` into the picture and, with ComposeOnLoad, composes
  // it. Every error is swallowed; the picture keeps the state it had reached.
  void LoadPicture(const std::string& fileName);

  // The composition steps LoadPicture runs, in this order. Each replaces the
  // picture with its result; errors (arithmetic on an empty show area, for
  // one) are thrown to the caller.
  void ApplySizeMode();
  void PlaceOnBackground();
  // Draws CaptionText in CaptionFont at CaptionPosition onto `canvas`, or
  // onto ComposerCanvas() when it is null. Uses the platform text service.
  void DrawCaption(gfx::Bitmap* canvas = nullptr);
  void PadToPrevious();

 private:
  // ApplySizeMode for a picture whose true size is pw x ph while the bitmap
  // may hold it at a reduced scale (a JPEG decoded at 1/2, 1/4 or 1/8).
  void ApplySizeModeFor(int pw, int ph);
  // Placement, caption and padding of the sized picture.
  void FinishComposition();
  // The blurred fill made ahead of time for the picture being composed.
  gfx::Bitmap preparedBackground_;
};

// Decodes a file into `target` by its extension and flattens formats other
// than JPEG, GIF and BMP onto `color`. Returns false when the file cannot be
// used (missing, unknown format, damaged, too large); `target` is then
// unchanged.
bool LoadPictureFile(gfx::Color color, gfx::Bitmap& target, const std::string& fileName);

}  // namespace transitions
