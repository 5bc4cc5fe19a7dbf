/*
 * Runs the style numbers 1 to 127 of RunClassicStyle and checks what each family hands back:
 * rectangles with pieces painted ahead, a region, or a finished screen. RunStyle is the usual way
 * in. It works out the frame inputs, runs one style on a screen of a single old colour and keeps
 * the result, the reported pieces and the screen, so that painted pixels can be told from
 * untouched ones. Two tables hold the expected rectangles and shapes, while the self-drawing
 * styles are recomputed pixel by pixel. The random builders draw from one shared generator, so a
 * comparison of two random results must seed it before each of them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "gfx/Blit.h"
#include "transitions/ClassicStyles.h"
#include "transitions/RegionBuilders.h"
#include "util/Random.h"

using namespace transitions;
using gfx::Bitmap;
using gfx::Rect;
using gfx::Region;
using util::SharedRandom;

namespace {

// A picture whose pixels all differ from the old screen's colour.
Bitmap Picture(int w, int h) {
  Bitmap b(w, h);
  // Blue runs from 200 to 249, so no pixel can be black whatever red and green are. Within a row
  // of up to 800 pixels no two pixels are equal either: red repeats after 251 columns, and by then
  // blue has moved on by one. A copy taken from the wrong column therefore shows.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, gfx::RGB(x % 251, y % 241, 200 + (x + y) % 50));
  return b;
}
// The colour a screen starts with. A pixel that still has it counts as untouched, which holds only
// as long as Picture never produces black.
constexpr gfx::Color kOld = gfx::RGB(0, 0, 0);

// What one run leaves behind. For a rectangle style the screen holds the pieces but not the final
// rectangle, which the caller still has to draw from DestRect and SourceRect.
struct Frame {
  ClassicResult result;
  // Destinations in the order in which the style reported them. The tests compare this order too.
  std::vector<Rect> pieces;
  // The screen after the call: unchanged by a region style, complete after a self-drawing one.
  Bitmap screen;
};

// Runs one style once on a fresh screen. It does not seed the random generator, so a random style
// goes on from the state the caller left. The default step of 4 is the one for which the bar test
// below expects a Band of 36.
Frame RunStyle(int style, int w, int h, int progress, const Bitmap& picture, int step = 4) {
  Frame f;
  // Filled with the old colour before the run, because the style paints its pieces straight into
  // this bitmap.
  f.screen = Bitmap(w, h, kOld);
  FrameInputs in = ComputeFrameInputs(w, h, progress, step);
  // The callback appends each rectangle while the style is running, so f.pieces is complete once
  // the call returns.
  f.result = RunClassicStyle(style, in, f.screen, picture,
                             [&](const Rect& d) { f.pieces.push_back(d); });
  return f;
}

// The region of a region style limited to the frame (empty when none).
Region InFrame(const ClassicResult& r, int w, int h) {
  // No region and an empty region become the same thing here, so callers can subtract and compare
  // without a special case. Style 127 at progress 0 is one that returns none.
  if (!r.StyleRegion) return {};
  // The shapes may reach far outside the frame: the rounded box of style 58 starts at -2 * W.
  // Without the cut, areas and comparisons would count pixels that are never on the screen.
  return r.StyleRegion->Intersect(Region::FromRect(0, 0, w, h));
}

// One row: the inputs, then what the style must report. Rectangles are left, top, right, bottom,
// with right and bottom just outside. At progress 10 on 800 x 600 the shares are 80 and 60. At 77
// on 101 x 37 they are 77.77 and 28.49, and the rows expect 78 and 29, so a part pixel counts as a
// whole one.
struct RectCase {
  int style, w, h, progress;
  // Strips the style paints itself before the final rectangle, in painting order; empty for the
  // styles that need only one copy.
  std::vector<Rect> pieces;
  // The last copy, left to the caller. The two sizes tell what happens to the picture: in style 3
  // both are 800 wide, so it slides; in style 2 800 columns go into 80, so it is squeezed; in
  // style 7 80 columns go into 1520, so it is stretched, partly outside the frame.
  Rect dest, source;
};

// Expected pieces (destinations) and final rectangles of styles 1..57 for
// three frame shapes, worked out from each style's row.
const std::vector<RectCase> kRectCases = {
    {1, 800, 600, 10, {}, {720, 0, 800, 600}, {0, 0, 800, 600}},
    {2, 800, 600, 10, {}, {0, 0, 80, 600}, {0, 0, 800, 600}},
    {3, 800, 600, 10, {}, {720, 0, 1520, 600}, {0, 0, 800, 600}},
    {4, 800, 600, 10, {}, {-720, 0, 80, 600}, {0, 0, 800, 600}},
    {5, 800, 600, 10, {}, {0, 0, 80, 600}, {0, 0, 80, 600}},
    {6, 800, 600, 10, {}, {720, 0, 800, 600}, {720, 0, 800, 600}},
    {7, 800, 600, 10, {}, {0, 0, 1520, 600}, {0, 0, 80, 600}},
    {8, 800, 600, 10, {}, {-720, 0, 800, 600}, {720, 0, 800, 600}},
    {9, 800, 600, 10, {}, {-720, 0, 1520, 600}, {360, 0, 440, 600}},
    {10, 800, 600, 10, {}, {360, 0, 440, 600}, {0, 0, 800, 600}},
    {11, 800, 600, 10, {}, {360, 0, 440, 600}, {360, 0, 440, 600}},
    {12, 800, 600, 10, {{0, 0, 41, 600}}, {759, 0, 800, 600}, {759, 0, 800, 600}},
    {13, 800, 600, 10, {{0, 0, 41, 600}}, {759, 0, 800, 600}, {400, 0, 800, 600}},
    {14, 800, 600, 10, {{80, 0, 120, 600}}, {0, 0, 80, 600}, {0, 0, 80, 600}},
    {15, 800, 600, 10, {{680, 0, 720, 600}}, {720, 0, 800, 600}, {720, 0, 800, 600}},
    {16, 800, 600, 10, {{0, 0, 80, 600}}, {80, 0, 800, 600}, {80, 0, 120, 600}},
    {17, 800, 600, 10, {{720, 0, 800, 600}}, {0, 0, 720, 600}, {680, 0, 720, 600}},
    {18, 800, 600, 10, {}, {0, 540, 800, 600}, {0, 0, 800, 600}},
    {19, 800, 600, 10, {}, {0, 0, 800, 60}, {0, 0, 800, 600}},
    {20, 800, 600, 10, {}, {0, 540, 800, 1140}, {0, 0, 800, 600}},
    {21, 800, 600, 10, {}, {0, -540, 800, 60}, {0, 0, 800, 600}},
    {22, 800, 600, 10, {}, {0, 0, 800, 60}, {0, 0, 800, 60}},
    {23, 800, 600, 10, {}, {0, 540, 800, 600}, {0, 540, 800, 600}},
    {24, 800, 600, 10, {}, {0, 0, 800, 1140}, {0, 0, 800, 60}},
    {25, 800, 600, 10, {}, {0, -540, 800, 600}, {0, 540, 800, 600}},
    {26, 800, 600, 10, {}, {0, -540, 800, 1140}, {0, 270, 800, 330}},
    {27, 800, 600, 10, {}, {0, 270, 800, 330}, {0, 0, 800, 600}},
    {28, 800, 600, 10, {}, {0, 270, 800, 330}, {0, 270, 800, 330}},
    {29, 800, 600, 10, {{0, 0, 800, 31}}, {0, 569, 800, 600}, {0, 569, 800, 600}},
    {30, 800, 600, 10, {{0, 0, 800, 31}}, {0, 569, 800, 600}, {0, 300, 800, 600}},
    {31, 800, 600, 10, {{0, 60, 800, 90}}, {0, 0, 800, 60}, {0, 0, 800, 60}},
    {32, 800, 600, 10, {{0, 510, 800, 540}}, {0, 540, 800, 600}, {0, 540, 800, 600}},
    {33, 800, 600, 10, {{0, 0, 800, 60}}, {0, 60, 800, 600}, {0, 60, 800, 90}},
    {34, 800, 600, 10, {{0, 540, 800, 600}}, {0, 0, 800, 540}, {0, 510, 800, 540}},
    {35, 800, 600, 10, {}, {720, 540, 800, 600}, {0, 0, 800, 600}},
    {36, 800, 600, 10, {}, {720, 0, 800, 60}, {0, 0, 800, 600}},
    {37, 800, 600, 10, {}, {0, 0, 80, 60}, {0, 0, 800, 600}},
    {38, 800, 600, 10, {}, {0, 540, 80, 600}, {0, 0, 800, 600}},
    {39, 800, 600, 10, {}, {720, 540, 1520, 1140}, {0, 0, 800, 600}},
    {40, 800, 600, 10, {}, {720, -540, 1520, 60}, {0, 0, 800, 600}},
    {41, 800, 600, 10, {}, {-720, -540, 80, 60}, {0, 0, 800, 600}},
    {42, 800, 600, 10, {}, {-720, 540, 80, 1140}, {0, 0, 800, 600}},
    {43, 800, 600, 10, {}, {0, 0, 80, 60}, {0, 0, 80, 60}},
    {44, 800, 600, 10, {}, {0, 540, 80, 600}, {0, 540, 80, 600}},
    {45, 800, 600, 10, {}, {720, 540, 800, 600}, {720, 540, 800, 600}},
    {46, 800, 600, 10, {}, {720, 0, 800, 60}, {720, 0, 800, 60}},
    {47, 800, 600, 10, {}, {0, 0, 1520, 1140}, {0, 0, 80, 60}},
    {48, 800, 600, 10, {}, {0, -540, 1520, 600}, {0, 540, 80, 600}},
    {49, 800, 600, 10, {}, {-720, -540, 800, 600}, {720, 540, 800, 600}},
    {50, 800, 600, 10, {}, {-720, 0, 800, 1140}, {720, 0, 800, 60}},
    {51, 800, 600, 10, {}, {-720, -540, 1520, 1140}, {360, 270, 440, 330}},
    {52, 800, 600, 10, {}, {360, 270, 440, 330}, {0, 0, 800, 600}},
    {53, 800, 600, 10, {}, {360, 270, 440, 330}, {360, 270, 440, 330}},
    {54, 800, 600, 10, {{0, 0, 800, 30}, {0, 570, 800, 600}, {0, 0, 40, 600}}, {760, 0, 800, 600}, {760, 0, 800, 600}},
    {55, 800, 600, 10, {{0, 0, 41, 31}, {0, 569, 41, 600}, {759, 569, 800, 600}}, {759, 0, 800, 31}, {759, 0, 800, 31}},
    {56, 800, 600, 10, {{0, 0, 41, 31}, {0, 570, 41, 600}, {760, 570, 800, 600}}, {760, 0, 800, 31}, {401, 0, 800, 301}},
    {57, 800, 600, 10, {{-360, 0, 41, 301}, {399, -270, 800, 31}, {760, 299, 1160, 600}}, {0, 570, 401, 870}, {0, 301, 401, 600}},
    {1, 600, 800, 33, {}, {402, 0, 600, 800}, {0, 0, 600, 800}},
    {2, 600, 800, 33, {}, {0, 0, 198, 800}, {0, 0, 600, 800}},
    {3, 600, 800, 33, {}, {402, 0, 1002, 800}, {0, 0, 600, 800}},
    {4, 600, 800, 33, {}, {-402, 0, 198, 800}, {0, 0, 600, 800}},
    {5, 600, 800, 33, {}, {0, 0, 198, 800}, {0, 0, 198, 800}},
    {6, 600, 800, 33, {}, {402, 0, 600, 800}, {402, 0, 600, 800}},
    {7, 600, 800, 33, {}, {0, 0, 1002, 800}, {0, 0, 198, 800}},
    {8, 600, 800, 33, {}, {-402, 0, 600, 800}, {402, 0, 600, 800}},
    {9, 600, 800, 33, {}, {-402, 0, 1002, 800}, {201, 0, 399, 800}},
    {10, 600, 800, 33, {}, {201, 0, 399, 800}, {0, 0, 600, 800}},
    {11, 600, 800, 33, {}, {201, 0, 399, 800}, {201, 0, 399, 800}},
    {12, 600, 800, 33, {{0, 0, 100, 800}}, {500, 0, 600, 800}, {500, 0, 600, 800}},
    {13, 600, 800, 33, {{0, 0, 100, 800}}, {500, 0, 600, 800}, {300, 0, 600, 800}},
    {14, 600, 800, 33, {{198, 0, 258, 800}}, {0, 0, 198, 800}, {0, 0, 198, 800}},
    {15, 600, 800, 33, {{342, 0, 402, 800}}, {402, 0, 600, 800}, {402, 0, 600, 800}},
    {16, 600, 800, 33, {{0, 0, 198, 800}}, {198, 0, 600, 800}, {198, 0, 228, 800}},
    {17, 600, 800, 33, {{402, 0, 600, 800}}, {0, 0, 402, 800}, {372, 0, 402, 800}},
    {18, 600, 800, 33, {}, {0, 536, 600, 800}, {0, 0, 600, 800}},
    {19, 600, 800, 33, {}, {0, 0, 600, 264}, {0, 0, 600, 800}},
    {20, 600, 800, 33, {}, {0, 536, 600, 1336}, {0, 0, 600, 800}},
    {21, 600, 800, 33, {}, {0, -536, 600, 264}, {0, 0, 600, 800}},
    {22, 600, 800, 33, {}, {0, 0, 600, 264}, {0, 0, 600, 264}},
    {23, 600, 800, 33, {}, {0, 536, 600, 800}, {0, 536, 600, 800}},
    {24, 600, 800, 33, {}, {0, 0, 600, 1336}, {0, 0, 600, 264}},
    {25, 600, 800, 33, {}, {0, -536, 600, 800}, {0, 536, 600, 800}},
    {26, 600, 800, 33, {}, {0, -536, 600, 1336}, {0, 268, 600, 532}},
    {27, 600, 800, 33, {}, {0, 268, 600, 532}, {0, 0, 600, 800}},
    {28, 600, 800, 33, {}, {0, 268, 600, 532}, {0, 268, 600, 532}},
    {29, 600, 800, 33, {{0, 0, 600, 133}}, {0, 667, 600, 800}, {0, 667, 600, 800}},
    {30, 600, 800, 33, {{0, 0, 600, 133}}, {0, 667, 600, 800}, {0, 400, 600, 800}},
    {31, 600, 800, 33, {{0, 264, 600, 344}}, {0, 0, 600, 264}, {0, 0, 600, 264}},
    {32, 600, 800, 33, {{0, 456, 600, 536}}, {0, 536, 600, 800}, {0, 536, 600, 800}},
    {33, 600, 800, 33, {{0, 0, 600, 264}}, {0, 264, 600, 800}, {0, 264, 600, 304}},
    {34, 600, 800, 33, {{0, 536, 600, 800}}, {0, 0, 600, 536}, {0, 496, 600, 536}},
    {35, 600, 800, 33, {}, {402, 536, 600, 800}, {0, 0, 600, 800}},
    {36, 600, 800, 33, {}, {402, 0, 600, 264}, {0, 0, 600, 800}},
    {37, 600, 800, 33, {}, {0, 0, 198, 264}, {0, 0, 600, 800}},
    {38, 600, 800, 33, {}, {0, 536, 198, 800}, {0, 0, 600, 800}},
    {39, 600, 800, 33, {}, {402, 536, 1002, 1336}, {0, 0, 600, 800}},
    {40, 600, 800, 33, {}, {402, -536, 1002, 264}, {0, 0, 600, 800}},
    {41, 600, 800, 33, {}, {-402, -536, 198, 264}, {0, 0, 600, 800}},
    {42, 600, 800, 33, {}, {-402, 536, 198, 1336}, {0, 0, 600, 800}},
    {43, 600, 800, 33, {}, {0, 0, 198, 264}, {0, 0, 198, 264}},
    {44, 600, 800, 33, {}, {0, 536, 198, 800}, {0, 536, 198, 800}},
    {45, 600, 800, 33, {}, {402, 536, 600, 800}, {402, 536, 600, 800}},
    {46, 600, 800, 33, {}, {402, 0, 600, 264}, {402, 0, 600, 264}},
    {47, 600, 800, 33, {}, {0, 0, 1002, 1336}, {0, 0, 198, 264}},
    {48, 600, 800, 33, {}, {0, -536, 1002, 800}, {0, 536, 198, 800}},
    {49, 600, 800, 33, {}, {-402, -536, 600, 800}, {402, 536, 600, 800}},
    {50, 600, 800, 33, {}, {-402, 0, 600, 1336}, {402, 0, 600, 264}},
    {51, 600, 800, 33, {}, {-402, -536, 1002, 1336}, {201, 268, 399, 532}},
    {52, 600, 800, 33, {}, {201, 268, 399, 532}, {0, 0, 600, 800}},
    {53, 600, 800, 33, {}, {201, 268, 399, 532}, {201, 268, 399, 532}},
    {54, 600, 800, 33, {{0, 0, 600, 132}, {0, 668, 600, 800}, {0, 0, 99, 800}}, {501, 0, 600, 800}, {501, 0, 600, 800}},
    {55, 600, 800, 33, {{0, 0, 100, 133}, {0, 667, 100, 800}, {500, 667, 600, 800}}, {500, 0, 600, 133}, {500, 0, 600, 133}},
    {56, 600, 800, 33, {{0, 0, 100, 133}, {0, 668, 100, 800}, {501, 668, 600, 800}}, {501, 0, 600, 133}, {301, 0, 600, 401}},
    {57, 600, 800, 33, {{-201, 0, 100, 401}, {299, -268, 600, 133}, {501, 399, 801, 800}}, {0, 668, 301, 1068}, {0, 401, 301, 800}},
    {1, 101, 37, 77, {}, {23, 0, 101, 37}, {0, 0, 101, 37}},
    {2, 101, 37, 77, {}, {0, 0, 78, 37}, {0, 0, 101, 37}},
    {3, 101, 37, 77, {}, {23, 0, 124, 37}, {0, 0, 101, 37}},
    {4, 101, 37, 77, {}, {-23, 0, 78, 37}, {0, 0, 101, 37}},
    {5, 101, 37, 77, {}, {0, 0, 78, 37}, {0, 0, 78, 37}},
    {6, 101, 37, 77, {}, {23, 0, 101, 37}, {23, 0, 101, 37}},
    {7, 101, 37, 77, {}, {0, 0, 124, 37}, {0, 0, 78, 37}},
    {8, 101, 37, 77, {}, {-23, 0, 101, 37}, {23, 0, 101, 37}},
    {9, 101, 37, 77, {}, {-23, 0, 124, 37}, {11, 0, 89, 37}},
    {10, 101, 37, 77, {}, {11, 0, 89, 37}, {0, 0, 101, 37}},
    {11, 101, 37, 77, {}, {11, 0, 89, 37}, {11, 0, 89, 37}},
    {12, 101, 37, 77, {{0, 0, 40, 37}}, {61, 0, 101, 37}, {61, 0, 101, 37}},
    {13, 101, 37, 77, {{0, 0, 40, 37}}, {61, 0, 101, 37}, {50, 0, 101, 37}},
    {14, 101, 37, 77, {{78, 0, 88, 37}}, {0, 0, 78, 37}, {0, 0, 78, 37}},
    {15, 101, 37, 77, {{13, 0, 23, 37}}, {23, 0, 101, 37}, {23, 0, 101, 37}},
    {16, 101, 37, 77, {{0, 0, 78, 37}}, {78, 0, 101, 37}, {78, 0, 83, 37}},
    {17, 101, 37, 77, {{23, 0, 101, 37}}, {0, 0, 23, 37}, {18, 0, 23, 37}},
    {18, 101, 37, 77, {}, {0, 8, 101, 37}, {0, 0, 101, 37}},
    {19, 101, 37, 77, {}, {0, 0, 101, 29}, {0, 0, 101, 37}},
    {20, 101, 37, 77, {}, {0, 8, 101, 45}, {0, 0, 101, 37}},
    {21, 101, 37, 77, {}, {0, -8, 101, 29}, {0, 0, 101, 37}},
    {22, 101, 37, 77, {}, {0, 0, 101, 29}, {0, 0, 101, 29}},
    {23, 101, 37, 77, {}, {0, 8, 101, 37}, {0, 8, 101, 37}},
    {24, 101, 37, 77, {}, {0, 0, 101, 45}, {0, 0, 101, 29}},
    {25, 101, 37, 77, {}, {0, -8, 101, 37}, {0, 8, 101, 37}},
    {26, 101, 37, 77, {}, {0, -8, 101, 45}, {0, 4, 101, 33}},
    {27, 101, 37, 77, {}, {0, 4, 101, 33}, {0, 0, 101, 37}},
    {28, 101, 37, 77, {}, {0, 4, 101, 33}, {0, 4, 101, 33}},
    {29, 101, 37, 77, {{0, 0, 101, 15}}, {0, 22, 101, 37}, {0, 22, 101, 37}},
    {30, 101, 37, 77, {{0, 0, 101, 15}}, {0, 22, 101, 37}, {0, 18, 101, 37}},
    {31, 101, 37, 77, {{0, 29, 101, 32}}, {0, 0, 101, 29}, {0, 0, 101, 29}},
    {32, 101, 37, 77, {{0, 5, 101, 8}}, {0, 8, 101, 37}, {0, 8, 101, 37}},
    {33, 101, 37, 77, {{0, 0, 101, 29}}, {0, 29, 101, 37}, {0, 29, 101, 30}},
    {34, 101, 37, 77, {{0, 8, 101, 37}}, {0, 0, 101, 8}, {0, 7, 101, 8}},
    {35, 101, 37, 77, {}, {23, 8, 101, 37}, {0, 0, 101, 37}},
    {36, 101, 37, 77, {}, {23, 0, 101, 29}, {0, 0, 101, 37}},
    {37, 101, 37, 77, {}, {0, 0, 78, 29}, {0, 0, 101, 37}},
    {38, 101, 37, 77, {}, {0, 8, 78, 37}, {0, 0, 101, 37}},
    {39, 101, 37, 77, {}, {23, 8, 124, 45}, {0, 0, 101, 37}},
    {40, 101, 37, 77, {}, {23, -8, 124, 29}, {0, 0, 101, 37}},
    {41, 101, 37, 77, {}, {-23, -8, 78, 29}, {0, 0, 101, 37}},
    {42, 101, 37, 77, {}, {-23, 8, 78, 45}, {0, 0, 101, 37}},
    {43, 101, 37, 77, {}, {0, 0, 78, 29}, {0, 0, 78, 29}},
    {44, 101, 37, 77, {}, {0, 8, 78, 37}, {0, 8, 78, 37}},
    {45, 101, 37, 77, {}, {23, 8, 101, 37}, {23, 8, 101, 37}},
    {46, 101, 37, 77, {}, {23, 0, 101, 29}, {23, 0, 101, 29}},
    {47, 101, 37, 77, {}, {0, 0, 124, 45}, {0, 0, 78, 29}},
    {48, 101, 37, 77, {}, {0, -8, 124, 37}, {0, 8, 78, 37}},
    {49, 101, 37, 77, {}, {-23, -8, 101, 37}, {23, 8, 101, 37}},
    {50, 101, 37, 77, {}, {-23, 0, 101, 45}, {23, 0, 101, 29}},
    {51, 101, 37, 77, {}, {-23, -8, 124, 45}, {11, 4, 89, 33}},
    {52, 101, 37, 77, {}, {11, 4, 89, 33}, {0, 0, 101, 37}},
    {53, 101, 37, 77, {}, {11, 4, 89, 33}, {11, 4, 89, 33}},
    {54, 101, 37, 77, {{0, 0, 101, 14}, {0, 23, 101, 37}, {0, 0, 39, 37}}, {62, 0, 101, 37}, {62, 0, 101, 37}},
    {55, 101, 37, 77, {{0, 0, 40, 15}, {0, 22, 40, 37}, {61, 22, 101, 37}}, {61, 0, 101, 15}, {61, 0, 101, 15}},
    {56, 101, 37, 77, {{0, 0, 40, 15}, {0, 23, 40, 37}, {62, 23, 101, 37}}, {62, 0, 101, 15}, {51, 0, 101, 19}},
    {57, 101, 37, 77, {{-11, 0, 40, 19}, {49, -4, 101, 15}, {62, 17, 112, 37}}, {0, 23, 51, 41}, {0, 19, 51, 37}},
};

}  // namespace

// Checks each row twice: first the reported rectangles against the table, then the screen pixel by
// pixel against the union of the reported pieces. The second check finds a style that reports a
// strip without painting it, or paints more than it reports.
TEST(ClassicRectangleStyles, PiecesAndFinalRectanglesFollowEachRow) {
  for (const RectCase& c : kRectCases) {
    Bitmap picture = Picture(c.w, c.h);
    Frame f = RunStyle(c.style, c.w, c.h, c.progress, picture);
    SCOPED_TRACE(testing::Message() << "style " << c.style << " " << c.w << "x" << c.h
                                    << " progress " << c.progress);
    EXPECT_EQ(f.result.Kind, ClassicKind::Rectangle);
    EXPECT_EQ(f.result.DestRect, c.dest);
    EXPECT_EQ(f.result.SourceRect, c.source);
    // Comparing vectors also compares order and count, so the same strips reported in another
    // order fail.
    EXPECT_EQ(f.pieces, c.pieces);
    // The region field belongs to the other family and must stay unset here, not merely empty.
    EXPECT_FALSE(f.result.StyleRegion.has_value());
    // Every piece is already on the screen, and nothing else is.
    Region drawn;
    // A union, because pieces may overlap: in style 54 the left strip crosses the top and bottom
    // ones. Pieces may also start outside the frame, as at -360 in style 57, but the loops below
    // look only at pixels inside it.
    for (const Rect& p : f.pieces) drawn = drawn.Union(Region::FromRect(p));
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        bool changed = f.screen.Pixel(x, y) != kOld;
        // The mirrored roll reaches one pixel beyond its destination on both sides.
        bool rollEdge = (c.style == 14 || c.style == 15) && !f.pieces.empty() &&
                        (x == f.pieces[0].Left - 1 || x == f.pieces[0].Right);
        // The same for the rolls that move up or down. Style 31 at 10 on 800 x 600 reports rows 60
        // to 89, so rows 59 and 90 are the ones left out.
        bool rollEdgeV = (c.style == 31 || c.style == 32) && !f.pieces.empty() &&
                         (y == f.pieces[0].Top - 1 || y == f.pieces[0].Bottom);
        // These edge lines may be painted although no reported piece contains them, so the
        // comparison below would fail on them. The test of style 14 further down checks such edge
        // columns against exact pixels.
        if (rollEdge || rollEdgeV) continue;
        // ASSERT leaves the whole test at the first wrong pixel. With EXPECT one wrong strip on
        // 800 x 600 could print many thousands of failures, but this way the rows after the
        // failing one are not run.
        ASSERT_EQ(changed, drawn.Contains(x, y)) << x << "," << y;
      }
  }
}

// Does the caller's part as well: the style only names the two rectangles, and the test makes the
// final copy from them.
TEST(ClassicRectangleStyles, ExpandSqueezesTheWholePictureIntoTheGrowingPart) {
  // Style 1 at 50 on 800 x 600: the whole picture squeezed into (400, 0, 800, 600).
  Bitmap picture = Picture(800, 600);
  Frame f = RunStyle(1, 800, 600, 50, picture);
  EXPECT_EQ(f.result.DestRect, (Rect{400, 0, 800, 600}));
  EXPECT_EQ(f.result.SourceRect, (Rect{0, 0, 800, 600}));
  // Needed because style 1 reports no pieces and has painted nothing so far. Without this copy the
  // screen would still be the old colour throughout.
  gfx::StretchCopy(f.screen, f.result.DestRect, picture, f.result.SourceRect);
  // Halved: each target pixel samples the source pixel under its centre.
  EXPECT_EQ(f.screen.Pixel(400, 10), picture.Pixel(1, 10));
  // Column 401 is number 1 of 400 target columns, each standing for two source columns. Its centre
  // lies at 1.5 * 2 = 3, hence source column 3. In the same way column 400 gives 0.5 * 2 = 1, and
  // column 799 gives 399.5 * 2 = 799.
  EXPECT_EQ(f.screen.Pixel(401, 10), picture.Pixel(3, 10));
  EXPECT_EQ(f.screen.Pixel(799, 599), picture.Pixel(799, 599));
  // The column just left of the destination: the copy must not spill over its edge.
  EXPECT_EQ(f.screen.Pixel(399, 10), kOld);
}

// Recomputes the mirrored strip column by column, including the two edge columns that the table
// test leaves out, and then one row of an upward roll.
TEST(ClassicRectangleStyles, UnrollDrawsTheNextStripMirroredBeforeTheReveal) {
  // Style 14 at 10 on 800 x 600: r = 40; (120, 0, 160, 600) of the picture
  // mirrored into (80, 0, 120, 600), one pixel wider on each side.
  Bitmap picture = Picture(800, 600);
  Frame f = RunStyle(14, 800, 600, 10, picture);
  // ASSERT, since the column numbers in the loop below hold only for this piece.
  ASSERT_EQ(f.pieces, (std::vector<Rect>{{80, 0, 120, 600}}));
  // 42 target columns, 79 to 120, are filled from the 40 picture columns 120 to 159.
  for (int x = 79; x <= 120; ++x) {
    // The centre of target column i, scaled from 42 columns to 40; 84 is 2 * 42, which keeps the
    // sum in whole numbers. i = 0 gives 40 / 84 = 0 and so picture column 159; i = 41 gives 3320 /
    // 84 = 39 and so column 120. Subtracting j from 159 is what mirrors the strip.
    int i = x - 79, j = ((2 * i + 1) * 40) / 84;
    EXPECT_EQ(f.screen.Pixel(x, 7), picture.Pixel(159 - j, 7)) << x;
  }
  // Columns 78 and 121 are the first ones beyond the widened strip, so it may be wider by one
  // pixel on each side and no more.
  EXPECT_EQ(f.screen.Pixel(78, 7), kOld);
  EXPECT_EQ(f.screen.Pixel(121, 7), kOld);
  // Vertical roll of style 32 near the end: r = (H - Y) / 2 once H - Y < H / 5.
  Frame g = RunStyle(32, 800, 600, 90, picture);
  // At 90 Y is 540, so H - Y = 60. That is less than H / 5 = 120, and the roll shrinks to r = 30,
  // which puts it on rows 30 to 59, directly above the revealed part.
  ASSERT_EQ(g.pieces, (std::vector<Rect>{{0, 30, 800, 60}}));
  EXPECT_EQ(g.result.DestRect, (Rect{0, 60, 800, 600}));
  // The widened strip covers the 32 rows 29 to 60, so row 30 has index 1. The sample is (2 * 1 +
  // 1) * 30 / 64 = 1, counted back from row 29, which gives picture row 28.
  EXPECT_EQ(g.screen.Pixel(5, 30), picture.Pixel(5, 0 + 29 - ((2 * 1 + 1) * 30) / 64));
}

TEST(ClassicRectangleStyles, PiecesDrawnAtProgressZeroStay) {
  // At 0 the extra strips are still drawn: the one-pixel column of 12 and 13.
  Bitmap picture = Picture(40, 20);
  // 12 copies column 0 as it is; 13 squeezes (0, 0, 21, 20) into that column.
  for (auto [style, column] : {std::pair{12, 0}, std::pair{13, 10}}) {
    // A frame at progress 0 is not simply the old screen: these two styles already put their first
    // column on it.
    Frame f = RunStyle(style, 40, 20, 0, picture);
    EXPECT_EQ(f.pieces, (std::vector<Rect>{{0, 0, 1, 20}}));
    // Style 13 has 21 source columns for one target column, whose centre falls on 21 / 2 = 10.
    // Style 12 copies a single column, so column 0 stays column 0.
    EXPECT_EQ(f.screen.Pixel(0, 19), picture.Pixel(column, 19));
    EXPECT_EQ(f.screen.Pixel(1, 19), kOld);
  }
}

namespace {

using Expect = std::function<std::optional<Region>(int W, int H, int X, int Y, int Band, int P)>;
// A style number and a function that builds its expected region. The function takes W, H, X, Y,
// Band and progress in this order. It returns an optional because the random squares may choose
// nothing. For a random builder it must make the same call as the style, or the two would draw
// different numbers.
struct RegionCase {
  int style;
  Expect expect;
};

// Each region style against the shape its row names, built directly. For
// the random builders both sides start from the same generator state.
const std::vector<RegionCase> kRegionCases = {
    {58, [](int W, int H, int X, int, int, int) { return Region::FromRoundRect(-2 * W, -5, 2 * X, H + 5, 2 * W, 2 * W); }},
    {59, [](int W, int H, int X, int, int, int) { return Region::FromRoundRect(W - 2 * X, -5, 3 * W, H + 5, 2 * W, 2 * W); }},
    {60, [](int W, int H, int X, int, int B, int) { return BarsRegion(2 * X, 0, W, H, B, 1, 0); }},
    {61, [](int W, int H, int X, int, int B, int) { return BarsRegion(2 * X, 0, W, H, B, 2, 0); }},
    {62, [](int W, int H, int X, int, int B, int) { return BarsRegion(2 * X, 0, W, H, B, 4, 0); }},
    {63, [](int W, int H, int X, int, int B, int) { return BarsRegion(2 * X, 0, W, H, B, 5, 0); }},
    {64, [](int W, int H, int X, int, int, int) { return BarsRegion(X, 0, W, H, 0, 3, 0); }},
    {65, [](int W, int H, int X, int, int, int) { return UnevenShredRegion(X, 0, W, H, 1, 0); }},
    {66, [](int W, int H, int X, int, int, int) { return UnevenShredRegion(X, 0, W, H, 2, 0); }},
    {67, [](int W, int H, int X, int, int, int) { return UnevenShredRegion(X, 0, W, H, 3, 0); }},
    {68, [](int W, int H, int X, int, int, int) { return UnevenShredRegion(X, 0, W, H, 4, 0); }},
    {69, [](int W, int H, int, int Y, int, int) { return Region::FromRoundRect(-5, -2 * H, W + 5, 2 * Y, 2 * H, 2 * H); }},
    {70, [](int W, int H, int, int Y, int, int) { return Region::FromRoundRect(-5, H - 2 * Y, W + 5, 3 * H, 2 * H, 2 * H); }},
    {71, [](int W, int H, int, int Y, int B, int) { return BarsRegion(0, 2 * Y, W, H, B, 0, 1); }},
    {72, [](int W, int H, int, int Y, int B, int) { return BarsRegion(0, 2 * Y, W, H, B, 0, 2); }},
    {73, [](int W, int H, int, int Y, int B, int) { return BarsRegion(0, 2 * Y, W, H, B, 0, 4); }},
    {74, [](int W, int H, int, int Y, int B, int) { return BarsRegion(0, 2 * Y, W, H, B, 0, 5); }},
    {75, [](int W, int H, int, int Y, int, int) { return BarsRegion(0, Y, W, H, 0, 0, 3); }},
    {76, [](int W, int H, int, int Y, int, int) { return UnevenShredRegion(0, Y, W, H, 0, 1); }},
    {77, [](int W, int H, int, int Y, int, int) { return UnevenShredRegion(0, Y, W, H, 0, 2); }},
    {78, [](int W, int H, int, int Y, int, int) { return UnevenShredRegion(0, Y, W, H, 0, 3); }},
    {79, [](int W, int H, int, int Y, int, int) { return UnevenShredRegion(0, Y, W, H, 0, 4); }},
    {80, [](int W, int H, int X, int Y, int, int) { return Region::FromRoundRect(-2 * W, -2 * H, 2 * X, 2 * Y, 2 * W, 2 * H); }},
    {81, [](int W, int H, int X, int Y, int, int) { return Region::FromRoundRect(W - 2 * X, -2 * H, 3 * W, 2 * Y, 2 * W, 2 * H); }},
    {82, [](int W, int H, int X, int Y, int, int) { return Region::FromRoundRect(-2 * W, H - 2 * Y, 2 * X, 3 * H, 2 * W, 2 * H); }},
    {83, [](int W, int H, int X, int Y, int, int) { return Region::FromRoundRect(W - 2 * X, H - 2 * Y, 3 * W, 3 * H, 2 * H, 2 * H); }},
    {84, [](int W, int H, int X, int Y, int, int) { return Region::FromRoundRect(W / 2 - X, H / 2 - Y, W / 2 + X, H / 2 + Y, 9 * X / 5, 9 * Y / 5); }},
    {85, [](int W, int H, int X, int Y, int, int) {
       // The frame without a rounded hole around its centre. The hole reaches W - X to each side,
       // so it is as wide as the frame at half progress and closes at X = W. Before half progress
       // it is larger than the frame, and Xor then also keeps the parts of it that lie outside;
       // InFrame cuts those off where only visible pixels matter.
       return Region::FromRect(0, 0, W, H).Xor(Region::FromRoundRect(X - W / 2, Y - H / 2, 3 * W / 2 - X, 3 * H / 2 - Y, 9 * (W - X) / 5, 9 * (H - Y) / 5)); }},
    {86, [](int W, int H, int X, int Y, int B, int) { return BarsRegion(2 * X, 2 * Y, W, H, B, 1, 1); }},
    {87, [](int W, int H, int X, int Y, int B, int) { return BarsRegion(2 * X, 2 * Y, W, H, B, 1, 2); }},
    {88, [](int W, int H, int X, int Y, int B, int) { return BarsRegion(2 * X, 2 * Y, W, H, B, 2, 1); }},
    {89, [](int W, int H, int X, int Y, int B, int) { return BarsRegion(2 * X, 2 * Y, W, H, B, 2, 2); }},
    {90, [](int W, int H, int X, int Y, int B, int) { return BarsRegion(2 * X, 2 * Y, W, H, B, 4, 4); }},
    {91, [](int W, int H, int X, int Y, int B, int) { return BarsRegion(2 * X, 2 * Y, W, H, B, 4, 5); }},
    {92, [](int W, int H, int X, int Y, int B, int) { return BarsRegion(2 * X, 2 * Y, W, H, B, 5, 4); }},
    {93, [](int W, int H, int X, int Y, int B, int) { return BarsRegion(2 * X, 2 * Y, W, H, B, 5, 5); }},
    {94, [](int W, int H, int X, int Y, int B, int) { return BarsRegion(X, Y, W, H, B, 1, 3); }},
    {95, [](int W, int H, int X, int Y, int B, int) { return BarsRegion(X, Y, W, H, B, 2, 3); }},
    {96, [](int W, int H, int X, int Y, int B, int) { return BarsRegion(X, Y, W, H, B, 3, 1); }},
    {97, [](int W, int H, int X, int Y, int B, int) { return BarsRegion(X, Y, W, H, B, 3, 2); }},
    {98, [](int W, int H, int X, int Y, int, int) { return BarsRegion(X, Y, W, H, 0, 3, 3); }},
    {99, [](int W, int H, int X, int Y, int B, int) {
       // A pixel shows only when both sets of bars hold it, so this shape never shows more than
       // styles 86 and 89, which use the same two sets singly.
       return BarsRegion(2 * X, 2 * Y, W, H, B, 1, 1).Intersect(BarsRegion(2 * X, 2 * Y, W, H, B, 2, 2)); }},
    {100, [](int W, int H, int X, int Y, int, int) { return UnevenShredRegion(X, Y, W, H, 1, 1); }},
    {101, [](int W, int H, int X, int Y, int, int) { return UnevenShredRegion(X, Y, W, H, 1, 2); }},
    {102, [](int W, int H, int X, int Y, int, int) { return UnevenShredRegion(X, Y, W, H, 2, 1); }},
    {103, [](int W, int H, int X, int Y, int, int) { return UnevenShredRegion(X, Y, W, H, 2, 2); }},
    {104, [](int W, int H, int X, int Y, int, int) { return UnevenShredRegion(X, Y, W, H, 1, 3); }},
    {105, [](int W, int H, int X, int Y, int, int) { return UnevenShredRegion(X, Y, W, H, 2, 3); }},
    {106, [](int W, int H, int X, int Y, int, int) { return UnevenShredRegion(X, Y, W, H, 3, 1); }},
    {107, [](int W, int H, int X, int Y, int, int) { return UnevenShredRegion(X, Y, W, H, 3, 2); }},
    {108, [](int W, int H, int X, int Y, int, int) { return UnevenShredRegion(X, Y, W, H, 3, 3); }},
    {109, [](int W, int H, int X, int Y, int, int) { return UnevenShredRegion(X, Y, W, H, 4, 4); }},
    {110, [](int, int, int X, int Y, int, int) { return TriangleRegion(0, 0, 2 * X, 0, 0, 2 * Y); }},
    {111, [](int W, int, int X, int Y, int, int) { return TriangleRegion(W, 0, W - 2 * X, 0, W, 2 * Y); }},
    {112, [](int, int H, int X, int Y, int, int) { return TriangleRegion(0, H, 2 * X, H, 0, H - 2 * Y); }},
    {113, [](int W, int H, int X, int Y, int, int) { return TriangleRegion(W, H, W - 2 * X, H, W, H - 2 * Y); }},
    {114, [](int W, int H, int X, int, int, int) {
       // One triangle grows along the bottom edge from the left, the other along the top edge from
       // the right. At X = W they meet on the diagonal from the top left to the bottom right
       // corner, each filling half the frame.
       return TriangleRegion(0, H, 0, 0, X, H).Union(TriangleRegion(W, H, W, 0, W - X, 0)); }},
    {115, [](int W, int H, int, int Y, int, int) {
       // The pair of style 114 with the moving corners on the side edges: down the right side and
       // up the left. At Y = H both halves meet on the same diagonal.
       return TriangleRegion(W, 0, 0, 0, W, Y).Union(TriangleRegion(W, H, 0, H, 0, H - Y)); }},
    {116, [](int W, int H, int X, int Y, int, int) {
       // Four blades with their tips at the centre of the frame. Each opens clockwise along its
       // own edge: up the left, right along the top, down the right and left along the bottom. At
       // full progress each one fills the quarter between its edge and the centre.
       return TriangleRegion(W / 2, H / 2, 0, H, 0, H - Y)
           .Union(TriangleRegion(0, 0, X, 0, W / 2, H / 2))
           .Union(TriangleRegion(W - X, H, W / 2, H / 2, W, H))
           .Union(TriangleRegion(W / 2, H / 2, W, 0, W, Y)); }},
    {117, [](int W, int H, int X, int, int, int) {
       // The legs of the small triangle in each cell of a 10 x 10 grid. They must grow to twice
       // the cell, since a right triangle covers a rectangle only when its long side passes the
       // far corner. On 160 x 120 at 100, s = 160 / 5 = 32 and e = 24 for cells of 16 x 12, and
       // the line from (32, 0) to (0, 24) goes through (16, 12).
       int s = X / 5, e = gfx::MulDiv(s, H, W);
       Region all;
       for (int i = 0; i < 10; ++i)
         for (int j = 0; j < 10; ++j)
           all = all.Union(TriangleRegion(j * W / 10, i * H / 10, j * W / 10 + s, i * H / 10, j * W / 10, i * H / 10 + e));
       return all; }},
    {123, [](int W, int H, int X, int Y, int, int) { return SpeckleRegion(X, Y, W, H, 1, 0); }},
    {124, [](int W, int H, int X, int Y, int, int) { return SpeckleRegion(X, Y, W, H, 2, 0); }},
    {125, [](int W, int H, int X, int Y, int, int) { return SpeckleRegion(X, Y, W, H, 0, 1); }},
    {126, [](int W, int H, int X, int Y, int, int) { return SpeckleRegion(X, Y, W, H, 0, 2); }},
    {127, [](int W, int H, int, int, int, int P) { return RandomSquaresRegion(W, H, P); }},
};

}  // namespace

// Builds each shape once through its table function and once through the style, from the same
// inputs and the same generator state, and wants both the region and the generator state
// afterwards to agree.
TEST(ClassicRegionStyles, EachStyleBuildsTheShapeOfItsRow) {
  // Wide, tall and uneven sizes with different progress. At 23 twice X is still less than W, while
  // at 61 and 88 it is beyond it, so styles that use 2 * X are tried in both halves of their run.
  struct Shape { int w, h, progress, step; } shapes[] = {{320, 200, 23, 4}, {200, 320, 61, 7}, {97, 53, 88, 4}};
  for (const auto& sh : shapes) {
    Bitmap picture = Picture(sh.w, sh.h);
    // Both sides take their numbers from this one set, so only the shapes are compared here. X and
    // Y themselves are pinned by the rectangle rows.
    FrameInputs in = ComputeFrameInputs(sh.w, sh.h, sh.progress, sh.step);
    for (const RegionCase& c : kRegionCases) {
      SCOPED_TRACE(testing::Message() << "style " << c.style << " " << sh.w << "x" << sh.h);
      SharedRandom::Seed(777);
      std::optional<Region> want = c.expect(in.W, in.H, in.X, in.Y, in.Band, in.Progress);
      // Must be read before the next Seed call, which overwrites the state.
      const std::uint32_t after = SharedRandom::State();
      // Without this second seeding the style would go on where the table function stopped and
      // build another random shape.
      SharedRandom::Seed(777);
      Bitmap screen(sh.w, sh.h, kOld);
      // No callback is passed, so a region style must get along without reporting pieces.
      ClassicResult r = RunClassicStyle(c.style, in, screen, picture, nullptr);
      EXPECT_EQ(r.Kind, ClassicKind::Region);
      // Both sides are optional, so two missing regions also count as equal, as when the random
      // squares choose nothing.
      EXPECT_EQ(r.StyleRegion, want);
      // One draw too many would leave this region right and still shift the numbers for the next
      // user of the shared generator.
      EXPECT_EQ(SharedRandom::State(), after);  // same number of draws
      // The whole frame, because the region alone limits what becomes visible.
      EXPECT_EQ(r.DestRect, (Rect{0, 0, sh.w, sh.h}));
      EXPECT_TRUE(screen.SamePixels(Bitmap(sh.w, sh.h, kOld)));  // the control draws, not the style
    }
  }
}

// Steps each style from 0 to 100 by fives. Nothing that was visible may vanish again in the styles
// without random draws, and at the end the frame must be full, apart from the one pixel of style
// 85.
TEST(ClassicRegionStyles, DeterministicShapesGrowWithProgressAndCoverTheFrameAt100) {
  const int W = 160, H = 120;
  Region frame = Region::FromRect(0, 0, W, H);
  for (const RegionCase& c : kRegionCases) {
    SCOPED_TRACE(testing::Message() << "style " << c.style);
    Bitmap picture = Picture(W, H);
    // Starts empty, so the first step has nothing to lose and passes the check for shrinking.
    Region previous;
    for (int p = 0; p <= 100; p += 5) {
      Frame f = RunStyle(c.style, W, H, p, picture);
      Region now = InFrame(f.result, W, H);
      // These styles draw new random numbers for each frame, so a later frame may well lack pixels
      // that an earlier one had. They are excused from growing, but not from filling the frame at
      // 100.
      bool random = (c.style >= 65 && c.style <= 68) || (c.style >= 76 && c.style <= 79) ||
                    (c.style >= 100 && c.style <= 109) || c.style >= 123;
      if (!random && c.style != 85) {
        // What remains after the subtraction was visible five steps of progress earlier and is
        // gone now.
        EXPECT_TRUE(previous.Subtract(now).IsEmpty()) << "shrinks at progress " << p;
      }
      // After the loop this holds the region at progress 100, which the checks below use.
      previous = now;
    }
    // At 100 the shrinking rounded rectangle of 85 has an empty box, which
    // the system's region call turns into the single pixel left of and
    // above its corner: that pixel stays out (the control draws the whole
    // picture at 100 anyway).
    if (c.style == 85) {
      // On 160 x 120 the missing pixel is (79, 59).
      EXPECT_EQ(previous, frame.Subtract(Region::FromRect(W / 2 - 1, H / 2 - 1, W / 2, H / 2)));
    } else {
      EXPECT_EQ(previous, frame) << "not complete at 100";
    }
  }
}

// Follows the bars through their three stages: growing, jumping to full length as soon as less
// than Band is missing, and then the gaps between them filling up.
TEST(ClassicRegionStyles, BarsJumpToFullLengthWithinBandThenFillTheOddSlots) {
  // Style 60 on 800 x 600 with Step 4: Band = 36.
  Bitmap picture = Picture(800, 600);
  // X is 384. 768 + 36 = 804 passes the width of 800, so the bars are already at full length
  // although 32 columns are still missing.
  Frame at48 = RunStyle(60, 800, 600, 48, picture);  // 2X = 768, 768 + 36 > 800
  Region even;
  // The frame is divided into slots of five rows. The even ones are rows 0 to 4, 10 to 14 and so
  // on, 60 bars in all.
  for (int i = 0; i < 600; i += 10) even = even.Union(Region::FromRect(0, i, 800, i + 5));
  EXPECT_EQ(InFrame(at48.result, 800, 600), even);
  Frame at40 = RunStyle(60, 800, 600, 40, picture);  // 2X = 640: bars of 640 from the right
  // 640 + 36 = 676 is below 800, so no jump yet: 60 bars, five rows high and 640 long, make 192000
  // pixels.
  EXPECT_EQ(InFrame(at40.result, 800, 600).Area(), 60 * 5 * 640);
  EXPECT_TRUE(at40.result.StyleRegion->Contains(160, 0));
  // 800 - 640 = 160 is the first covered column, so column 159 must still be free.
  EXPECT_FALSE(at40.result.StyleRegion->Contains(159, 0));
  Frame at51 = RunStyle(60, 800, 600, 51, picture);  // 2X = 816: odd bars of 16 from the right
  Region odd;
  // What 2X has beyond the width is the length of the odd bars: 816 - 800 = 16, hence columns 784
  // to 799. The even bars stay at full length beside them.
  for (int i = 5; i < 600; i += 10) odd = odd.Union(Region::FromRect(784, i, 800, i + 5));
  EXPECT_EQ(InFrame(at51.result, 800, 600), even.Union(odd));
}

// Mirrors regions box by box to compare corners: 80 against 83, which must differ, and 80 against
// 81, which must match after a shift of one pixel.
TEST(ClassicRegionStyles, CornerCurvesUseTheirOwnEllipses) {
  // 83 uses a 2H x 2H corner ellipse, 80 a 2W x 2H one: mirrored in both
  // axes they would be the same shape only if the ellipses were equal.
  Bitmap picture = Picture(300, 100);
  Region tl = InFrame(RunStyle(80, 300, 100, 40, picture).result, 300, 100);
  Region br = InFrame(RunStyle(83, 300, 100, 40, picture).result, 300, 100);
  std::vector<Rect> flipped;
  // Mirroring swaps the edges: the old right edge becomes the new left one. Taking both from 300
  // and 100 is exact because right and bottom lie just outside the box.
  for (const Rect& b : tl.Boxes()) flipped.push_back({300 - b.Right, 100 - b.Bottom, 300 - b.Left, 100 - b.Top});
  Region tlMirrored = Region::FromRects(flipped.data(), flipped.size());
  EXPECT_NE(br, tlMirrored);
  // On 300 x 100 style 80 rounds with an ellipse of 600 x 200 and style 83 with one of 200 x 200.
  EXPECT_LT(tlMirrored.Area(), br.Area());  // the narrower corner ellipse cuts off less
  // 81 mirrored left to right is 80 moved one pixel: both shapes leave out
  // the last column of their box, which is the right edge of 80 and the
  // outer side of 81. Compared on the columns both frames show.
  Region tr = InFrame(RunStyle(81, 300, 100, 40, picture).result, 300, 100);
  std::vector<Rect> lr;
  // 299 in place of 300 moves the mirrored shape one column to the left, so column x lands on 298
  // - x.
  for (const Rect& b : tr.Boxes()) lr.push_back({299 - b.Right, b.Top, 299 - b.Left, b.Bottom});
  // After that shift column 299 of the frame has no counterpart in the mirrored shape, so only
  // columns 0 to 298 are compared.
  const Region shown = Region::FromRect(0, 0, 299, 100);
  EXPECT_EQ(Region::FromRects(lr.data(), lr.size()).Intersect(shown), tl.Intersect(shown));
  // Two empty regions would be equal as well, so this makes sure that the comparison above was
  // about a real shape.
  EXPECT_FALSE(tl.IsEmpty());
}

// Runs each style twice in a row and then once more from the first seed. The second frame must
// differ from the first and the third must repeat it, so the state of the shared generator alone
// decides the shape.
TEST(ClassicRegionStyles, RandomBuildersDrawAfreshWithoutReseeding) {
  Bitmap picture = Picture(200, 150);
  for (int style : {65, 78, 104, 123, 126, 127}) {
    SCOPED_TRACE(style);
    SharedRandom::Seed(99);
    Frame a = RunStyle(style, 200, 150, 40, picture);
    std::uint32_t afterA = SharedRandom::State();
    // Not seeded again on purpose. A style that set the seed itself would give the same region
    // here and fail below.
    Frame b = RunStyle(style, 200, 150, 40, picture);
    EXPECT_NE(afterA, 99u);                          // it drew from the shared generator
    EXPECT_NE(a.result.StyleRegion, b.result.StyleRegion);  // and draws fresh values every frame
    SharedRandom::Seed(99);
    Frame again = RunStyle(style, 200, 150, 40, picture);
    EXPECT_EQ(again.result.StyleRegion, a.result.StyleRegion);
  }
}

TEST(ClassicRegionStyles, RandomSquaresMayChooseNothingOnATinyPicture) {
  // 20 x 20 at Progress 1: d = 1, 400 squares each chosen with chance 1/100.
  Bitmap picture = Picture(20, 20);
  int emptyFrames = 0;
  for (std::uint32_t seed = 1; seed <= 2000; ++seed) {
    // Fixed seeds 1 to 2000 make the count the same on each run, although it is a matter of
    // chance.
    SharedRandom::Seed(seed);
    Frame f = RunStyle(127, 20, 20, 1, picture);
    // When no square is chosen the style returns no region at all, so this counts missing regions,
    // not empty ones.
    if (!f.result.StyleRegion) ++emptyFrames;
  }
  // The chance that all 400 squares are passed over is 0.99 to the power of 400, about 0.018,
  // which makes some 36 frames in 2000. The limits of 5 and 150 lie far from that on both sides.
  EXPECT_GT(emptyFrames, 5);     // about 1.8 % of the frames
  EXPECT_LT(emptyFrames, 150);
  // Progress 0 never chooses a square; Progress 100 chooses all of them.
  EXPECT_FALSE(RunStyle(127, 20, 20, 0, picture).result.StyleRegion.has_value());
  Frame all = RunStyle(127, 50, 40, 100, Picture(50, 40));  // d = 0 + 10 = 10
  // The squares begin one square's width outside the frame, at -10, and the style returns them
  // uncut.
  EXPECT_EQ(*all.result.StyleRegion, Region::FromRect(-10, -10, 50, 40));
}

TEST(ClassicSelfDrawingStyles, FadeBlendsEveryByteWithTruncatedProducts) {
  // Screen byte = row, picture byte = column: every pair of byte values.
  Bitmap screen0(256, 256), picture(256, 256);
  // Red is the row on the screen and the column in the picture, so the 65536 pixels hold each pair
  // of two byte values once. Green and blue add other mixtures.
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      screen0.SetPixel(x, y, gfx::RGB(y, 255 - y, y / 2));
      picture.SetPixel(x, y, gfx::RGB(x, x / 3, 255 - x));
    }
  for (int p : {0, 1, 33, 50, 99, 100}) {
    // A fresh copy for each progress, since the style blends in place and the expected values need
    // the untouched screen0.
    Bitmap screen = screen0;
    FrameInputs in = ComputeFrameInputs(256, 256, p, 4);
    ClassicResult r = RunClassicStyle(118, in, screen, picture, nullptr);
    EXPECT_EQ(r.Kind, ClassicKind::SelfDrawn);
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) {
        gfx::Color d = screen0.Pixel(x, y), s = picture.Pixel(x, y);
        // Each product is divided and cut off by itself before the sum. At 33 with both bytes 255
        // this gives 170 + 84 = 254; one division after adding would give 255. At 0 and 100 one
        // part is zero and the other exact, so screen or picture comes out unchanged.
        auto mix = [p](int dv, int sv) { return dv * (100 - p) / 100 + sv * p / 100; };
        ASSERT_EQ(screen.Pixel(x, y),
                  gfx::RGB(mix(gfx::RedOf(d), gfx::RedOf(s)), mix(gfx::GreenOf(d), gfx::GreenOf(s)),
                           mix(gfx::BlueOf(d), gfx::BlueOf(s))))
            << x << "," << y << " at " << p;
      }
  }
}

// Recomputes the turned picture by going from each screen pixel back to the picture pixel it
// shows, which leaves no holes in the result.
TEST(ClassicSelfDrawingStyles, PivotsSwingThePictureInAboutACornerJustOutside) {
  const int W = 23, H = 17;
  Bitmap picture = Picture(W, H);
  // The centres lie one pixel outside the four corners. That makes the start empty: after a
  // quarter turn about (-1, -1) a screen pixel asks for column -1 - dy, and as dy is at least 1
  // this is outside the picture. About (0, 0) the top row would still find column 0.
  struct Pivot { int style, cx, cy; } pivots[] = {{119, -1, -1}, {120, -1, H}, {121, W, -1}, {122, W, H}};
  for (const auto& pv : pivots) {
    SCOPED_TRACE(pv.style);
    // At 0 the picture is a quarter turn away: nothing of it shows. At 100 it is in place.
    EXPECT_TRUE(RunStyle(pv.style, W, H, 0, picture).screen.SamePixels(Bitmap(W, H, kOld)));
    EXPECT_TRUE(RunStyle(pv.style, W, H, 100, picture).screen.SamePixels(picture));
    for (int p : {1, 37, 50, 80}) {
      Frame f = RunStyle(pv.style, W, H, p, picture);
      EXPECT_EQ(f.result.Kind, ClassicKind::SelfDrawn);
      // From a quarter turn at 0 down to no turn at 100; at 50 it is 45 degrees.
      double a = (100 - p) * M_PI / 200, s = std::sin(a), c = std::cos(a);
      int changed = 0;
      for (int n = 0; n < H; ++n)
        for (int m = 0; m < W; ++m) {
          int dx = m - pv.cx, dy = n - pv.cy;
          // The turned offset is rounded first and the centre added afterwards. For style 119 at
          // 50, screen pixel (2, 0) has the offsets 3 and 1: u = -1 + round(1.41) = 0 and v = -1 +
          // round(2.83) = 2, so it shows picture pixel (0, 2).
          int u = pv.cx + int(std::nearbyint(dx * c - dy * s));
          int v = pv.cy + int(std::nearbyint(dx * s + dy * c));
          // A screen pixel whose source falls outside the picture must keep the old colour, so the
          // style may not clear the background or clamp to the edge.
          bool in = u >= 0 && u < W && v >= 0 && v < H;
          ASSERT_EQ(f.screen.Pixel(m, n), in ? picture.Pixel(u, v) : kOld) << m << "," << n << " at " << p;
          changed += in;
        }
      if (p == 1) {
        // W * H / 10 is 39 of the 391 pixels.
        EXPECT_LT(changed, W * H / 10);  // turned by about 89 degrees: almost nothing
      }
    }
  }
}

// Pins which numbers belong to which family, with the self-drawing styles 118 to 122 lying between
// two groups of region styles.
TEST(ClassicStyles, KindsFollowTheFamiliesAndOtherNumbersAreRejected) {
  Bitmap picture = Picture(30, 20);
  for (int style = 1; style <= 127; ++style) {
    ClassicKind want = style <= 57 ? ClassicKind::Rectangle
                       : (style >= 118 && style <= 122) ? ClassicKind::SelfDrawn
                                                        : ClassicKind::Region;
    // The kind depends on the number alone: style 127 must say Region even for a frame in which it
    // chose no square.
    EXPECT_EQ(RunStyle(style, 30, 20, 50, picture).result.Kind, want) << style;
  }
  Bitmap screen(30, 20);
  FrameInputs in = ComputeFrameInputs(30, 20, 50, 4);
  // 0 and 128 are the direct neighbours of the valid range, so a limit that is off by one shows
  // here. A wrong number must throw and not return some default result.
  EXPECT_THROW(RunClassicStyle(0, in, screen, picture, nullptr), std::invalid_argument);
  EXPECT_THROW(RunClassicStyle(128, in, screen, picture, nullptr), std::invalid_argument);
}
