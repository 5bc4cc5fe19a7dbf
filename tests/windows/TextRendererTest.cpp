// GDI text: measuring, anti-aliased drawing with a clear background, clipping.
#include <gtest/gtest.h>

#include "platform/windows/WindowsServices.h"

namespace {

using platform::TextFont;

// The tests draw into white bitmaps in memory and examine the pixels afterwards, so they need no
// window and no reference picture. Measure supplies the expected extent, and Touched reduces what
// was drawn to a rectangle to hold against it. The checks are bounds and proportions, not exact
// glyph shapes.
constexpr gfx::Color kWhite = 0xFFFFFF;

// The rectangle around every pixel that differs from `background`.
gfx::Rect Touched(const gfx::Bitmap& b, gfx::Color background, int* greys = nullptr) {
  // The rectangle starts inside out, so the first differing pixel sets all four sides and an
  // unchanged bitmap leaves it empty.
  gfx::Rect r{b.Width(), b.Height(), 0, 0};
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      gfx::Color c = b.Pixel(x, y);
      if (c == background) continue;
      // Right and Bottom are exclusive: a single pixel at (5, 7) gives {5, 7, 6, 8}.
      r = {std::min(r.Left, x), std::min(r.Top, y), std::max(r.Right, x + 1), std::max(r.Bottom, y + 1)};
      // Counts pixels that are neither background nor black, so it means smoothed edges only for
      // black text. The caller sets the counter to zero.
      if (greys && c != 0) ++*greys;
    }
  return r;
}

class GdiTextTest : public testing::Test {
 protected:
  std::unique_ptr<platform::TextRenderer> text = platform::windows::MakeTextRenderer();
  TextFont font = [] {
    TextFont f;
    f.name = "Arial";
    f.size = 20;
    return f;
  }();
};

TEST_F(GdiTextTest, MeasureFollowsSizeWeightAndLines) {
  auto one = text->Measure(font, "Hello world");
  EXPECT_GT(one.width, 50);
  EXPECT_GT(one.height, 20);  // 20 pt at 96 dpi is about 27 pixels per line
  EXPECT_EQ(text->Measure(font, "Hello\nworld").height, 2 * one.height);
  // Just over half the width cannot hold both words, so the text must wrap to two lines.
  EXPECT_EQ(text->Measure(font, "Hello world", one.width / 2 + 1).height, 2 * one.height);
  TextFont bold = font;
  bold.bold = true;
  EXPECT_GT(text->Measure(bold, "Hello world").width, one.width);
  TextFont small = font;
  small.size = 10;
  EXPECT_LT(text->Measure(small, "Hello world").height, one.height);
}

TEST_F(GdiTextTest, DrawsAntiAliasedLettersInsideTheirBoxOnly) {
  gfx::Bitmap b(300, 80, kWhite);
  auto ext = text->Measure(font, "Hamburg");
  text->Draw(b, 20, 10, font, "Hamburg", 0, nullptr);
  int greys = 0;
  gfx::Rect t = Touched(b, kWhite, &greys);
  ASSERT_FALSE(t.IsEmpty()) << "nothing drawn";
  EXPECT_GE(t.Left, 20 - 2);
  EXPECT_LE(t.Right, 20 + ext.width + 2);
  EXPECT_GE(t.Top, 10);
  EXPECT_LE(t.Bottom, 10 + ext.height);
  EXPECT_GT(greys, 0) << "no smoothed edge pixels";
  // Letters are solid in the font colour somewhere (a clear background, not a box).
  font.color = gfx::RGB(200, 0, 0);
  gfx::Bitmap c(300, 80, kWhite);
  text->Draw(c, 20, 10, font, "Hamburg", 0, nullptr);
  int solid = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 300; ++x) solid += c.Pixel(x, y) == gfx::RGB(200, 0, 0);
  // An exact match needs a fully covered pixel, which blended edges do not give.
  EXPECT_GT(solid, 10);
  EXPECT_EQ(c.Pixel(0, 0), kWhite);
}

TEST_F(GdiTextTest, ClipAndTargetEdgesAreNeverCrossed) {
  // The text starts at 10, left of the clip, and is meant to run past 60, so both sides cut it.
  const gfx::Rect clip{30, 0, 60, 80};
  gfx::Bitmap b(200, 60, kWhite);
  text->Draw(b, 10, 5, font, "WWWWWWWW", 0, &clip);
  gfx::Rect t = Touched(b, kWhite);
  ASSERT_FALSE(t.IsEmpty());
  EXPECT_GE(t.Left, 30);
  EXPECT_LE(t.Right, 60);
  // Partly or wholly outside the target: only the inside changes, no fault.
  gfx::Bitmap small(20, 10, kWhite);
  text->Draw(small, -15, -8, font, "Outside", 0, nullptr);
  text->Draw(small, 500, 500, font, "Far", 0, nullptr);
  text->Draw(small, 0, 0, font, "", 0, nullptr);
  // Reaching this line is the check; the bitmap's contents are not examined.
  SUCCEED();
}

}  // namespace
