// Pan and zoom while a picture stays on display: the view of the show area
// moves slowly and evenly from one framing to another over the picture's
// whole interval, each framing a rectangle of the screen's shape at a zoom
// between 100 % and 100 % plus the chosen amount. Frames are resampled at
// sub-pixel positions (bilinear, fixed point), so the motion has no steps
// and the same bytes come out on every platform.
#pragma once

#include <cstdint>
#include <memory>

#include "gfx/Bitmap.h"
#include "platform/EventLoop.h"
#include "transitions/PictureComposer.h"

namespace transitions {

class TCustomDovrascreen;

// A framing: the part of the view that fills the screen, in 1/65536 pixel.
struct TFraming {
  std::int64_t x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const TFraming&, const TFraming&) = default;
};

// The two framings for a view of w x h in which the picture proper lies at
// `picture`. `random(n)` draws a uniform integer 0..n-1. A picture whose
// shape differs from the view's travels along its long side (a portrait
// photo on a landscape screen from top to bottom); otherwise both places are
// drawn at random.
struct TPanZoomPath {
  TFraming from, to;
};
template <class Random>
TPanZoomPath ChoosePanZoomPath(int w, int h, const gfx::Rect& picture, int amountPercent, Random&& random);

// The framing at `progress` (0..65536) of the way.
TFraming FramingAt(const TPanZoomPath& path, std::int64_t progress);

// Draws `framing` of `view` into `out` (the view's size): bilinear
// resampling between pixel centres.
void RenderFraming(const gfx::Bitmap& view, const TFraming& framing, gfx::Bitmap& out);

// The motion of a photo over what stays still: the photo drawn over the
// rectangle `placement` of the show area (1/65536 pixel; it may reach
// beyond the area), `still` (the show area's size) where it leaves a
// pixel's centre free, and the caption on top of the photo where the
// composition put it (`still` has it already where the photo is not).
void RenderMotionFrame(const TMotionLayers& layers, const gfx::Bitmap& still, const TFraming& placement,
                       gfx::Bitmap& out);

// The two placements of the photo that the size mode put at `placed` on a
// w x h show area. Each is the placed rectangle zoomed by 100 % to 100 %
// plus the amount; along a side where the zoomed photo is larger than the
// show area it lies anywhere that keeps the area covered, along one where
// it is smaller it stays centred where the size mode put it. A photo whose
// shape differs from the show area's is panned along its long side from one
// end to the other at one zoom (a portrait photo on a landscape screen
// travels from its top to its bottom).
template <class Random>
TPanZoomPath ChooseMotionPath(int w, int h, const gfx::Rect& placed, int amountPercent, Random&& random);

// Test seam: the widest vector path RenderFraming may use (0 the plain
// loops, 1 SSSE3, 2 AVX2; the processor may offer less). Every path writes
// the same bytes.
void SetPanZoomVectorForTesting(int limit);

// How many frames the motions of this process have drawn (for the
// benchmarks: a running show's frame rate).
std::uint64_t PanZoomFramesDrawn();

// Drives the motion of one control: Prepare before a transition (the
// control's Picture becomes its first framing), Start when the transition
// has ended (frames at the display's rate until the interval is over, held
// while the control is paused), Stop before the next transition.
class TPanZoomMotion {
 public:
  explicit TPanZoomMotion(TCustomDovrascreen& control) : control_(control) {}
  ~TPanZoomMotion();
  TPanZoomMotion(const TPanZoomMotion&) = delete;
  TPanZoomMotion& operator=(const TPanZoomMotion&) = delete;

  // Takes the control's composed Picture as it will lie on the show area,
  // chooses the path and puts its first framing in the control's Picture.
  void Prepare(int amountPercent);
  // Runs the motion over `intervalMs` from now.
  void Start(std::uint32_t intervalMs);
  void Stop();
  bool Running() const { return timer_ != 0; }
  // One frame for the present time (what the timer calls).
  void Tick();

  const gfx::Bitmap& View() const { return view_; }
  // Whether the motion moves the photo over still layers (otherwise it
  // frames the composed picture as a whole).
  bool Layered() const { return layers_ != nullptr; }
  const TPanZoomPath& Path() const { return path_; }

