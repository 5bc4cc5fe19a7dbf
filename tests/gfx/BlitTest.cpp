#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "gfx/Bitmap.h"
#include "gfx/Blit.h"

using namespace gfx;

namespace {

// Every pixel a distinct colour, so any misplaced pixel shows.
Bitmap Pattern(int w, int h) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, RGB(x * 7 + 1, y * 11 + 2, (x + y) * 3 + 5));
  return b;
}

// Sets every padding byte of every row, to check that copies leave them.
void MarkPadding(Bitmap& b) {
  for (int y = 0; y < b.Height(); ++y)
    for (int k = b.Width() * 3; k < b.Stride(); ++k) b.Row(y)[k] = 0xA5;
}
bool PaddingIntact(const Bitmap& b) {
  for (int y = 0; y < b.Height(); ++y)
    for (int k = b.Width() * 3; k < b.Stride(); ++k)
      if (b.Row(y)[k] != 0xA5) return false;
  return true;
}

constexpr Color kBlank = RGB(1, 1, 1);

}  // namespace

TEST(CopyRect, ClipsBothSidesAndLeavesTheRestAlone) {
  Bitmap src = Pattern(7, 5);
  struct Case { int dx, dy; Rect s; } cases[] = {
      {2, 1, {0, 0, 7, 5}}, {-3, -2, {0, 0, 7, 5}}, {4, 3, {-2, -1, 3, 9}}, {0, 0, {5, 4, 2, 1}},
      {100, 0, {0, 0, 7, 5}},
  };
  for (const auto& c : cases) {
    Bitmap dst(6, 5, kBlank);
    MarkPadding(dst);
    CopyRect(dst, c.dx, c.dy, src, c.s);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x) {
        int sx = x - c.dx + c.s.Left, sy = y - c.dy + c.s.Top;
        bool from = sx >= std::max(c.s.Left, 0) && sx < std::min(c.s.Right, 7) &&
                    sy >= std::max(c.s.Top, 0) && sy < std::min(c.s.Bottom, 5);
        ASSERT_EQ(dst.Pixel(x, y), from ? src.Pixel(sx, sy) : kBlank) << x << "," << y;
      }
    EXPECT_TRUE(PaddingIntact(dst));
  }
}

TEST(CopyRect, OverlappingCopiesWithinOneBitmapReadTheOldPixels) {
  const Point moves[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {2, 3}, {-3, -2}, {3, -1}};
  for (Point m : moves) {
    Bitmap b = Pattern(9, 8);
    Bitmap before = b;
    CopyRect(b, 1 + m.x, 1 + m.y, b, Rect{1, 1, 7, 6});
    Bitmap want = before;
    CopyRect(want, 1 + m.x, 1 + m.y, before, Rect{1, 1, 7, 6});
    EXPECT_TRUE(b.SamePixels(want)) << m.x << "," << m.y;
  }
}

TEST(CopyThroughRegion, CopiesOnlyTheRegionsPixelsAtTheOffset) {
  Bitmap src = Pattern(8, 8);
  Region clip = Region::FromEllipse(-2, 1, 9, 12).Xor(Region::FromRect(3, 3, 5, 5));
  for (Point off : {Point{0, 0}, Point{2, -1}, Point{-3, 2}}) {
    Bitmap dst(8, 8, kBlank);
    MarkPadding(dst);
    CopyThroughRegion(dst, src, clip, off.x, off.y);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        int sx = x - off.x, sy = y - off.y;
        bool in = clip.Contains(x, y) && sx >= 0 && sx < 8 && sy >= 0 && sy < 8;
        ASSERT_EQ(dst.Pixel(x, y), in ? src.Pixel(sx, sy) : kBlank) << x << "," << y;
      }
    EXPECT_TRUE(PaddingIntact(dst));
  }
  Bitmap dst(8, 8, kBlank);
  CopyThroughRegion(dst, src, Region());
  EXPECT_TRUE(dst.SamePixels(Bitmap(8, 8, kBlank)));
}

