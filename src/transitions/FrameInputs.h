// The inputs every transition style computes a frame from.
#pragma once

#include "gfx/Geometry.h"

namespace transitions {

// W, H: size of the new picture (and of the frame buffer and the snapshot).
// Progress: 0..100. X, Y: the progress scaled to the width and the height,
// the larger side first. Band: classic styles only, MulDiv(max(W, H), Step, 90).
struct FrameInputs {
  int W = 0;
  int H = 0;
  int X = 0;
  int Y = 0;
  int Progress = 0;
  int Band = 0;
};

inline FrameInputs ComputeFrameInputs(int w, int h, int progress, int step) {
  FrameInputs in;
  in.W = w;
  in.H = h;
  in.Progress = progress;
  if (w >= h) {
    in.X = gfx::MulDiv(w, progress, 100);
    in.Y = w == 0 ? 0 : gfx::MulDiv(in.X, h, w);
  } else {
    in.Y = gfx::MulDiv(h, progress, 100);
    in.X = h == 0 ? 0 : gfx::MulDiv(in.Y, w, h);
  }
  in.Band = gfx::MulDiv(w > h ? w : h, step, 90);
  return in;
}

}  // namespace transitions
