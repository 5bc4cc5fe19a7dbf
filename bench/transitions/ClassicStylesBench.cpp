// Frame cost of the classic styles 1..127 at 1920 x 1080 and 3840 x 2160,
// at progress 25, 50 and 75, each frame built as the display control builds it: the old
// snapshot copied onto the screen (rectangle styles: only around their
// pieces and final copy), the style evaluated (extra pieces and
// self-drawing styles write at once), then its result applied (stretched
// copy for 1..57); region styles put the old snapshot outside the region
// and the picture inside it down in one pass.
// Goals: rectangle and region styles at most 4 copies, fade and pivots at
// most 6. Beside the pivots, a plain pixel-by-pixel turn is measured as a
// reference (it comes with style 119 when styles are chosen).
//
//   bench_transitions [--rounds N] [--progress a,b,c] [--styles a,b,c] [--size WxH]
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "FrameBench.h"
#include "gfx/Blit.h"
#include "transitions/ClassicStyles.h"
#include "transitions/FrameInputs.h"
#include "transitions/ShowEffects.h"

namespace {

void ClassicFrame(bench::FrameContext& ctx, int style, int progress) {
  using namespace transitions;
  // Region frames are composed in one pass, old outside, new inside.
  const bool compose = progress >= 1 && progress <= 99 && ClassicStyleKind(style) == ClassicKind::Region;
  const FrameInputs in = ComputeFrameInputs(ctx.picture.Width(), ctx.picture.Height(), progress, 4);
  // Rectangle frames put the old snapshot down only around the pieces and
  // the final copy.
  const bool around = progress >= 1 && progress <= 99 && ClassicStyleKind(style) == ClassicKind::Rectangle;
  // The pivots take the old picture's pixels where the turned one does not
  // reach in their own pass.
  const bool pivot = progress >= 1 && progress <= 99 && style >= 119 && style <= 122;
  if (around) {
    DrawOldAroundRectangles(style, in, ctx.screen, ctx.old, ctx.picture);
  } else if (!compose && !pivot) {
    gfx::CopyRect(ctx.screen, 0, 0, ctx.old, ctx.old.Bounds());
  }
  ClassicResult r = RunClassicStyle(style, in, ctx.screen, ctx.picture, nullptr, pivot ? &ctx.old : nullptr);
  if (progress == 100) {
    gfx::CopyRect(ctx.screen, 0, 0, ctx.picture, ctx.picture.Bounds());
  } else if (progress >= 1) {
    if (r.Kind == ClassicKind::Rectangle)
      gfx::StretchCopy(ctx.screen, r.DestRect, ctx.picture, r.SourceRect);
    else if (compose)
      gfx::ComposeThroughRegion(ctx.screen, ctx.old, ctx.picture,
                                r.StyleRegion ? *r.StyleRegion : gfx::Region());
  }
}

// The reference for the pivots: the old picture copied, then the picture
// turned about (-1, H) as pivot 120 turns it, with little work per pixel
// (16.16 fixed-point steps along each row, no rounding rules) and none of
// the vector code. What it costs is mostly what the turned reads cost on
// this machine: each screen row crosses a new picture row every
// 1 / sin(angle) pixels.
void PlainTurnFrame(bench::FrameContext& ctx, int, int progress) {
  gfx::CopyRect(ctx.screen, 0, 0, ctx.old, ctx.old.Bounds());
  const gfx::Bitmap& pic = ctx.picture;
  const int W = ctx.screen.Width(), H = ctx.screen.Height(), cx = -1, cy = H;
  const double a = double(100 - progress) * 3.14159265358979323846 / 200.0;
  const double s = std::sin(a), c = std::cos(a);
  const std::int64_t du = std::llrint(c * 65536), dv = std::llrint(s * 65536);
  for (int n = 0; n < H; ++n) {
    std::uint8_t* out = ctx.screen.Row(n);
    const double dx = -cx, dy = n - cy;
    std::int64_t u = std::llrint((cx + dx * c - dy * s) * 65536 + 32768);
    std::int64_t v = std::llrint((cy + dx * s + dy * c) * 65536 + 32768);
    for (int m = 0; m < W; ++m, u += du, v += dv, out += 3) {
      const std::uint64_t U = std::uint64_t(u >> 16), V = std::uint64_t(v >> 16);
      if (U < std::uint64_t(pic.Width()) && V < std::uint64_t(pic.Height()))
        std::memcpy(out, pic.Row(int(V)) + U * 3, 3);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  bench::BenchOptions options;
  if (!bench::ParseBenchOptions(argc, argv, options)) return 2;
  std::vector<bench::StyleCase> cases;
  for (int style = 1; style <= 127; ++style) {
    const bool heavy = style >= 118 && style <= 122;  // fade and pivots
    cases.push_back({style, transitions::EffectTable[style].Name, heavy ? 6.0 : 4.0, ClassicFrame});
  }
  bench::StyleCase turn{119, "plain turn, pixel by pixel (for the pivots)", 0, PlainTurnFrame};
  turn.reference = true;
  cases.push_back(turn);
  bench::RunFrameBench(cases, options);
  return 0;
}