TEST(ComposeThroughRegion, GivesThePixelsOfTheOldCopyThenTheRegionCopy) {
  // Regions reaching beyond every side, with holes and gaps between bands,
  // over back and front bitmaps smaller, equal to and larger than the target.
  Region comb;  // bands of many narrow boxes
  for (int k = 0; k < 20; ++k)
    comb = comb.Union(Region::FromRect(2 * k - 1, 3, 2 * k, 9)).Union(Region::FromRect(2 * k + 3, 8, 2 * k + 4, 11));
  const Region shapes[] = {
      Region(),
      comb,
      Region::FromRect(-5, -5, 40, 40),
      Region::FromEllipse(-3, 2, 17, 21).Xor(Region::FromRect(4, 6, 9, 8)),
      Region::FromRect(2, 1, 5, 3).Union(Region::FromRect(7, 9, 30, 12)).Union(Region::FromRect(-4, 15, 3, 16)),
  };
  const struct {
    int w, h;
  } sizes[] = {{41, 17}, {30, 11}, {47, 23}, {41, 5}, {4, 17}};
  for (const auto& back : sizes)
    for (const auto& front : sizes)
      for (std::size_t k = 0; k < std::size(shapes); ++k) {
        SCOPED_TRACE("back " + std::to_string(back.w) + "x" + std::to_string(back.h) + ", front " +
                     std::to_string(front.w) + "x" + std::to_string(front.h) + ", shape " +
                     std::to_string(k));
        Bitmap b = Pattern(back.w, back.h), f(front.w, front.h);
        for (int y = 0; y < front.h; ++y)
          for (int x = 0; x < front.w; ++x) f.SetPixel(x, y, RGB(x * 5 + 100, y * 3 + 9, 200));
        Bitmap expected(41, 17, kBlank), got(41, 17, kBlank);
        MarkPadding(got);
        CopyRect(expected, 0, 0, b, b.Bounds());
        CopyThroughRegion(expected, f, shapes[k]);
        ComposeThroughRegion(got, b, f, shapes[k]);
        ASSERT_TRUE(got.SamePixels(expected));
        EXPECT_TRUE(PaddingIntact(got));
      }
}

TEST(StretchCopy, NearestSamplingEnlargesAndShrinks) {
  Bitmap src = Pattern(4, 2);
  Bitmap big(8, 4, kBlank);
  StretchCopy(big, 0, 0, 8, 4, src, 0, 0, 4, 2);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(big.Pixel(x, y), src.Pixel(x / 2, y / 2));
  // 3 source pixels onto 2: samples under the centres, j = floor((2i+1)*3/4).
  Bitmap small(2, 1, kBlank);
  StretchCopy(small, 0, 0, 2, 1, src, 1, 0, 3, 1);
  EXPECT_EQ(small.Pixel(0, 0), src.Pixel(1, 0));
  EXPECT_EQ(small.Pixel(1, 0), src.Pixel(3, 0));
}

TEST(StretchCopy, NegativeExtentsMirrorOverThePixelsBetweenTheCorners) {
  Bitmap src = Pattern(10, 3);
  // (10, -4) covers pixels 6..9 mirrored: pixel 9 gets source column 0.
  Bitmap dst(12, 3, kBlank);
  StretchCopy(dst, 10, 0, -4, 3, src, 0, 0, 4, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 12; ++x) {
      Color want = (x >= 6 && x <= 9) ? src.Pixel(9 - x, y) : kBlank;
      EXPECT_EQ(dst.Pixel(x, y), want) << x;
    }
  }
  // A negative source extent mirrors the same way; both negative is upright.
  Bitmap viaSource(12, 3, kBlank);
  StretchCopy(viaSource, 6, 0, 4, 3, src, 4, 0, -4, 3);
  EXPECT_TRUE(viaSource.SamePixels(dst));
  Bitmap both(12, 3, kBlank), plain(12, 3, kBlank);
  StretchCopy(both, 10, 0, -4, 3, src, 4, 0, -4, 3);
  StretchCopy(plain, 6, 0, 4, 3, src, 0, 0, 4, 3);
  EXPECT_TRUE(both.SamePixels(plain));
  // Vertical mirror with enlargement: 2 source rows over 4 destination rows.
  Bitmap v(2, 4, kBlank);
  StretchCopy(v, 0, 4, 2, -4, src, 0, 0, 2, 2);
  for (int y = 0; y < 4; ++y) EXPECT_EQ(v.Pixel(1, y), src.Pixel(1, (3 - y) / 2)) << y;
}

