#include "transitions/PanZoom.h"

#include <algorithm>
#include <vector>

#include "gfx/Blit.h"
#include "platform/Service.h"
#include "transitions/Dovrascreen.h"
#include "util/Random.h"

namespace transitions {

TFraming FramingAt(const TPanZoomPath& p, std::int64_t progress) {
  progress = std::clamp<std::int64_t>(progress, 0, 65536);
  auto mix = [&](std::int64_t a, std::int64_t b) { return a + (b - a) * progress / 65536; };
  return {mix(p.from.x, p.to.x), mix(p.from.y, p.to.y), mix(p.from.w, p.to.w), mix(p.from.h, p.to.h)};
}

void RenderFraming(const gfx::Bitmap& view, const TFraming& f, gfx::Bitmap& out) {
  const int w = view.Width(), h = view.Height();
  if (out.Width() != w || out.Height() != h) out = gfx::Bitmap(w, h);
  if (w <= 0 || h <= 0) return;
  // Source position of target pixel centre i: f.x + (i + 1/2) * f.w / w - 1/2,
  // in 1/256 pixel: an index and a weight.
  std::vector<int> xs(std::size_t(w) * 2);
  int xMin = w, xMax = 0;
  for (int i = 0; i < w; ++i) {
    const std::int64_t s = (f.x + (2 * std::int64_t(i) + 1) * f.w / (2 * std::int64_t(w)) - 32768) >> 8;
    int x0 = int(s >> 8), wx = int(s & 255);
    if (x0 < 0) x0 = 0, wx = 0;
    if (x0 >= w - 1) x0 = w - 1, wx = 0;
    xs[2 * std::size_t(i)] = x0;
    xs[2 * std::size_t(i) + 1] = wx;
    xMin = std::min(xMin, x0);
    xMax = std::max(xMax, std::min(x0 + 1, w - 1));
  }
  std::vector<std::uint16_t> blended(std::size_t(w) * 3);
  for (int j = 0; j < h; ++j) {
    const std::int64_t s = (f.y + (2 * std::int64_t(j) + 1) * f.h / (2 * std::int64_t(h)) - 32768) >> 8;
    int y0 = int(s >> 8), wy = int(s & 255);
    if (y0 < 0) y0 = 0, wy = 0;
    if (y0 >= h - 1) y0 = h - 1, wy = 0;
    const std::uint8_t* r0 = view.Row(y0);
    const std::uint8_t* r1 = view.Row(std::min(y0 + 1, h - 1));
    // Between the two rows first (8 more bits), then along the row.
    for (int k = xMin * 3; k < (xMax + 1) * 3; ++k)
      blended[std::size_t(k)] = std::uint16_t(r0[k] * (256 - wy) + r1[k] * wy);
    std::uint8_t* d = out.Row(j);
    for (int i = 0; i < w; ++i, d += 3) {
      const int x0 = xs[2 * std::size_t(i)], wx = xs[2 * std::size_t(i) + 1];
      const std::uint16_t* a = &blended[std::size_t(x0) * 3];
      const std::uint16_t* b = x0 + 1 < w ? a + 3 : a;
      for (int c = 0; c < 3; ++c) d[c] = std::uint8_t((a[c] * (256 - wx) + b[c] * wx + 32768) >> 16);
    }
  }
}

TPanZoomMotion::~TPanZoomMotion() { Stop(); }

void TPanZoomMotion::Prepare(int amountPercent) {
  Stop();
  prepared_ = false;
  const gfx::Bitmap& picture = control_.Picture();
  const int w = control_.ClientWidth(), h = control_.ClientHeight();
  if (picture.Empty() || w <= 0 || h <= 0) return;
  // The picture as it will lie on the show area: centred, the control's
  // colour around it (a padded picture's margins fall outside).
  view_ = gfx::Bitmap(w, h, control_.Color());
  gfx::CopyRect(view_, (w - picture.Width()) / 2, (h - picture.Height()) / 2, picture, picture.Bounds());
  // Where the picture proper lies: its size, centred (the shape decides the
  // direction of travel).
  const int pw = std::min(control_.ComposedRect.Width(), w), ph = std::min(control_.ComposedRect.Height(), h);
  gfx::Rect where{(w - pw) / 2, (h - ph) / 2, (w - pw) / 2 + pw, (h - ph) / 2 + ph};
  if (where.IsEmpty()) where = {0, 0, w, h};
  path_ = ChoosePanZoomPath(w, h, where, amountPercent, [](int n) { return util::SharedRandom::Next(n); });
  RenderFraming(view_, path_.from, frame_);
  control_.SetPicture(&frame_);
  prepared_ = true;
}

void TPanZoomMotion::Start(std::uint32_t intervalMs) {
  Stop();
  if (!prepared_) return;
  auto& loop = platform::Service<platform::EventLoop>::Get();
  intervalMs_ = std::max<std::uint32_t>(intervalMs, 1);
  elapsedMs_ = 0;
  lastTick_ = loop.TickCount();
  // About the display's rate; a frame that takes longer simply comes later.
  timer_ = loop.SetTimer(16, [this] { Tick(); });
}

void TPanZoomMotion::Stop() {
  if (timer_ != 0) platform::Service<platform::EventLoop>::Get().KillTimer(timer_);
  timer_ = 0;
}

void TPanZoomMotion::Tick() {
  auto& loop = platform::Service<platform::EventLoop>::Get();
  const std::uint32_t now = loop.TickCount();
  const std::uint32_t step = now - lastTick_;
  lastTick_ = now;
  // Paused (the Pause key) or in a transition: the motion holds.
  if (control_.Manual() || control_.Busy()) return;
  elapsedMs_ += step;
  const std::int64_t progress = std::int64_t(std::min<std::uint64_t>(elapsedMs_, intervalMs_) * 65536 / intervalMs_);
  RenderFraming(view_, FramingAt(path_, progress), frame_);
  control_.PresentStill(frame_);
  // At the last framing the picture stands still: nothing more is drawn.
  if (progress >= 65536) Stop();
}

}  // namespace transitions
