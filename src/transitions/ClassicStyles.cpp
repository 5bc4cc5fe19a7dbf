// The geometry of styles 1 to 127. All arithmetic is integer; a / b
// truncates toward zero. Rectangles are (Left, Top, Right, Bottom) with
// Right and Bottom exclusive and may reach beyond the frame.
#include "transitions/ClassicStyles.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "gfx/Blit.h"
#include "transitions/RegionBuilders.h"

namespace transitions {
namespace {

using gfx::Rect;
using gfx::Region;

// Boxes of several regions, gathered for one union (kept per thread so that
// every frame reuses the same memory).
std::vector<Rect>& ScratchBoxes() {
  // One buffer per thread is emptied and handed out again on each call, so a caller must be done
  // with its boxes before the same thread asks for them again.
  thread_local std::vector<Rect> boxes;
  boxes.clear();
  return boxes;
}

// Gathers the boxes of all parts and builds the union in one FromRects call instead of joining
// region after region.
Region UnionAll(std::initializer_list<Region> parts) {
  std::vector<Rect>& boxes = ScratchBoxes();
  for (const Region& p : parts) boxes.insert(boxes.end(), p.Boxes().begin(), p.Boxes().end());
  return Region::FromRects(boxes.data(), boxes.size());
}

// Styles 1..57. Extra pieces are copied at once (and reported) unless
// `screen` is null; then the plain stretched ones are listed in `pieces`
// (if given) instead. The final pair is left in `res` for the control.
void RectangleStyle(int style, const FrameInputs& in, gfx::Bitmap* screen,
                    const gfx::Bitmap& picture, const PieceDrawn& onPiece, ClassicResult& res,
                    std::vector<std::pair<Rect, Rect>>* pieces = nullptr) {
  const int W = in.W, H = in.H, X = in.X, Y = in.Y;
  auto piece = [&](const Rect& d, const Rect& s) {
    // Without a screen nothing is drawn and onPiece is not called; the run only works out which
    // rectangles would be written.
    if (!screen) {
      if (pieces) pieces->push_back({d, s});
      return;
    }
    gfx::StretchCopy(*screen, d, picture, s);
    if (onPiece) onPiece(d);
  };
  auto same = [&](const Rect& d) { piece(d, d); };
  // The roll of the unroll styles: the strip just beyond the revealed part,
  // mirrored into the strip next to it.
  auto roll = [&](const Rect& d, const Rect& s, bool leftRight) {
    // The roll is not added to `pieces`, so DrawOldAroundRectangles still puts the old picture
    // under it.
    if (!screen) return;
    MirrorStretchCopy(*screen, d, picture, s, leftRight, !leftRight);
    if (onPiece) onPiece(d);
  };
  // The roll grows from nothing, stays at a tenth of the size and shrinks to nothing at the end.
  // With size 800, p = 100 gives 50, p = 400 gives 80 and p = 700 gives 50. Twice the result never
  // exceeds size - p, so the source strip beyond the roll stays inside the picture.
  auto rollSize = [](int p, int size) {
    if (p < size / 5) return p / 2;
    if (size - p < size / 5) return (size - p) / 2;
    return size / 10;
  };
  Rect& D = res.DestRect;
  Rect& S = res.SourceRect;
  bool sameSource = false;  // SourceRect = DestRect
  // Styles 1 to 17 use only X and 18 to 34 only Y; style n + 17 is style n turned from columns to
  // rows, so a change to one usually belongs in its partner too. From 35 on both axes take part.
  switch (style) {
    // S keeps its starting value, the whole picture, which is therefore squeezed into the growing
    // strip: with W = 800 and X = 200 all 800 columns land in 600..800.
    case 1: D = {W - X, 0, W, H}; break;
    case 2: D = {0, 0, X, H}; break;
    // D is as wide as the frame, so the picture slides in unscaled. At X = 200 of 800 it lies at
    // 600..1400, and what is beyond 800 falls outside the frame.
    case 3: D = {W - X, 0, 2 * W - X, H}; break;
    case 4: D = {X - W, 0, X, H}; break;
    // With the source equal to the destination the picture stands still and is merely uncovered.
    case 5: D = {0, 0, X, H}; sameSource = true; break;
    case 6: D = {W - X, 0, W, H}; sameSource = true; break;
    // Only the first X columns are taken and enlarged past the frame: at X = 200 of 800, columns
    // 0..200 spread over 0..1400. At X = W both rectangles equal the frame and the scale is 1:1.
    case 7: D = {0, 0, 2 * W - X, H}; S = {0, 0, X, H}; break;
    case 8: D = {X - W, 0, W, H}; S = {W - X, 0, W, H}; break;
    // The same enlargement from the middle: at X = 200 of 800, columns 300..500 spread over
    // -600..1400.
    case 9: D = {X - W, 0, 2 * W - X, H}; S = {(W - X) / 2, 0, (W + X) / 2, H}; break;
    case 10: D = {(W - X) / 2, 0, (W + X) / 2, H}; break;
    case 11: D = {(W - X) / 2, 0, (W + X) / 2, H}; sameSource = true; break;
    case 12:
      // The extra column on each side closes the gap in the middle when W is odd: at W = X = 801
      // the strips are 0..401 and 400..801, while plain halves would leave column 400 uncovered.
      same({0, 0, X / 2 + 1, H});
      D = {W - X / 2 - 1, 0, W, H};
      sameSource = true;
      break;
    case 13:
      // Unlike style 12, each half of the picture is squeezed into its strip: at X = 200 of 800,
      // columns 0..401 go into 0..101.
      piece({0, 0, X / 2 + 1, H}, {0, 0, W / 2 + 1, H});
      D = {W - X / 2 - 1, 0, W, H};
      S = {W / 2, 0, W, H};
      break;
    case 14: {
      const int r = rollSize(X, W);
      roll({X, 0, X + r, H}, {X + r, 0, X + 2 * r, H}, true);
      D = {0, 0, X, H};
      sameSource = true;
      break;
    }
    case 15: {
      const int r = rollSize(X, W);
      roll({W - X - r, 0, W - X, H}, {W - X - 2 * r, 0, W - X - r, H}, true);
      D = {W - X, 0, W, H};
      sameSource = true;
      break;
    }
    // The uncovered part is followed by a smear: a strip one twentieth of the width, just past X,
    // is stretched over the rest. With W = 800 and X = 200, columns 200..240 fill 200..800.
    case 16:
      same({0, 0, X, H});
      D = {X, 0, W, H};
      S = {X, 0, X + W / 20, H};
      break;
    case 17:
      same({W - X, 0, W, H});
      D = {0, 0, W - X, H};
      S = {W - X - W / 20, 0, W - X, H};
      break;
    case 18: D = {0, H - Y, W, H}; break;
    case 19: D = {0, 0, W, Y}; break;
    case 20: D = {0, H - Y, W, 2 * H - Y}; break;
    case 21: D = {0, Y - H, W, Y}; break;
    case 22: D = {0, 0, W, Y}; sameSource = true; break;
    case 23: D = {0, H - Y, W, H}; sameSource = true; break;
    case 24: D = {0, 0, W, 2 * H - Y}; S = {0, 0, W, Y}; break;
    case 25: D = {0, Y - H, W, H}; S = {0, H - Y, W, H}; break;
    case 26: D = {0, Y - H, W, 2 * H - Y}; S = {0, (H - Y) / 2, W, (H + Y) / 2}; break;
    case 27: D = {0, (H - Y) / 2, W, (H + Y) / 2}; break;
    case 28: D = {0, (H - Y) / 2, W, (H + Y) / 2}; sameSource = true; break;
    case 29:
      same({0, 0, W, Y / 2 + 1});
      D = {0, H - Y / 2 - 1, W, H};
      sameSource = true;
      break;
    case 30:
      piece({0, 0, W, Y / 2 + 1}, {0, 0, W, H / 2 + 1});
      D = {0, H - Y / 2 - 1, W, H};
      S = {0, H / 2, W, H};
      break;
    case 31: {
      const int r = rollSize(Y, H);
      roll({0, Y, W, Y + r}, {0, Y + r, W, Y + 2 * r}, false);
      D = {0, 0, W, Y};
      sameSource = true;
      break;
    }
    case 32: {
      const int r = rollSize(Y, H);
      roll({0, H - Y - r, W, H - Y}, {0, H - Y - 2 * r, W, H - Y - r}, false);
      D = {0, H - Y, W, H};
      sameSource = true;
      break;
    }
    case 33:
      same({0, 0, W, Y});
      D = {0, Y, W, H};
      S = {0, Y, W, Y + H / 20};
      break;
    case 34:
      same({0, H - Y, W, H});
      D = {0, 0, W, H - Y};
      S = {0, H - Y - H / 20, W, H - Y};
      break;
    // Styles 35 to 50 repeat the earlier ideas at the four corners: the whole picture squeezed
    // (35..38), sliding in (39..42), uncovered in place (43..46) and a corner part enlarged
    // (47..50). Style 51 enlarges from the centre.
    case 35: D = {W - X, H - Y, W, H}; break;
    case 36: D = {W - X, 0, W, Y}; break;
    case 37: D = {0, 0, X, Y}; break;
    case 38: D = {0, H - Y, X, H}; break;
    case 39: D = {W - X, H - Y, 2 * W - X, 2 * H - Y}; break;
    case 40: D = {W - X, Y - H, 2 * W - X, Y}; break;
    case 41: D = {X - W, Y - H, X, Y}; break;
    case 42: D = {X - W, H - Y, X, 2 * H - Y}; break;
    case 43: D = {0, 0, X, Y}; sameSource = true; break;
    case 44: D = {0, H - Y, X, H}; sameSource = true; break;
    case 45: D = {W - X, H - Y, W, H}; sameSource = true; break;
    case 46: D = {W - X, 0, W, Y}; sameSource = true; break;
    case 47: D = {0, 0, 2 * W - X, 2 * H - Y}; S = {0, 0, X, Y}; break;
    case 48: D = {0, Y - H, 2 * W - X, H}; S = {0, H - Y, X, H}; break;
    case 49: D = {X - W, Y - H, W, H}; S = {W - X, H - Y, W, H}; break;
    case 50: D = {X - W, 0, W, 2 * H - Y}; S = {W - X, 0, W, Y}; break;
    case 51:
      D = {X - W, Y - H, 2 * W - X, 2 * H - Y};
      S = {(W - X) / 2, (H - Y) / 2, (W + X) / 2, (H + Y) / 2};
      break;
    case 52: D = {(W - X) / 2, (H - Y) / 2, (W + X) / 2, (H + Y) / 2}; break;
    case 53:
      D = {(W - X) / 2, (H - Y) / 2, (W + X) / 2, (H + Y) / 2};
      sameSource = true;
      break;
    case 54:
      // The four strips overlap at the corners, which does no harm because each copies the picture
      // in place and so writes the same pixels again.
      same({0, 0, W, Y / 2});
      same({0, H - Y / 2, W, H});
      same({0, 0, X / 2, H});
      D = {W - X / 2, 0, W, H};
      sameSource = true;
      break;
    case 55:
      same({0, 0, X / 2 + 1, Y / 2 + 1});
      same({0, H - Y / 2 - 1, X / 2 + 1, H});
      same({W - X / 2 - 1, H - Y / 2 - 1, W, H});
      D = {W - X / 2 - 1, 0, W, Y / 2 + 1};
      sameSource = true;
      break;
    case 56:
      piece({0, 0, X / 2 + 1, Y / 2 + 1}, {0, 0, W / 2 + 1, H / 2 + 1});
      piece({0, H - Y / 2, X / 2 + 1, H}, {0, H / 2 + 1, W / 2 + 1, H});
      piece({W - X / 2, H - Y / 2, W, H}, {W / 2 + 1, H / 2 + 1, W, H});
      D = {W - X / 2, 0, W, Y / 2 + 1};
      S = {W / 2 + 1, 0, W, H / 2 + 1};
      break;
    // Each quarter slides in from a different side: top left from the left, top right from above,
    // bottom right from the right and, as the final copy, bottom left from below.
    case 57:
      piece({(X - W) / 2, 0, X / 2 + 1, H / 2 + 1}, {0, 0, W / 2 + 1, H / 2 + 1});
      piece({W / 2 - 1, (Y - H) / 2, W, Y / 2 + 1}, {W / 2 - 1, 0, W, H / 2 + 1});
      piece({W - X / 2, H / 2 - 1, W + (W - X) / 2, H}, {W / 2 + 1, H / 2 - 1, W, H});
      D = {0, H - Y / 2, W / 2 + 1, H + (H - Y) / 2};
      S = {0, H / 2 + 1, W / 2 + 1, H};
      break;
    default: break;
  }
  // Done after the switch because D is complete only then.
  if (sameSource) S = D;
}

std::optional<Region> RegionStyle(int style, const FrameInputs& in) {
  const int W = in.W, H = in.H, X = in.X, Y = in.Y, Band = in.Band, P = in.Progress;
  switch (style) {
    // The ellipse is 2 * W wide, so the rounded front takes up at most the last W columns before 2
    // * X. Doubling X pushes that front out of the frame by the end: at X = W it lies in W..2W and
    // no rounded corner is left visible.
    case 58: return Region::FromRoundRect(-2 * W, -5, 2 * X, H + 5, 2 * W, 2 * W);
    case 59: return Region::FromRoundRect(W - 2 * X, -5, 3 * W, H + 5, 2 * W, 2 * W);
    // In the BarsRegion calls X and Y are doubled unless one of the last two arguments is 3; then
    // both are passed as they are. Band is 0 when 3 is the only nonzero value among those two.
    case 60: return BarsRegion(2 * X, 0, W, H, Band, 1, 0);
    case 61: return BarsRegion(2 * X, 0, W, H, Band, 2, 0);
    case 62: return BarsRegion(2 * X, 0, W, H, Band, 4, 0);
    case 63: return BarsRegion(2 * X, 0, W, H, Band, 5, 0);
    case 64: return BarsRegion(X, 0, W, H, 0, 3, 0);
    case 65: return UnevenShredRegion(X, 0, W, H, 1, 0);
    case 66: return UnevenShredRegion(X, 0, W, H, 2, 0);
    case 67: return UnevenShredRegion(X, 0, W, H, 3, 0);
    case 68: return UnevenShredRegion(X, 0, W, H, 4, 0);
    case 69: return Region::FromRoundRect(-5, -2 * H, W + 5, 2 * Y, 2 * H, 2 * H);
    case 70: return Region::FromRoundRect(-5, H - 2 * Y, W + 5, 3 * H, 2 * H, 2 * H);
    case 71: return BarsRegion(0, 2 * Y, W, H, Band, 0, 1);
    case 72: return BarsRegion(0, 2 * Y, W, H, Band, 0, 2);
    case 73: return BarsRegion(0, 2 * Y, W, H, Band, 0, 4);
    case 74: return BarsRegion(0, 2 * Y, W, H, Band, 0, 5);
    case 75: return BarsRegion(0, Y, W, H, 0, 0, 3);
    case 76: return UnevenShredRegion(0, Y, W, H, 0, 1);
    case 77: return UnevenShredRegion(0, Y, W, H, 0, 2);
    case 78: return UnevenShredRegion(0, Y, W, H, 0, 3);
    case 79: return UnevenShredRegion(0, Y, W, H, 0, 4);
    case 80: return Region::FromRoundRect(-2 * W, -2 * H, 2 * X, 2 * Y, 2 * W, 2 * H);
    case 81: return Region::FromRoundRect(W - 2 * X, -2 * H, 3 * W, 2 * Y, 2 * W, 2 * H);
    case 82: return Region::FromRoundRect(-2 * W, H - 2 * Y, 2 * X, 3 * H, 2 * W, 2 * H);
    // The bottom-right corner uses a 2H x 2H corner ellipse, unlike its siblings.
    case 83: return Region::FromRoundRect(W - 2 * X, H - 2 * Y, 3 * W, 3 * H, 2 * H, 2 * H);
    // The shape is 2 * X wide around the centre, with corner ellipses nine tenths of that size. At
    // X = W it reaches from -W/2 to 3W/2, far enough for its rounding to clear the frame's
    // corners.
    case 84:
      return Region::FromRoundRect(W / 2 - X, H / 2 - Y, W / 2 + X, H / 2 + Y, 9 * X / 5,
                                   9 * Y / 5);
    // The reverse of style 84: the shape starts at twice the frame's size and shrinks to nothing
    // at X = W and Y = H. Xor leaves the frame without the shape; the shape's parts outside the
    // frame also stay in the region, but beyond the picture.
    case 85:
      return Region::FromRect(0, 0, W, H).Xor(
          Region::FromRoundRect(X - W / 2, Y - H / 2, 3 * W / 2 - X, 3 * H / 2 - Y,
                                9 * (W - X) / 5, 9 * (H - Y) / 5));
    case 86: return BarsRegion(2 * X, 2 * Y, W, H, Band, 1, 1);
    case 87: return BarsRegion(2 * X, 2 * Y, W, H, Band, 1, 2);
    case 88: return BarsRegion(2 * X, 2 * Y, W, H, Band, 2, 1);
    case 89: return BarsRegion(2 * X, 2 * Y, W, H, Band, 2, 2);
    case 90: return BarsRegion(2 * X, 2 * Y, W, H, Band, 4, 4);
    case 91: return BarsRegion(2 * X, 2 * Y, W, H, Band, 4, 5);
    case 92: return BarsRegion(2 * X, 2 * Y, W, H, Band, 5, 4);
    case 93: return BarsRegion(2 * X, 2 * Y, W, H, Band, 5, 5);
    case 94: return BarsRegion(X, Y, W, H, Band, 1, 3);
    case 95: return BarsRegion(X, Y, W, H, Band, 2, 3);
    case 96: return BarsRegion(X, Y, W, H, Band, 3, 1);
    case 97: return BarsRegion(X, Y, W, H, Band, 3, 2);
    case 98: return BarsRegion(X, Y, W, H, 0, 3, 3);
    // Keeps only what styles 86 and 89 have in common at this moment.
    case 99:
      return BarsRegion(2 * X, 2 * Y, W, H, Band, 1, 1)
          .Intersect(BarsRegion(2 * X, 2 * Y, W, H, Band, 2, 2));
    case 100: return UnevenShredRegion(X, Y, W, H, 1, 1);
    case 101: return UnevenShredRegion(X, Y, W, H, 1, 2);
    case 102: return UnevenShredRegion(X, Y, W, H, 2, 1);
    case 103: return UnevenShredRegion(X, Y, W, H, 2, 2);
    case 104: return UnevenShredRegion(X, Y, W, H, 1, 3);
    case 105: return UnevenShredRegion(X, Y, W, H, 2, 3);
    case 106: return UnevenShredRegion(X, Y, W, H, 3, 1);
    case 107: return UnevenShredRegion(X, Y, W, H, 3, 2);
    case 108: return UnevenShredRegion(X, Y, W, H, 3, 3);
    case 109: return UnevenShredRegion(X, Y, W, H, 4, 4);
    // The legs are doubled so that the slanted side reaches the opposite corner at the end: for
    // 800 x 600 they become 1600 and 1200, and the line between them passes through (800, 600).
    // Single legs would leave half the frame uncovered.
    case 110: return TriangleRegion(0, 0, 2 * X, 0, 0, 2 * Y);
    case 111: return TriangleRegion(W, 0, W - 2 * X, 0, W, 2 * Y);
    case 112: return TriangleRegion(0, H, 2 * X, H, 0, H - 2 * Y);
    case 113: return TriangleRegion(W, H, W - 2 * X, H, W, H - 2 * Y);
    // The two triangles grow towards each other and meet on the diagonal from (0, 0) to (W, H),
    // each filling one half.
    case 114:
      return UnionAll({TriangleRegion(0, H, 0, 0, X, H), TriangleRegion(W, H, W, 0, W - X, 0)});
    case 115:
      return UnionAll({TriangleRegion(W, 0, 0, 0, W, Y), TriangleRegion(W, H, 0, H, 0, H - Y)});
    // Four triangles share the centre as their tip, and their bases grow clockwise along the four
    // sides until each fills its quarter.
    case 116:
      return UnionAll({TriangleRegion(W / 2, H / 2, 0, H, 0, H - Y),
                       TriangleRegion(0, 0, X, 0, W / 2, H / 2),
                       TriangleRegion(W - X, H, W / 2, H / 2, W, H),
                       TriangleRegion(W / 2, H / 2, W, 0, W, Y)});
    case 117: {
      // Triangular shred: a 10 x 10 grid of right triangles growing from
      // the top-left corner of each cell. The triangles are one shape moved
      // by whole pixels, so it is scanned once and its boxes moved.
      const int s = X / 5, e = gfx::MulDiv(s, H, W);
      const Region shape = TriangleRegion(0, 0, s, 0, 0, e);
      std::vector<Rect>& boxes = ScratchBoxes();
      for (int i = 0; i <= 9; ++i)
        for (int j = 0; j <= 9; ++j) {
          // Multiplying before dividing spreads the rounding over the grid: with W = 1023 the last
          // column starts at 920, not at 9 * 102 = 918.
          const int x = j * W / 10, y = i * H / 10;
          for (const Rect& b : shape.Boxes())
            boxes.push_back({b.Left + x, b.Top + y, b.Right + x, b.Bottom + y});
        }
      // Past the halfway point the triangles reach into neighbouring cells, so the boxes handed
      // over here can overlap.
      return Region::FromRects(boxes.data(), boxes.size());
    }
    case 123: return SpeckleRegion(X, Y, W, H, 1, 0);
    case 124: return SpeckleRegion(X, Y, W, H, 2, 0);
    case 125: return SpeckleRegion(X, Y, W, H, 0, 1);
    case 126: return SpeckleRegion(X, Y, W, H, 0, 2);
    // The only region style here that follows Progress instead of X and Y.
    case 127: return RandomSquaresRegion(W, H, P);
    default: return std::nullopt;
  }
}

}  // namespace

// Does not check the range: numbers below 1 come out as Rectangle and those above 127 as Region,
// so callers test the limits themselves.
ClassicKind ClassicStyleKind(int style) {
  if (style <= 57) return ClassicKind::Rectangle;
  if (style >= 118 && style <= 122) return ClassicKind::SelfDrawn;
  return ClassicKind::Region;
}

void DrawOldAroundRectangles(int style, const FrameInputs& in, gfx::Bitmap& screen,
                             const gfx::Bitmap& old, const gfx::Bitmap& picture) {
  if (ClassicStyleKind(style) != ClassicKind::Rectangle || style < 1)
    throw std::invalid_argument("not a rectangle style: " + std::to_string(style));
  // The start values must match those in RunClassicStyle, because many styles set only one of the
  // two rectangles and rely on the other being the full frame.
  ClassicResult res;
  res.DestRect = {0, 0, in.W, in.H};
  res.SourceRect = {0, 0, in.W, in.H};
  thread_local std::vector<std::pair<Rect, Rect>> pieces;
  pieces.clear();
  // A dry run with the null screen. It must get the same style and inputs as the later
  // RunClassicStyle call, or the spared area will not match what is drawn.
  RectangleStyle(style, in, nullptr, picture, nullptr, res, &pieces);
  pieces.push_back({res.DestRect, res.SourceRect});
  // Every piece and the final copy write each pixel of their coverage.
  std::vector<Rect>& covered = ScratchBoxes();
  for (const auto& [d, s] : pieces) covered.push_back(gfx::StretchCoverage(screen, d, picture, s));
  // What is left of the screen gets the old picture. For style 3 with W = 800 and X = 200 the copy
  // covers 600..800 of the frame, so only 0..600 is taken from `old`.
  const Region rest =
      Region::FromRect(screen.Bounds()).Subtract(Region::FromRects(covered.data(), covered.size()));
  gfx::CopyThroughRegion(screen, old, rest);
}

ClassicResult RunClassicStyle(int style, const FrameInputs& in, gfx::Bitmap& screen,
                              const gfx::Bitmap& picture, const PieceDrawn& onPiece,
                              const gfx::Bitmap* old) {
  if (style < 1 || style > 127)
    throw std::invalid_argument("not a classic style: " + std::to_string(style));
  ClassicResult res;
  res.DestRect = {0, 0, in.W, in.H};
  res.SourceRect = {0, 0, in.W, in.H};
  res.Kind = ClassicStyleKind(style);
  if (res.Kind == ClassicKind::Rectangle) {
    // The extra pieces are on the screen when this returns, while the last pair in `res` is still
    // to be copied.
    RectangleStyle(style, in, &screen, picture, onPiece, res);
    return res;
  }
  if (res.Kind == ClassicKind::SelfDrawn) {
    switch (style) {
      // The fade is not given `old`; it mixes the picture into what `screen` already holds, so the
      // old content must be there first.
      case 118: FadeBlend(screen, picture, in.Progress); break;
      // The four pivots lie one pixel outside the frame's corners: -1 is just before the first
      // column or row, W and H just after the last.
      case 119: PivotCopy(screen, picture, -1, -1, in.Progress, old); break;
      case 120: PivotCopy(screen, picture, -1, in.H, in.Progress, old); break;
      case 121: PivotCopy(screen, picture, in.W, -1, in.Progress, old); break;
      case 122: PivotCopy(screen, picture, in.W, in.H, in.Progress, old); break;
    }
    return res;
  }
  res.StyleRegion = RegionStyle(style, in);
  return res;
}

}  // namespace transitions