TEST(StretchCopy, SamplesOutsideTheSourceLeaveTheTargetAndSameBitmapReadsTheOld) {
  Bitmap src = Pattern(6, 2);
  Bitmap dst(6, 2, kBlank);
  MarkPadding(dst);
  // Source columns 4..7: only 4 and 5 exist.
  StretchCopy(dst, 0, 0, 4, 2, src, 4, 0, 4, 2);
  EXPECT_EQ(dst.Pixel(0, 0), src.Pixel(4, 0));
  EXPECT_EQ(dst.Pixel(1, 1), src.Pixel(5, 1));
  EXPECT_EQ(dst.Pixel(2, 0), kBlank);
  EXPECT_EQ(dst.Pixel(3, 1), kBlank);
  EXPECT_TRUE(PaddingIntact(dst));
  // Mirroring a bitmap onto itself reverses it completely.
  Bitmap self = Pattern(6, 2), orig = self;
  StretchCopy(self, 6, 0, -6, 2, self, 0, 0, 6, 2);
  for (int x = 0; x < 6; ++x) EXPECT_EQ(self.Pixel(x, 1), orig.Pixel(5 - x, 1));
}

// Wide stretches, where rows are copied in blocks (a few of them byte by
// byte when their source bytes lie too far apart): every destination pixel
// must hold the source pixel that the sampling rule of StretchCopy names,
// for enlargements, shrinks of every strength, mirrors, sources cut by the
// bitmap's edge and areas reaching the last bytes of the source.
TEST(StretchCopy, WideRowsFollowTheSamplingRuleExactly) {
  struct Case {
    const char* what;
    int dx, dy, dw, dh, sx, sy, sw, sh;
  };
  const Case cases[] = {
      {"same size", 0, 0, 300, 5, 0, 0, 300, 5},
      {"enlarge by a half", 0, 0, 300, 5, 20, 3, 200, 5},
      {"enlarge seven times", -40, 0, 700, 9, 0, 0, 100, 9},
      {"shrink to three quarters", 0, 0, 225, 5, 0, 0, 300, 5},
      {"shrink to a half", 3, 0, 150, 5, 1, 0, 300, 5},
      {"shrink to two fifths", 0, 0, 120, 5, 0, 0, 300, 5},
      {"shrink to a quarter", 0, 0, 75, 5, 0, 0, 300, 5},
      {"shrink to a sixth", 2, 0, 66, 5, 0, 0, 396, 5},
      {"shrink to a little less than a half", 0, 0, 149, 5, 0, 0, 300, 5},
      {"shrink to a third", 0, 0, 100, 5, 0, 0, 300, 5},
      {"shrink to a little less than a third", 0, 0, 100, 5, 0, 0, 301, 5},
      {"shrink to two thirds", 1, 0, 200, 5, 0, 0, 300, 5},
      {"mirrored shrink", 290, 0, -200, 5, 0, 0, 300, 5},
      {"mirrored enlarge", 0, 0, 310, 5, 250, 0, -100, 5},
      {"last rows of the source", 0, 0, 297, 6, 104, 54, 297, 6},
      {"shrink from the last bytes of the source", 0, 0, 150, 6, 101, 54, 300, 6},
      {"source cut on the right", 0, 0, 280, 5, 250, 0, 200, 5},
      {"rows and columns", 7, 2, 250, 40, 10, 10, 160, 25},
  };
  Bitmap src(401, 60);
  std::uint32_t v = 1;
  for (int y = 0; y < src.Height(); ++y)
    for (int k = 0; k < src.Width() * 3; ++k) {
      v = v * 1664525u + 1013904223u;
      src.Row(y)[k] = std::uint8_t(v >> 24);
    }
  // The rule: destination pixel i of the covered run samples source pixel
  // floor((2i + 1) |s| / (2 |d|)) from the near end, or the far end when
  // mirrored; samples outside the source leave the target alone.
  auto sample = [](std::int64_t i, int d, int s) {
    const std::int64_t D = d < 0 ? -std::int64_t(d) : d, S = s < 0 ? -std::int64_t(s) : s;
    const std::int64_t j = (2 * i + 1) * S / (2 * D);
    return ((d < 0) != (s < 0)) ? S - 1 - j : j;
  };
  // Processors with the 64-byte permutes take them; the 16-byte shuffle
  // must give the same pixels there too.
  for (const bool permute : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(permute ? "any path" : "without the 64-byte permutes");
      SetStretchPermuteForTesting(permute);
      Bitmap dst(320, 50, kBlank);
      MarkPadding(dst);
      StretchCopy(dst, c.dx, c.dy, c.dw, c.dh, src, c.sx, c.sy, c.sw, c.sh);
      SetStretchPermuteForTesting(true);
      const int dL = std::min(c.dx, c.dx + c.dw), dT = std::min(c.dy, c.dy + c.dh);
      const int sL = std::min(c.sx, c.sx + c.sw), sT = std::min(c.sy, c.sy + c.sh);
      int wrong = 0;
      for (int y = 0; y < dst.Height() && wrong < 5; ++y)
        for (int x = 0; x < dst.Width() && wrong < 5; ++x) {
          Color want = kBlank;
          const int i = x - dL, r = y - dT;
          if (i >= 0 && i < std::abs(c.dw) && r >= 0 && r < std::abs(c.dh)) {
            const std::int64_t sxp = sL + sample(i, c.dw, c.sw), syp = sT + sample(r, c.dh, c.sh);
            if (sxp >= 0 && sxp < src.Width() && syp >= 0 && syp < src.Height())
              want = src.Pixel(int(sxp), int(syp));
          }
          if (dst.Pixel(x, y) != want) {
            ++wrong;
            ADD_FAILURE() << c.what << ": pixel (" << x << ", " << y << ")";
          }
        }
      EXPECT_TRUE(PaddingIntact(dst)) << c.what;
    }
  }
}

