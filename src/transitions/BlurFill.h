// The blurred fill behind a picture that leaves part of the screen free: a
// darkened, strongly blurred copy of the picture itself, scaled to cover the
// whole show area, as photo frames show portraits on a landscape screen.
#pragma once

#include "gfx/Bitmap.h"

namespace transitions {

// A showWidth x showHeight bitmap holding rectangle `from` of `picture`
// scaled to cover the area (centred, its overflow cut off), blurred and
// darkened. The blur runs at one sixteenth of the size, so the cost is about
// that of one stretch of the area. Integer arithmetic only: the same bytes on
// every platform.
gfx::Bitmap BlurredCover(const gfx::Bitmap& picture, const gfx::Rect& from, int showWidth, int showHeight);

}  // namespace transitions
