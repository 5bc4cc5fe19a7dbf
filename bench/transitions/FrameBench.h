// A small harness for frame-cost benchmarks: renders frames of a list of
// styles at 1920 x 1080 and reports each style's cost per frame as a ratio
// to one full-frame memory copy measured in the same run, best of several
// rounds (so that other load on the machine stays out of the figures).
//
// To measure more styles, build a list of StyleCase (style number, name,
// goal in copies and a frame callback) and hand it to RunFrameBench.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gfx/Bitmap.h"

namespace bench {

constexpr int kWidth = 1920, kHeight = 1080;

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
};

struct BenchOptions {
  std::vector<int> progress = {25, 50, 75};
  int rounds = 5;
  std::vector<int> only;  // measure only these styles (all when empty)
};

// Photo-like content (gradients and hard edges), different for each salt.
gfx::Bitmap SamplePicture(int salt);

// Measures every case and prints a table (style, name, copies, goal, verdict).
// Returns the number of styles over their goal.
int RunFrameBench(const std::vector<StyleCase>& cases, const BenchOptions& options);

// Parses --rounds N, --progress a,b,c and --styles a,b,c; returns false on
// a bad argument.
bool ParseBenchOptions(int argc, char** argv, BenchOptions& options);

}  // namespace bench