// StretchCoverage names exactly the pixels StretchCopy writes: checked
// against a copy onto a blank target from a source without blank pixels.
TEST(StretchCopy, CoverageIsExactlyThePixelsWritten) {
  struct Case {
    const char* what;
    int dx, dy, dw, dh, sx, sy, sw, sh;
  };
  const Case cases[] = {
      {"same size inside", 3, 2, 20, 10, 0, 0, 20, 10},
      {"enlarged past the target's edges", -15, -4, 90, 40, 2, 1, 30, 12},
      {"shrunk", 1, 1, 9, 5, 0, 0, 40, 20},
      {"source reaching past its left and bottom edges", 0, 0, 40, 24, -10, 8, 40, 24},
      {"mirrored with the source cut on the right", 40, 0, -36, 20, 20, 0, 36, 20},
      {"mirrored rows", 0, 28, 30, -24, 0, 0, 15, 12},
      {"source wholly outside", 0, 0, 20, 10, 50, 0, 20, 10},
      {"target wholly outside", 60, 0, 20, 10, 0, 0, 20, 10},
      {"nothing to copy", 0, 0, 0, 10, 0, 0, 20, 10},
  };
  Bitmap src(40, 20);
  for (int y = 0; y < src.Height(); ++y)
    for (int x = 0; x < src.Width(); ++x) src.SetPixel(x, y, RGB(10 + x, 100 + y, 200));
  for (const Case& c : cases) {
    Bitmap dst(50, 30, kBlank);
    StretchCopy(dst, c.dx, c.dy, c.dw, c.dh, src, c.sx, c.sy, c.sw, c.sh);
    const Rect cover = StretchCoverage(dst, c.dx, c.dy, c.dw, c.dh, src, c.sx, c.sy, c.sw, c.sh);
    int wrong = 0;
    for (int y = 0; y < dst.Height(); ++y)
      for (int x = 0; x < dst.Width(); ++x) {
        const bool inside = x >= cover.Left && x < cover.Right && y >= cover.Top && y < cover.Bottom;
        if (inside != (dst.Pixel(x, y) != kBlank) && ++wrong <= 3)
          ADD_FAILURE() << c.what << ": pixel (" << x << ", " << y << ")";
      }
  }
}

