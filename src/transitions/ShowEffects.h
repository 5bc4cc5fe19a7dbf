// The effect table: one record per style 1..172 with its name, and for the
// procedure styles 128..172 the procedure that draws a frame.
#pragma once

#include <array>
#include <cstdint>

#include "gfx/Bitmap.h"

namespace transitions {

// Draws one frame (Progress 1..99) of a procedure style: `Screen` holds the
// old content on entry and the frame on return; `Picture` is never changed.
using TEffectProc = void (*)(gfx::Bitmap& Screen, const gfx::Bitmap& Picture, int W, int H,
                             int X, int Y, int Progress);

struct TEffect {
  const char* Name;
  TEffectProc Proc;  // null for the classic slots 1..127
};

constexpr int EffectCount = 172;

// Slot k holds style k, for k = 1..172; there is no slot 0. Indexing outside
// 1..172 throws std::out_of_range.
class TEffectTable {
 public:
  const TEffect& operator[](int style) const;
  static constexpr int Count() { return EffectCount; }
};

extern const TEffectTable EffectTable;

// What a style draws, for the few styles whose table name belongs to a
// neighbour's drawing (117 and 119..127 draw what the next slot's name
// says); empty where the name tells it. For people choosing styles by name.
const char* EffectDrawing(int style);

// An identity of the picture for the whole transition: the random procedure
// styles seed the shared generator with it, the rotating ones take their
// direction from its bit 0.
inline std::uint32_t PictureSeed(const gfx::Bitmap& Picture) { return Picture.Seed(); }

}  // namespace transitions
