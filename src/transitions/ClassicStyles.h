// Styles 1 to 127: the geometry built into the display control. For one
// frame a style yields a destination and a source rectangle (1..57), a
// region (58..117, 123..127), or draws the frame's pixels itself (118..122).
// Extra pieces (the build-up strips, the quarters, the unroll roll) are
// copied onto the screen at once and reported through `onPiece`, so that the
// control can mark each one as changed before going on.
#pragma once

#include <functional>
#include <optional>

#include "gfx/Bitmap.h"
#include "gfx/Region.h"
#include "transitions/FrameInputs.h"

namespace transitions {

enum class ClassicKind { Rectangle, Region, SelfDrawn };

struct ClassicResult {
  ClassicKind Kind = ClassicKind::Rectangle;
  gfx::Rect DestRect;    // starts as (0, 0, W, H)
  gfx::Rect SourceRect;  // starts as (0, 0, W, H)
  std::optional<gfx::Region> StyleRegion;  // region styles; empty optional = no region
};

// What classic style `style` (1..127) yields: Rectangle for 1..57,
// SelfDrawn for 118..122, Region for the others.
ClassicKind ClassicStyleKind(int style);

using PieceDrawn = std::function<void(const gfx::Rect& dest)>;

// Evaluates classic style `style` (1..127) for one frame. `screen` holds the
// old content; `picture` is the new picture (same size). Self-drawing styles
// and extra pieces write into `screen`; the final copy or region drawing is
// the caller's (the control applies it only for Progress 1..99). With
// `old` (the screen's size), the pivots (119..122) write every pixel of
// `screen`, taking `old`'s where the turned picture does not reach, so the
// caller need not draw `old` onto `screen` first.
ClassicResult RunClassicStyle(int style, const FrameInputs& in, gfx::Bitmap& screen,
                              const gfx::Bitmap& picture, const PieceDrawn& onPiece,
                              const gfx::Bitmap* old = nullptr);

// The first step of a frame of rectangle style `style` (1..57): `old` drawn
// onto `screen` (at (0, 0), as a plain copy would) except where the style's
// stretched pieces and its final copy of `picture` will write, so that the
// frame after RunClassicStyle and the final copy is the one the plain copy
// would have given.
void DrawOldAroundRectangles(int style, const FrameInputs& in, gfx::Bitmap& screen,
                             const gfx::Bitmap& old, const gfx::Bitmap& picture);

}  // namespace transitions
