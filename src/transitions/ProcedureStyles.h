// The procedure styles 128..172: one effect procedure per style, each with
// the TEffectProc signature, stored in slots 128..172 of the effect table.
//
// Every procedure draws one frame (Progress 1..99) from nothing: `Screen`
// holds the old content on entry and the frame on return, `Picture` is the
// new picture, both W x H. No procedure keeps state between frames.
// Under a TOldBeneath (the display control's frames of the styles that
// ProcedureTakesOldBeneath names) Screen holds something else on entry and
// the procedure reads the old content from there instead.
//
// - Region procedures build the region where the new picture shows and copy
//   `Picture` through it once. Rectangle-rich regions (random squares,
//   blinds, uneven blinds, square cells, rectangles) are collected in one
//   TComplexRegion and made in one step.
// - Push procedures move the old content on `Screen` (as if read completely
//   before writing) and copy the adjoining edge of the new picture in.
// - Pixel procedures (pixelate, dissolve, random bars, channel mix) work on
//   the pixel rows in memory and never touch the row padding.
//
// The random procedures (random squares, dissolve, random bars, channel mix)
// save the shared generator, seed it with PictureSeed(Picture) and restore
// it before returning (also when they throw), so that every frame of one
// transition makes the same choices and nobody else's sequence moves.
// PictureSeed is the picture bitmap's Seed(): a value drawn fresh for every
// constructed bitmap, constant while that bitmap shows, and different from
// one picture to the next. Its bit 0 also picks the turning direction of the
// rotating shapes (1 = anticlockwise).
#pragma once

#include "gfx/Bitmap.h"

namespace transitions {

#define IMAGESAVER_EFFECT_PROC(name)                                                        \
  void name(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H, int X, int Y, \
            int Progress)

IMAGESAVER_EFFECT_PROC(RandomSquaresAppear);     // 128
IMAGESAVER_EFFECT_PROC(PushRight);               // 129
IMAGESAVER_EFFECT_PROC(PushLeft);                // 130
IMAGESAVER_EFFECT_PROC(PushAndSqueezeRight);     // 131
IMAGESAVER_EFFECT_PROC(PushAndSqueezeLeft);      // 132
IMAGESAVER_EFFECT_PROC(PushDown);                // 133
IMAGESAVER_EFFECT_PROC(PushUp);                  // 134
IMAGESAVER_EFFECT_PROC(PushAndSqueezeDown);      // 135
IMAGESAVER_EFFECT_PROC(PushAndSqueezeUp);        // 136
IMAGESAVER_EFFECT_PROC(BlindVertically);         // 137
IMAGESAVER_EFFECT_PROC(BlindHorizontally);       // 138
IMAGESAVER_EFFECT_PROC(UnevenBlindFromLeft);     // 139
IMAGESAVER_EFFECT_PROC(UnevenBlindFromRight);    // 140
IMAGESAVER_EFFECT_PROC(UnevenBlindFromTop);      // 141
IMAGESAVER_EFFECT_PROC(UnevenBlindFromBottom);   // 142
IMAGESAVER_EFFECT_PROC(RectangularShred);        // 143
IMAGESAVER_EFFECT_PROC(SweepClockwise);          // 144
IMAGESAVER_EFFECT_PROC(SweepAnticlockwise);      // 145
IMAGESAVER_EFFECT_PROC(RectanglesFromLeft);      // 146
IMAGESAVER_EFFECT_PROC(RectanglesFromRight);     // 147
IMAGESAVER_EFFECT_PROC(RectanglesFromTop);       // 148
IMAGESAVER_EFFECT_PROC(RectanglesFromBottom);    // 149
IMAGESAVER_EFFECT_PROC(RotationalRectangle);     // 150
IMAGESAVER_EFFECT_PROC(RotationalStar);          // 151
IMAGESAVER_EFFECT_PROC(SpiralRectangle);         // 152
IMAGESAVER_EFFECT_PROC(CircularShred);           // 153
IMAGESAVER_EFFECT_PROC(RevealVFromLeft);         // 154
IMAGESAVER_EFFECT_PROC(RevealVFromRight);        // 155
IMAGESAVER_EFFECT_PROC(RevealVFromTop);          // 156
IMAGESAVER_EFFECT_PROC(RevealVFromBottom);       // 157
IMAGESAVER_EFFECT_PROC(BowTieHorizontal);        // 158
IMAGESAVER_EFFECT_PROC(BowTieVertical);          // 159
IMAGESAVER_EFFECT_PROC(DiagonalCrossIn);         // 160
IMAGESAVER_EFFECT_PROC(DiagonalCrossOut);        // 161
IMAGESAVER_EFFECT_PROC(ZigzagHorizontal);        // 162
IMAGESAVER_EFFECT_PROC(ZigzagVertical);          // 163
IMAGESAVER_EFFECT_PROC(DiamondShred);            // 164
IMAGESAVER_EFFECT_PROC(RevealDiamondOut);        // 165
IMAGESAVER_EFFECT_PROC(RevealDiamondIn);         // 166
IMAGESAVER_EFFECT_PROC(DiagonalBoxOut);          // 167
IMAGESAVER_EFFECT_PROC(Pixelate);                // 168
IMAGESAVER_EFFECT_PROC(Dissolve);                // 169
IMAGESAVER_EFFECT_PROC(RandomBarsHorizontal);    // 170
IMAGESAVER_EFFECT_PROC(RandomBarsVertical);      // 171
IMAGESAVER_EFFECT_PROC(ChannelMix);              // 172

// Test seam: with false, the dissolve leaves out its AVX-512 path (the
// narrower vector paths and the pixel-by-pixel tail stay).
void SetDissolveAvx512ForTesting(bool enabled);
// Test seam: false keeps the dissolve's AVX2 path that reads the old picture
// beside Screen (see TOldBeneath) out, so that the plain path is tested too.
void SetDissolveOverAvx2ForTesting(bool enabled);

#undef IMAGESAVER_EFFECT_PROC

// Whether style's procedure (128..172) can draw its frame under a
// TOldBeneath: Screen not yet holding the old picture, the procedure taking
// it from there where it writes every pixel anyway (or copying it when
// not), or drawing nothing at all (the caller then copies the old picture).
bool ProcedureTakesOldBeneath(int style);

}  // namespace transitions
