// Frame cost of the classic styles 1..127 at 1920 x 1080 and 3840 x 2160,
// at progress 25, 50 and 75, each frame built as the display control builds it: the old
// snapshot copied onto the screen (rectangle styles: only around their
// pieces and final copy), the style evaluated (extra pieces and
// self-drawing styles write at once), then its result applied (stretched
// copy for 1..57); region styles put the old snapshot outside the region
// and the picture inside it down in one pass.
// Goals: rectangle and region styles at most 4 copies, fade and pivots at
// most 6.
//
//   bench_transitions [--rounds N] [--progress a,b,c] [--styles a,b,c] [--size WxH]
#include <cstdio>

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
  if (around) {
    DrawOldAroundRectangles(style, in, ctx.screen, ctx.old, ctx.picture);
  } else if (!compose) {
    gfx::CopyRect(ctx.screen, 0, 0, ctx.old, ctx.old.Bounds());
  }
  ClassicResult r = RunClassicStyle(style, in, ctx.screen, ctx.picture, nullptr);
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

}  // namespace

int main(int argc, char** argv) {
  bench::BenchOptions options;
  if (!bench::ParseBenchOptions(argc, argv, options)) return 2;
  std::vector<bench::StyleCase> cases;
  for (int style = 1; style <= 127; ++style) {
    const bool heavy = style >= 118 && style <= 122;  // fade and pivots
    cases.push_back({style, transitions::EffectTable[style].Name, heavy ? 6.0 : 4.0, ClassicFrame});
  }
  bench::RunFrameBench(cases, options);
  return 0;
}
