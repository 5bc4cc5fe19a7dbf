// A small harness for frame-cost benchmarks: renders frames of a list of
// styles at 1920 x 1080 and at 3840 x 2160 and reports each style's cost per
// frame as a ratio to one full-frame memory copy of the same size measured
// in the same run: each round times a few copies right before a style's
// frames, and the style's figure is its best round (so that other load on
// the shared machine, which comes and goes over seconds, stays out of the
// figures). The ratio is taken from processor
// time (of every thread of the process, so work handed to helper threads
// counts in full); the wall-clock ratio is shown beside it. A third figure
// takes a copy that goes to memory as its reference (the frame-sized block
// of pools larger than the last-level cache): at 1920 x 1080 the plain copy
// fits in the cache and its time swings with what else the cache holds,
// while memory's bandwidth stays put. The goals are judged on the first
// figure.
//
// To measure more styles, build a list of StyleCase (style number, name,
// goal in copies and a frame callback) and hand it to RunFrameBench.
#pragma once

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "gfx/Bitmap.h"

namespace bench {

struct FrameSize {
  int width, height;
};
constexpr FrameSize kSizes[] = {{1920, 1080}, {3840, 2160}};

// The bitmaps of one run: `screen` is the frame buffer, `old` the snapshot
// of what was on display, `picture` the new picture.
struct FrameContext {
  gfx::Bitmap screen, old, picture;
};

// Renders one whole frame at `progress` into ctx.screen, starting from the
// old snapshot, exactly as the display control does.
using FrameFn = std::function<void(FrameContext& ctx, int style, int progress)>;

struct StyleCase {
  int style;
  std::string name;
  double goal;  // allowed cost in full-frame copies
  FrameFn frame;
  // A reference is no style: it is measured like one (and chosen by its
  // style number) but listed apart, with no goal, to put the styles'
  // figures in perspective.
  bool reference = false;
};

struct BenchOptions {
  std::vector<int> progress = {25, 50, 75};
  int rounds = 10;
  std::vector<int> only;  // measure only these styles (all when empty)
  std::vector<FrameSize> sizes{std::begin(kSizes), std::end(kSizes)};
};

// Photo-like content (gradients and hard edges), different for each salt.
gfx::Bitmap SamplePicture(int width, int height, int salt);

// Measures every case at every size and prints a table (style, name, per
// size the processor-time and wall-time ratios, goal, verdict), then the
// styles over their goal. Returns the number of styles over their goal at
// some size.
int RunFrameBench(const std::vector<StyleCase>& cases, const BenchOptions& options);

// Parses --rounds N, --progress a,b,c, --styles a,b,c and --size WxH (one
// size only); returns false on a bad argument.
bool ParseBenchOptions(int argc, char** argv, BenchOptions& options);

}  // namespace bench
