// The feed list's styled lines drawn into a bitmap: the style a line's tag
// selects, the top-to-bottom gradient, and the shadow's offset.
#include <gtest/gtest.h>

#include "platform/headless/HeadlessPlatform.h"
#include "rss/StyledText.h"

namespace {

class StyledText : public ::testing::Test {
 protected:
  // Installed before each test because the styled text is drawn with the platform's fonts, here
  // those of the headless platform.
  void SetUp() override { platform::headless::Install(); }
};

// The box of pixels that differ from `background`.
gfx::Rect Inked(const gfx::Bitmap& b, gfx::Color background) {
  // The box starts inside out, {200, 80, 0, 0} for a 200 x 80 bitmap, so the first differing pixel
  // sets all four edges. A bitmap without one keeps the inverted box.
  gfx::Rect r{b.Width(), b.Height(), 0, 0};
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (b.Pixel(x, y) != background) {
        r.Left = std::min(r.Left, x);
        r.Top = std::min(r.Top, y);
        // Right and Bottom lie one past the last inked pixel, so Bottom - 2 is the second row from
        // the end of the ink.
        r.Right = std::max(r.Right, x + 1);
        r.Bottom = std::max(r.Bottom, y + 1);
      }
  return r;
}

TEST_F(StyledText, TagsSelectStylesWithoutRegardToCase) {
  struct Case {
    std::string line, style, text;
  };
  // An unknown tag, a missing one and one without its ">" all give no style and leave the line
  // whole.
  const std::vector<Case> cases = {
      {"<Title1>World", "Title1", "World"}, {"<TEXT3>1. A", "text3", "1. A"}, {"<text1>2. B", "Text1", "2. B"},
      {"<line>", "line", ""},             {"<Nope>x", "", "<Nope>x"},      {"plain", "", "plain"},
      {"<Text2", "", "<Text2"},
  };
  for (const Case& c : cases) {
    std::string text;
    const rss::TextStyle* s = rss::StyleOfLine(rss::ListStyles(), c.line, text);
    // The expected name is spelled as in the style table, not as in the line: <TEXT3> yields
    // text3. A null style counts as the empty name.
    EXPECT_EQ(s ? s->name : std::string(), c.style) << c.line;
    EXPECT_EQ(text, c.text) << c.line;
  }
  // The header and the list differ where their tables do.
  std::string text;
  EXPECT_TRUE(rss::StyleOfLine(rss::HeaderStyles(), "<Title1>x", text)->gradient);
  EXPECT_FALSE(rss::StyleOfLine(rss::ListStyles(), "<Title1>x", text)->gradient);
  EXPECT_EQ(rss::StyleOfLine(rss::HeaderStyles(), "<Text1>x", text)->font, "Verdana");
  EXPECT_EQ(rss::StyleOfLine(rss::ListStyles(), "<Text1>x", text)->font, "Arial");
}

TEST_F(StyledText, GradientRunsFromTopToBottom) {
  rss::TextStyle s;
  s.font = "Arial";
  s.px = 40;
  s.bold = true;
  s.gradient = true;
  s.gradientFrom = gfx::RGB(255, 0, 0);
  s.gradientTo = gfx::RGB(0, 0, 255);
  gfx::Bitmap b(200, 80, 0);
  rss::DrawStyledLine(b, 5, 5, s, "HIH", b.Bounds());
  const gfx::Rect ink = Inked(b, 0);
  ASSERT_FALSE(ink.IsEmpty());
  // Fully covered pixels near the top are red, near the bottom blue.
  auto strongest = [&](int y, bool red) {
    // Starting at 0 makes a row where the wanted colour never leads give 0, which the last check
    // below relies on. The maximum is taken because pixels at a letter's edge may be blended with
    // the black background.
    int best = 0;
    for (int x = ink.Left; x < ink.Right; ++x) {
      gfx::Color c = b.Pixel(x, y);
      best = std::max(best, red ? gfx::RedOf(c) - gfx::BlueOf(c) : gfx::BlueOf(c) - gfx::RedOf(c));
    }
    return best;
  };
  EXPECT_GT(strongest(ink.Top + 1, true), 120);
  EXPECT_GT(strongest(ink.Bottom - 2, false), 120);
  EXPECT_LT(strongest(ink.Top + 1, false), 0 + 1);
}

TEST_F(StyledText, ShadowLiesAtItsOffsetBehindTheLetters) {
  const gfx::Color grey = gfx::RGB(128, 128, 128);
  rss::TextStyle letters;
  letters.font = "Arial";
  letters.px = 30;
  letters.color = 0xFFFFFF;
  gfx::Bitmap plain(200, 60, grey);
  rss::DrawStyledLine(plain, 10, 10, letters, "Test", plain.Bounds());
  const gfx::Rect text = Inked(plain, grey);

  struct Case {
    int dx, dy;
  };
  // The offsets are unequal in two cases, so swapping x and y would show: {5, 1} must not land at
  // 1, 5.
  for (const Case c : std::vector<Case>{{3, 3}, {0, 4}, {5, 1}}) {
    rss::TextStyle s = letters;
    s.color = grey;  // the letters vanish into the background: only the shadow shows
    s.shadow = true;
    s.shadowX = c.dx;
    s.shadowY = c.dy;
    s.shadowAlpha = 100;
    s.shadowColor = 0;
    gfx::Bitmap b(200, 60, grey);
    rss::DrawStyledLine(b, 10, 10, s, "Test", b.Bounds());
    EXPECT_EQ(Inked(b, grey), text.Offset(c.dx, c.dy)) << c.dx << "," << c.dy;
    // The shadow is darker than the background, never lighter.
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) ASSERT_LE(gfx::RedOf(b.Pixel(x, y)), 128);
  }
}

TEST_F(StyledText, ScrollingBlockMovesItsLinesUpAndStartsOverAfterItsTail) {
  rss::StyledTextBlock block(rss::ListStyles());
  block.bounds = {0, 0, 300, 60};  // shorter than the text and its tail
  block.SetLines({"<text3>1. First", "<text1>2. Second"});
  gfx::Bitmap still(300, 60, 0);
  block.Draw(still);
  const gfx::Rect at0 = Inked(still, 0);
  // Ten steps must lift the ink by ten pixels, one for each step. The lower edge is compared,
  // since the upper one may be cut off by the bitmap's top.
  for (int i = 0; i < 10; ++i) block.ScrollStep();
  gfx::Bitmap moved(300, 60, 0);
  block.Draw(moved);
  EXPECT_EQ(Inked(moved, 0).Bottom, at0.Bottom - 10);
  const int period = block.ContentHeight() + rss::StyledTextBlock::TailSpace;
  // Counting goes on from the ten steps already made, so the block has moved exactly one period
  // and its offset is back at 0.
  for (int i = 10; i < period; ++i) block.ScrollStep();
  EXPECT_EQ(block.scrollOffset, 0);
}

}  // namespace
