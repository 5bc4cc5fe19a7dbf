// The effect table: the name of every style 1..172 and, for the procedure
// styles 128..172, the procedure that draws its frames. Slots 1..127 carry
// only a name: the display control draws the classic styles itself, and a few
// of those names (33, 34, 117, 119..127) do not describe what the control
// draws for that number.
#include "transitions/ShowEffects.h"

#include "transitions/ProcedureStyles.h"

#include <stdexcept>
#include <string>

namespace transitions {

namespace {

// Index k - 1 holds style k.
constexpr TEffect kEffects[EffectCount] = {
    /*   1 */ {"Expand from right", nullptr},
    /*   2 */ {"Expand from left", nullptr},
    /*   3 */ {"Slide in from right", nullptr},
    /*   4 */ {"Slide in from left", nullptr},
    /*   5 */ {"Reveal from left", nullptr},
    /*   6 */ {"Reveal from right", nullptr},
    /*   7 */ {"Expand in from right", nullptr},
    /*   8 */ {"Expand in from left", nullptr},
    /*   9 */ {"Expand in to middle", nullptr},
    /*  10 */ {"Expand out from middle", nullptr},
    /*  11 */ {"Reveal out from middle", nullptr},
    /*  12 */ {"Reveal in from sides", nullptr},
    /*  13 */ {"Expand in from sides", nullptr},
    /*  14 */ {"Unroll from left", nullptr},
    /*  15 */ {"Unroll from right", nullptr},
    /*  16 */ {"Build up from right", nullptr},
    /*  17 */ {"Build up from left", nullptr},
    /*  18 */ {"Expand from bottom", nullptr},
    /*  19 */ {"Expand from top", nullptr},
    /*  20 */ {"Slide in from bottom", nullptr},
    /*  21 */ {"Slide in from top", nullptr},
    /*  22 */ {"Reveal from top", nullptr},
    /*  23 */ {"Reveal from bottom", nullptr},
    /*  24 */ {"Expand in from bottom", nullptr},
    /*  25 */ {"Expand in from top", nullptr},
    /*  26 */ {"Expand in to middle (horiz)", nullptr},
    /*  27 */ {"Expand out from middle (horiz)", nullptr},
    /*  28 */ {"Reveal from middle (horiz)", nullptr},
    /*  29 */ {"Slide in from top / bottom", nullptr},
    /*  30 */ {"Expand in from top / bottom", nullptr},
    /*  31 */ {"Unroll from top", nullptr},
    /*  32 */ {"Unroll from bottom", nullptr},
    /*  33 */ {"Expand from bottom", nullptr},
    /*  34 */ {"Expand in from top", nullptr},
    /*  35 */ {"Expand from bottom right", nullptr},
    /*  36 */ {"Expand from top right", nullptr},
    /*  37 */ {"Expand from top left", nullptr},
    /*  38 */ {"Expand from bottom left", nullptr},
    /*  39 */ {"Slide in from bottom right", nullptr},
    /*  40 */ {"Slide in from top right", nullptr},
    /*  41 */ {"Slide in from top left", nullptr},
    /*  42 */ {"Slide in from bottom left", nullptr},
    /*  43 */ {"Reveal from top left", nullptr},
    /*  44 */ {"Reveal from bottom left", nullptr},
    /*  45 */ {"Reveal from bottom right", nullptr},
    /*  46 */ {"Reveal from top right", nullptr},
    /*  47 */ {"Appear and Contract to top left", nullptr},
    /*  48 */ {"Appear and Contract to bottom left", nullptr},
    /*  49 */ {"Appear and Contract to bottom right", nullptr},
    /*  50 */ {"Appear and Contract to top right", nullptr},
    /*  51 */ {"Appear and Contract to middle", nullptr},
    /*  52 */ {"Expand out from centre", nullptr},
    /*  53 */ {"Reveal out from centre", nullptr},
    /*  54 */ {"Reveal in to centre", nullptr},
    /*  55 */ {"Quarters Reveal in to middle", nullptr},
    /*  56 */ {"Quarters Expand to middle", nullptr},
    /*  57 */ {"Quarters Slide in to middle", nullptr},
    /*  58 */ {"Curved Reveal from left", nullptr},
    /*  59 */ {"Curved Reveal from right", nullptr},
    /*  60 */ {"Bars in from right", nullptr},
    /*  61 */ {"Bars in from left", nullptr},
    /*  62 */ {"Bars left then right", nullptr},
    /*  63 */ {"Bars right then left", nullptr},
    /*  64 */ {"Bars from both sides", nullptr},
    /*  65 */ {"Uneven shred from right", nullptr},
    /*  66 */ {"Uneven shred from left", nullptr},
    /*  67 */ {"Uneven shred out from middle (horiz)", nullptr},
    /*  68 */ {"Uneven shred in to middle (horiz)", nullptr},
    /*  69 */ {"Curved Reveal from top", nullptr},
    /*  70 */ {"Curved Reveal from bottom", nullptr},
    /*  71 */ {"Bars from bottom", nullptr},
    /*  72 */ {"Bars from top", nullptr},
    /*  73 */ {"Bars top then bottom", nullptr},
    /*  74 */ {"Bars bottom then top", nullptr},
    /*  75 */ {"Bars from top and bottom", nullptr},
    /*  76 */ {"Unven shred from bottom", nullptr},
    /*  77 */ {"Uneven shred from top", nullptr},
    /*  78 */ {"Uneven shred from horizon", nullptr},
    /*  79 */ {"Uneven shred in to horizon", nullptr},
    /*  80 */ {"Curved reveal from top left", nullptr},
    /*  81 */ {"Curved reveal from top right", nullptr},
    /*  82 */ {"Curved reveal from bottom left", nullptr},
    /*  83 */ {"Curved reveal from bottom right", nullptr},
    /*  84 */ {"Elliptic reveal out from centre", nullptr},
    /*  85 */ {"Elliptic reveal in to centre", nullptr},
    /*  86 */ {"Criss Cross reveal from bottom right", nullptr},
    /*  87 */ {"Criss Cross reveal from top right", nullptr},
    /*  88 */ {"Criss Cross reveal from bottom left", nullptr},
    /*  89 */ {"Criss Cross reveal from top left", nullptr},
    /*  90 */ {"Criss Cross reveal bounce from top left", nullptr},
    /*  91 */ {"Criss Cross reveal bounce from bottom left", nullptr},
    /*  92 */ {"Criss Cross reveal bounce from top right", nullptr},
    /*  93 */ {"Criss Cross reveal bounce from bottom right", nullptr},
    /*  94 */ {"Criss Cross reveal from right top and bottom", nullptr},
    /*  95 */ {"Criss Cross reveal from left top and bottom", nullptr},
    /*  96 */ {"Criss Cross reveal from left right and bottom", nullptr},
    /*  97 */ {"Criss Cross reveal from left right and top", nullptr},
    /*  98 */ {"Criss Cross reveal from top left right and bottom", nullptr},
    /*  99 */ {"Criss Cross reveal from bottom left top right", nullptr},
    /* 100 */ {"Uneven shred from bottom and right", nullptr},
    /* 101 */ {"Uneven shred from top and right", nullptr},
    /* 102 */ {"Uneven shred from bottom and left", nullptr},
    /* 103 */ {"Uneven shred from top and left", nullptr},
    /* 104 */ {"Uneven shred from horiz and right", nullptr},
    /* 105 */ {"Uneven shred from horiz and left", nullptr},
    /* 106 */ {"Uneven shred from bottom and vert middle", nullptr},
    /* 107 */ {"Uneven shred from top and vert middle", nullptr},
    /* 108 */ {"Uneven shred from centre", nullptr},
    /* 109 */ {"Uneven shred to centre", nullptr},
    /* 110 */ {"Reveal diagonal from top left", nullptr},
    /* 111 */ {"Reveal diagonal from top right", nullptr},
    /* 112 */ {"Reveal diagonal from bottom left", nullptr},
    /* 113 */ {"Reveal diagonal from bottom right", nullptr},
    /* 114 */ {"Diagonal sweep from top left bottom right anticlockwise", nullptr},
    /* 115 */ {"Diagonal sweep from top left bottom right clockwise", nullptr},
    /* 116 */ {"Starburst clockwise from center", nullptr},
    /* 117 */ {"Starburst anticlockwise from center", nullptr},
    /* 118 */ {"Fade", nullptr},
    /* 119 */ {"Triangular shred", nullptr},
    /* 120 */ {"Pivot from top left", nullptr},
    /* 121 */ {"Pivot from bottom left", nullptr},
    /* 122 */ {"Pivot from top right", nullptr},
    /* 123 */ {"Pivot from bottom right", nullptr},
    /* 124 */ {"Speckle appear from right", nullptr},
    /* 125 */ {"Speckle appear from left", nullptr},
    /* 126 */ {"Speckle appear from bottom", nullptr},
    /* 127 */ {"Speckle appear from top", nullptr},
    /* 128 */ {"Random squares appear", RandomSquaresAppear},
    /* 129 */ {"Push right", PushRight},
    /* 130 */ {"Push left", PushLeft},
    /* 131 */ {"Push and squeeze right", PushAndSqueezeRight},
    /* 132 */ {"Push and squeeze left", PushAndSqueezeLeft},
    /* 133 */ {"Push down", PushDown},
    /* 134 */ {"Push up", PushUp},
    /* 135 */ {"Push and sqeeze down", PushAndSqueezeDown},
    /* 136 */ {"Push and sqeeze up", PushAndSqueezeUp},
    /* 137 */ {"Blind vertically", BlindVertically},
    /* 138 */ {"Blind horizontally", BlindHorizontally},
    /* 139 */ {"Uneven blind from left", UnevenBlindFromLeft},
    /* 140 */ {"Uneven blind from right", UnevenBlindFromRight},
    /* 141 */ {"Uneven blind from top", UnevenBlindFromTop},
    /* 142 */ {"Uneven blind from bottom", UnevenBlindFromBottom},
    /* 143 */ {"Rectangular shred", RectangularShred},
    /* 144 */ {"Sweep clockwise", SweepClockwise},
    /* 145 */ {"Sweep anticlockwise", SweepAnticlockwise},
    /* 146 */ {"Rectangles apear from left and disapear to right", RectanglesFromLeft},
    /* 147 */ {"Rectangles apear from right and disapear to left", RectanglesFromRight},
    /* 148 */ {"Rectangles apear from up and disapear to bottom", RectanglesFromTop},
    /* 149 */ {"Rectangles apear from bottom and disapear to up", RectanglesFromBottom},
    /* 150 */ {"Rotational rectangle in center", RotationalRectangle},
    /* 151 */ {"Rotational star in center", RotationalStar},
    /* 152 */ {"Spiral rectangle", SpiralRectangle},
    /* 153 */ {"Circular shred", CircularShred},
    /* 154 */ {"Reveal V from left", RevealVFromLeft},
    /* 155 */ {"Reveal V from right", RevealVFromRight},
    /* 156 */ {"Reveal V from top", RevealVFromTop},
    /* 157 */ {"Reveal V from bottom", RevealVFromBottom},
    /* 158 */ {"Bow Tie Horizontal", BowTieHorizontal},
    /* 159 */ {"Bow Tie Vertical", BowTieVertical},
    /* 160 */ {"Diagonal Cross In", DiagonalCrossIn},
    /* 161 */ {"Diagonal Cross Out", DiagonalCrossOut},
    /* 162 */ {"Zigzag Horizontal", ZigzagHorizontal},
    /* 163 */ {"Zigzag Vertical", ZigzagVertical},
    /* 164 */ {"Diamond shred", DiamondShred},
    /* 165 */ {"Reveal diamond out from centre", RevealDiamondOut},
    /* 166 */ {"Reveal diamond in to centre", RevealDiamondIn},
    /* 167 */ {"Diagonal Box Out", DiagonalBoxOut},
    /* 168 */ {"Pixelate", Pixelate},
    /* 169 */ {"Dissolve", Dissolve},
    /* 170 */ {"Random Bars Horizontal", RandomBarsHorizontal},
    /* 171 */ {"Random Bars Vertical", RandomBarsVertical},
    /* 172 */ {"Channel Mix", ChannelMix},
};

}  // namespace

// Indexing is one-based for callers and zero-based in storage. The range is checked first, then a
// reference straight into the constant array is handed out, so nothing is copied, the record
// cannot be changed through it, and it stays valid for the whole run. The class holds no data of
// its own, so every TEffectTable object reads the same records. A valid slot says nothing about
// Proc: for styles 1 to 127 it is null, and calling it without a test is undefined, while from 128
// to 172 it can be called.
const TEffect& TEffectTable::operator[](int style) const {
  // Both ends are inclusive: 1 and 172 pass, 0 and 173 do not. The parameter is signed, so the
  // first test also stops negative numbers. Without this line style 0 would reach index -1 and
  // style 173 index 172, both outside the array, since a plain array subscript checks nothing at
  // run time.
  if (style < 1 || style > EffectCount) {
    // The rejected number goes into the text, so style 200 reports "effect table has no slot 200".
    // The throw comes before any read of the array. A caller that takes style numbers from outside
    // has to check them against 1..Count() or be ready to catch this.
    throw std::out_of_range("effect table has no slot " + std::to_string(style));
  }
  // The style number lives only in a row's position: style 128 reads index 127, the
  // RandomSquaresAppear row. The numbers in the row comments are not checked by anything, so a row
  // inserted or removed in the middle shifts every later style by one. The declared size catches
  // half of such slips: a row too many does not compile, but a row too few leaves the last slot
  // with a null Name and a null Proc. EffectCount and the rows therefore have to change together.
  return kEffects[style - 1];
}

// A const object at namespace scope is private to its source file by default; the extern
// declaration in the included header is what lets other files link to this one. The object has no
// members to set up and the array behind it is a compile-time constant, so lookups already work
// while other static objects are being constructed. Should the class gain a data member without a
// default value, this definition would need an initializer to compile.
const TEffectTable EffectTable;

// The result is a string literal: not null for any argument, valid for the whole run, and not to
// be freed. A caller can tell "nothing to add" by testing the first character for the terminator.
// Unlike the table's index operator this does not check the range and does not throw, so 0, -5 or
// 500 simply give the empty text.
const char* EffectDrawing(int style) {
  // The texts are written out here instead of being read from the table, and their wording differs
  // a little from the names there. Renaming a table entry leaves them as they are, so a change to
  // the names of slots 119 to 128 needs a look at these cases too.
  switch (style) {
    // This one matches the name two slots on, in 119, and not the one in 118, which is "Fade". It
    // breaks the step of one that the cases below follow, so the list cannot be replaced by a
    // plain lookup of style + 1.
    case 117: return "triangular shred";
    // From here to 127 each text corresponds to the name of the slot one higher: 119 gives the
    // pivot from top left, which the table lists under 120, and 122 gives the one listed under
    // 123.
    case 119: return "pivot from top left";
    case 120: return "pivot from bottom left";
    case 121: return "pivot from top right";
    case 122: return "pivot from bottom right";
    // The run of pivots ends one number before the table's does: 123 is named as a pivot there but
    // described as a speckle here, in line with slot 124.
    case 123: return "speckle from right";
    case 124: return "speckle from left";
    case 125: return "speckle from bottom";
    case 126: return "speckle from top";
    // The step of one crosses from the classic slots into the procedure styles here: the matching
    // name is in slot 128, which has a procedure, while 127 itself has none. Code that picks its
    // drawing path by Proc thus treats the two numbers differently despite the similar
    // descriptions.
    case 127: return "random squares";
    // Style 118 lands here although its neighbours on both sides have cases, and so does every
    // procedure style from 128 up.
    default: return "";
  }
}

}  // namespace transitions
