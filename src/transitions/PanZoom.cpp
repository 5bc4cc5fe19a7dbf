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

namespace {

// Where target pixel i of n takes its value from, for a framing starting at
// `origin` of `size` (1/65536 pixel) in a source of n pixels: the left one of
// two neighbours and the weight of the right one in 1/256. Both neighbours
// always lie inside the source, so the loops below need no tests.
struct Tap {
  int index;
  int weight;
};
std::vector<Tap> Taps(std::int64_t origin, std::int64_t size, int n) {
  std::vector<Tap> taps(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const std::int64_t s = (origin + (2 * std::int64_t(i) + 1) * size / (2 * std::int64_t(n)) - 32768) >> 8;
    int at = int(s >> 8), weight = int(s & 255);
    if (s < 0) at = 0, weight = 0;
    if (at >= n - 1) at = n - 1, weight = 0;
    if (at == n - 1 && n >= 2) at = n - 2, weight = 256;  // the last pixel, as the right neighbour
    taps[std::size_t(i)] = {at, weight};
  }
  return taps;
}

// One source row resampled along x (rounded to whole levels, so that the
// mix of two rows below stays within 16 bits per byte).
void ResampleRow(const std::uint8_t* src, const std::vector<Tap>& taps, bool single, std::uint16_t* out) {
  for (const Tap& t : taps) {
    const std::uint8_t* a = src + std::size_t(t.index) * 3;
    const std::uint8_t* b = single ? a : a + 3;
    const unsigned wb = unsigned(t.weight), wa = 256 - wb;
    out[0] = std::uint16_t((a[0] * wa + b[0] * wb + 128) >> 8);
    out[1] = std::uint16_t((a[1] * wa + b[1] * wb + 128) >> 8);
    out[2] = std::uint16_t((a[2] * wa + b[2] * wb + 128) >> 8);
    out += 3;
  }
}

}  // namespace

void RenderFraming(const gfx::Bitmap& view, const TFraming& f, gfx::Bitmap& out) {
  const int w = view.Width(), h = view.Height();
  if (out.Width() != w || out.Height() != h) out = gfx::Bitmap(w, h);
  if (w <= 0 || h <= 0) return;
  // Separable: each source row is resampled along x once (a zoomed frame
  // uses each for several target rows), then two such rows are mixed.
  const std::vector<Tap> xs = Taps(f.x, f.w, w), ys = Taps(f.y, f.h, h);
  const bool single = w < 2;
  const std::size_t n = std::size_t(w) * 3;
  std::vector<std::uint16_t> upper(n), lower(n);
  int upperRow = -1, lowerRow = -1;
  for (int j = 0; j < h; ++j) {
    const Tap t = ys[std::size_t(j)];
    const int r0 = t.index, r1 = std::min(t.index + 1, h - 1);
    if (upperRow != r0) {
      if (lowerRow == r0) {
        std::swap(upper, lower);
        std::swap(upperRow, lowerRow);
      } else {
        ResampleRow(view.Row(r0), xs, single, upper.data());
        upperRow = r0;
      }
    }
    if (lowerRow != r1) {
      ResampleRow(view.Row(r1), xs, single, lower.data());
      lowerRow = r1;
    }
    const std::uint16_t wb = std::uint16_t(t.weight), wa = std::uint16_t(256 - wb);
    const std::uint16_t* a = upper.data();
    const std::uint16_t* b = lower.data();
    std::uint8_t* d = out.Row(j);
    for (std::size_t k = 0; k < n; ++k) d[k] = std::uint8_t(std::uint16_t(a[k] * wa + b[k] * wb + 128) >> 8);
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
