// Halftone stretching: the quality stretched copy used wherever a picture is
// scaled for display. Shrinking averages the exact area of the source that
// each target pixel covers (a box filter with fractional coverage at the
// edges); enlarging interpolates linearly between pixel centres. Each
// direction is handled on its own. All arithmetic is integer and fixed point,
// so every platform produces the same bytes.
#pragma once

#include "gfx/Bitmap.h"

namespace gfx {

// Stretches rectangle `s` of `src` onto rectangle `d` of `dst`. Both
// rectangles must lie inside their bitmaps (they are clipped to them
// otherwise; an empty rectangle does nothing). `src` and `dst` must be
// different bitmaps.
void HalftoneStretch(Bitmap& dst, const Rect& d, const Bitmap& src, const Rect& s);

// Convenience: a new bitmap of width x height holding all of `src` stretched.
Bitmap HalftoneResize(const Bitmap& src, int width, int height);

}  // namespace gfx