// A planned row gather gives what GatherPixels gives, for spreads the
// blocks handle and ones they do not, with and without spare bytes after
// the source row and with every block width.
TEST(RowGather, GivesThePixelsOfGatherPixels) {
  std::vector<std::uint8_t> in(3 * 2000 + 256);
  std::uint32_t v = 7;
  for (auto& b : in) b = std::uint8_t((v = v * 1664525u + 1013904223u) >> 24);
  struct Case {
    const char* what;
    int n, step100;  // pixel k samples source pixel k * step100 / 100
  };
  const Case cases[] = {{"repeats", 300, 40}, {"squeeze by a third", 700, 133},
                        {"squeeze to a half", 500, 200}, {"squeeze to a third", 400, 300},
                        {"squeeze to a sixth", 300, 600}, {"spread too far for blocks", 150, 1300},
                        {"too short for blocks", 40, 150}};
  for (const bool permute : {true, false})
    for (const Case& c : cases)
      for (const bool spare : {true, false}) {
        SCOPED_TRACE(std::string(c.what) + (permute ? "" : ", 16-byte blocks") +
                     (spare ? "" : ", no spare bytes"));
        SetStretchPermuteForTesting(permute);
        std::vector<std::int32_t> offs(static_cast<std::size_t>(c.n));
        for (int k = 0; k < c.n; ++k) offs[std::size_t(k)] = 3 * (k * c.step100 / 100);
        const std::size_t bytes = spare ? in.size() : std::size_t(offs.back()) + 3;
        RowGather gather;
        gather.Plan(offs.data(), offs.size());
        std::vector<std::uint8_t> got(3 * offs.size() + 8, 0xEE), want(got);
        gather.Row(got.data(), in.data(), bytes);
        GatherPixels(want.data(), in.data(), offs.data(), offs.size());
        EXPECT_EQ(got, want);
        SetStretchPermuteForTesting(true);
      }
}

TEST(BlendRect, MovesEachByteTowardThePictureWithFloorRounding) {
  struct Case { int d, s, percent, want; } cases[] = {
      {200, 0, 50, 100},   // a = 128: -200 * 128 / 256 = -100
      {0, 255, 33, 83},    // a = MulDiv(256, 33, 100) = 84: 255 * 84 / 256 = 83.67
      {10, 9, 50, 9},      // -0.5 floors to -1
      {10, 11, 50, 10},    // +0.5 floors to 0
      {77, 200, 0, 77},
      {77, 200, 100, 200},  // a = 256
  };
  for (const auto& c : cases) {
    Bitmap screen(3, 2, RGB(c.d, c.d, c.d)), picture(3, 2, RGB(c.s, c.s, c.s));
    MarkPadding(screen);
    BlendRect(screen, picture, c.percent, 1, 0, 5, 1);  // clipped to x 1..2, row 0
    EXPECT_EQ(screen.Pixel(1, 0), RGB(c.want, c.want, c.want)) << c.d << " " << c.s << " " << c.percent;
    EXPECT_EQ(screen.Pixel(2, 0), RGB(c.want, c.want, c.want));
    EXPECT_EQ(screen.Pixel(0, 0), RGB(c.d, c.d, c.d));
    EXPECT_EQ(screen.Pixel(1, 1), RGB(c.d, c.d, c.d));
    EXPECT_TRUE(PaddingIntact(screen));
  }
}

TEST(AlphaBlend, BlendsThePlacedSourceAreaClippedToBothBitmaps) {
  struct Case { int d, s, alpha, want; } cases[] = {
      {0, 255, 200, 200}, {255, 0, 200, 55}, {100, 100, 77, 100}, {10, 250, 0, 10}, {10, 250, 255, 250},
      {10, 250, 300, 250},  // above 255 copies
  };
  for (const auto& c : cases) {
    Bitmap dst(5, 4, RGB(c.d, c.d, c.d)), src(4, 4, RGB(c.s, c.s, c.s));
    src.SetPixel(1, 1, RGB(c.s, 0, c.d));
    MarkPadding(dst);
    // Source area (1, 1)-(4, 3) placed at (3, 2): only its top-left 2 x 2 lands inside.
    AlphaBlend(dst, 3, 2, src, Rect{1, 1, 4, 3}, c.alpha);
    // Source pixel (1, 1) lands on (3, 2): its red is the blend's, its green 0 and its blue dst's own.
    const int a = std::min(c.alpha, 255);
    const int green = c.alpha > 0 ? (c.d * (255 - a) + 127) / 255 : c.d;
    EXPECT_EQ(dst.Pixel(3, 2), RGB(c.want, green, c.d)) << c.d << " " << c.s << " " << c.alpha;
    EXPECT_EQ(dst.Pixel(4, 3), RGB(c.want, c.want, c.want));
    EXPECT_EQ(dst.Pixel(2, 2), RGB(c.d, c.d, c.d));
    EXPECT_EQ(dst.Pixel(3, 1), RGB(c.d, c.d, c.d));
    EXPECT_TRUE(PaddingIntact(dst));
  }
}