 private:
  TCustomDovrascreen& control_;
  gfx::Bitmap view_;
  std::shared_ptr<const TMotionLayers> layers_;
  gfx::Bitmap frame_;
  TPanZoomPath path_;
  bool prepared_ = false;
  platform::TimerId timer_ = 0;
  std::uint32_t intervalMs_ = 0;
  std::uint32_t lastTick_ = 0;
  std::uint64_t elapsedMs_ = 0;  // motion time, without the paused stretches
};

// --- template

template <class Random>
TPanZoomPath ChoosePanZoomPath(int w, int h, const gfx::Rect& picture, int amountPercent, Random&& random) {
  constexpr std::int64_t kOne = 65536;
  const int amount = amountPercent < 0 ? 0 : amountPercent > 50 ? 50 : amountPercent;
  auto framing = [&](int zoomPermille) {
    TFraming f;
    f.w = std::int64_t(w) * kOne * 1000 / zoomPermille;
    f.h = std::int64_t(h) * kOne * 1000 / zoomPermille;
    return f;
  };
  TPanZoomPath p;
  p.from = framing(1000 + random(amount * 10 + 1));
  p.to = framing(1000 + random(amount * 10 + 1));
  const std::int64_t pw = picture.Width(), ph = picture.Height();
  // Portrait on a wider screen: along the height; wider than the screen:
  // along the width; same shape: anywhere.
  const bool tall = pw > 0 && ph * w > pw * h + pw * h / 50;
  const bool wide = ph > 0 && pw * h > ph * w + ph * w / 50;
  auto place = [&](TFraming& f, int end) {
    const std::int64_t roomX = std::int64_t(w) * kOne - f.w, roomY = std::int64_t(h) * kOne - f.h;
    auto draw = [&](std::int64_t room) { return room <= 0 ? 0 : std::int64_t(random(int(room / 256) + 1)) * 256; };
    const std::int64_t cx = (picture.Left + picture.Right) * kOne / 2, cy = (picture.Top + picture.Bottom) * kOne / 2;
    auto centred = [](std::int64_t c, std::int64_t size, std::int64_t room) {
      const std::int64_t v = c - size / 2;
      return v < 0 ? 0 : v > room ? room : v;
    };
    f.x = tall ? centred(cx, f.w, roomX) : wide ? (end == 0 ? 0 : roomX) : draw(roomX);
    f.y = wide ? centred(cy, f.h, roomY) : tall ? (end == 0 ? 0 : roomY) : draw(roomY);
  };
  place(p.from, 0);
  place(p.to, 1);
  return p;
}

template <class Random>
TPanZoomPath ChooseMotionPath(int w, int h, const gfx::Rect& placed, int amountPercent, Random&& random) {
  constexpr std::int64_t kOne = 65536;
  const int amount = amountPercent < 0 ? 0 : amountPercent > 50 ? 50 : amountPercent;
  const std::int64_t pw = placed.Width(), ph = placed.Height();
  const bool tall = pw > 0 && ph * w > pw * h + pw * h / 50;
  const bool wide = ph > 0 && pw * h > ph * w + ph * w / 50;
  int zoomFrom = 1000 + random(amount * 10 + 1), zoomTo = 1000 + random(amount * 10 + 1);
  // Along the long side the pan is the motion: one zoom, at least half the
  // amount, so that the photo has room to travel.
  if (tall || wide) zoomFrom = zoomTo = 1000 + amount * 5 + random(amount * 5 + 1);
  auto place = [&](int zoomPermille, int end) {
    TFraming f;
    f.w = pw * kOne * zoomPermille / 1000;
    f.h = ph * kOne * zoomPermille / 1000;
    auto axis = [&](std::int64_t size, int screen, std::int64_t low, std::int64_t high, bool along) {
      const std::int64_t room = std::int64_t(screen) * kOne - size;  // negative: the photo overhangs
      if (room >= 0) return (low + high) * kOne / 2 - size / 2;     // centred where it was placed
      if (along) return end == 0 ? std::int64_t(0) : room;
      return -std::int64_t(random(int(-room / 256) + 1)) * 256;
    };
    f.x = axis(f.w, w, placed.Left, placed.Right, wide);
    f.y = axis(f.h, h, placed.Top, placed.Bottom, tall);
    return f;
  };
  return {place(zoomFrom, 0), place(zoomTo, 1)};
}

}  // namespace transitions
