// The pieces the classic styles are built from: the bar, shred, speckle,
// random-square and triangle regions, the mirrored roll copy of the unroll
// styles, the cross-fade and the pivot.
//
// The rectangles of the builders are united as the system's rectangle
// regions would be: a rectangle given with its corners the other way round
// (Right < Left or Bottom < Top) covers the rectangle between those corners.
// The random builders draw from the shared generator without reseeding it,
// so their ragged edges change from frame to frame.
#pragma once

#include <optional>

#include "gfx/Bitmap.h"
#include "gfx/Region.h"

namespace transitions {

// Direction codes of the Rows / Columns arguments:
// 0 none; 1 from the right (bottom); 2 from the left (top);
// 3 bars: alternately from both sides, shreds: out from the centre line;
// 4 bars: left (top) then right (bottom), shreds: in from both edges;
// 5 bars: right (bottom) then left (top).

// Bars 5 pixels thick in a 10-pixel pitch: the even slots fill while XP
// (YP) runs up to W (H), the odd ones once it passes. A bar within Band
// pixels of full length jumps to full length.
gfx::Region BarsRegion(int XP, int YP, int W, int H, int Band, int Rows, int Columns);

// Strips 5 pixels apart whose ends are jagged by a random jitter of up to
// W/7 (H/7) either way, until XP reaches W (YP reaches H).
gfx::Region UnevenShredRegion(int XP, int YP, int W, int H, int Rows, int Columns);

// A solid edge with loose square speckles running ahead of it in a zone of
// a tenth of the picture; a speckle k squares ahead appears with chance
// 2/k in the near three quarters of the zone and 1/k beyond.
gfx::Region SpeckleRegion(int X, int Y, int W, int H, int Rows, int Columns);

// Overlapping squares of half-size d = max(min(W, H)/50 + Progress/10, 1)
// centred on a d-grid, each chosen with chance Progress/100. No region when
// none is chosen.
std::optional<gfx::Region> RandomSquaresRegion(int W, int H, int Progress);

gfx::Region TriangleRegion(int x1, int y1, int x2, int y2, int x3, int y3);

// Stretches S of `src` (clipped to the bitmap first) onto D of `dst`,
// mirrored left to right and / or top to bottom. A mirrored direction runs
// from D's far edge + 1 back to its near edge - 1, so the copy comes out one
// pixel wider on each mirrored side.
void MirrorStretchCopy(gfx::Bitmap& dst, const gfx::Rect& D, const gfx::Bitmap& src, gfx::Rect S,
                       bool mirrorLeftRight, bool mirrorTopBottom);

// Screen := Screen * (100 - Progress) / 100 + Picture * Progress / 100 for
// every byte, each product divided separately (truncating).
void FadeBlend(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int Progress);

// The picture turned about (CX, CY) by a quarter turn times
// (100 - Progress) / 100: each pixel of Screen takes the picture's pixel
// found by turning it back, and keeps its old content where that falls
// outside the picture. With `Old` (of Screen's size), those pixels take
// Old's instead, in the same pass, so Screen need not hold Old first.
void PivotCopy(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int CX, int CY, int Progress,
               const gfx::Bitmap* Old = nullptr);

// Test seam: which of PivotCopy's paths runs (Best: the widest vectors the
// processor has; Avx2: at most AVX2; Plain: pixel by pixel).
enum class PivotPath { Best, Avx2, Plain };
void SetPivotPathForTesting(PivotPath path);

}  // namespace transitions
