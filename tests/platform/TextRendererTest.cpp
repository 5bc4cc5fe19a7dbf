/*
 * Draws and measures text through the TextRenderer service, then judges the result from pixels and
 * measured sizes, not from stored reference pictures. Font builds a plain white font that tests
 * adjust, and Inked turns a drawn bitmap into the bounds of its changed pixels. Sizes, styles,
 * fallback names and encodings are checked by comparing one rendering with another, which keeps
 * those checks free of the exact letter shapes of the installed font.
 */
#include "platform/TextRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/Service.h"

namespace {

using gfx::Bitmap;
using gfx::RGB;
using platform::TextFont;

platform::TextRenderer& Text() { return platform::Service<platform::TextRenderer>::Get(); }

TextFont Font(const char* name, int size) {
  TextFont f;
  f.name = name;
  f.size = size;
  f.color = RGB(255, 255, 255);
  return f;
}

// Bounding box of the pixels that differ from `back`.
gfx::Rect Inked(const Bitmap& b, gfx::Color back) {
  // Starts inside out so that the first differing pixel sets each side. With no such pixel, a
  // 40x20 bitmap gives {40, 20, 0, 0}. Right and Bottom are exclusive, hence the + 1 below.
  gfx::Rect r{b.Width(), b.Height(), 0, 0};
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (b.Pixel(x, y) != back) {
        r.Left = std::min(r.Left, x);
        r.Top = std::min(r.Top, y);
        r.Right = std::max(r.Right, x + 1);
        r.Bottom = std::max(r.Bottom, y + 1);
      }
  return r;
}

TEST(TextRenderer, SizesArePointsAt96Dpi) {
  // The line box grows with the size; 12 points is 16 pixels of character
  // height, so the line (with ascent and descent) is a little taller.
  const auto small = Text().Measure(Font("sans-serif", 8), "Harbour");
  const auto big = Text().Measure(Font("sans-serif", 24), "Harbour");
  const auto twelve = Text().Measure(Font("sans-serif", 12), "Hg");
  EXPECT_GT(small.width, 20);
  EXPECT_GE(twelve.height, 16);
  EXPECT_LE(twelve.height, 24);
  // 24 points against 8 is a ratio of 3; the margin leaves room for rounding, which weighs more at
  // the small size.
  EXPECT_NEAR(double(big.width) / small.width, 3.0, 0.4);
  EXPECT_NEAR(double(big.height) / small.height, 3.0, 0.4);
}

TEST(TextRenderer, UnknownFontNamesFallBackToSansSerif) {
  const std::string text = "Harbour at dawn";
  Bitmap reference(300, 40), fallback(300, 40);
  Text().Draw(reference, 5, 5, Font("sans-serif", 14), text);
  for (const char* name : {"MS Sans Serif", "No Such Font Anywhere"}) {
    EXPECT_EQ(Text().Measure(Font(name, 14), text), Text().Measure(Font("sans-serif", 14), text)) << name;
    // One bitmap serves both names, so the previous name's letters must be wiped before the
    // comparison.
    fallback.Fill(0);
    Text().Draw(fallback, 5, 5, Font(name, 14), text);
    EXPECT_TRUE(fallback.SamePixels(reference)) << name;
  }
}

TEST(TextRenderer, DrawsAntiAliasedInColourOnAClearBackground) {
  // A two-colour background must survive between the letters.
  Bitmap b(200, 40, RGB(0, 0, 80));
  b.FillRect({100, 0, 200, 40}, RGB(0, 80, 0));
  TextFont f = Font("sans-serif", 16);
  f.color = RGB(250, 200, 0);
  Text().Draw(b, 10, 5, f, "Wave mill");
  int full = 0, partial = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x) {
      const gfx::Color c = b.Pixel(x, y);
      const gfx::Color back = x < 100 ? RGB(0, 0, 80) : RGB(0, 80, 0);
      if (c == back) continue;
      if (c == f.color) ++full;
      else ++partial;  // edge pixels mixed with the background
    }
  EXPECT_GT(full, 20);
  EXPECT_GT(partial, 20);
  const auto extent = Text().Measure(f, "Wave mill");
  // Inked knows only one background colour, so the bounds are taken from a second drawing on a
  // single colour.
  Bitmap plain(200, 40, RGB(0, 0, 80));
  Text().Draw(plain, 10, 5, f, "Wave mill");
  const gfx::Rect ink = Inked(plain, RGB(0, 0, 80));
  EXPECT_GE(ink.Left, 10);
  EXPECT_GE(ink.Top, 5);
  EXPECT_LE(ink.Bottom, 5 + extent.height);
  EXPECT_EQ(b.Pixel(5, 2), RGB(0, 0, 80));
  EXPECT_EQ(b.Pixel(195, 38), RGB(0, 80, 0));
}

TEST(TextRenderer, StylesChangeTheLetters) {
  const std::string text = "Styled";
  auto draw = [&](TextFont f) {
    Bitmap b(200, 40);
    Text().Draw(b, 4, 4, f, text);
    return b;
  };
  const TextFont plain = Font("sans-serif", 16);
  const Bitmap base = draw(plain);
  TextFont bold = plain, italic = plain, under = plain, strike = plain;
  bold.bold = true;
  italic.italic = true;
  under.underline = true;
  strike.strikeout = true;
  EXPECT_GT(Text().Measure(bold, text).width, Text().Measure(plain, text).width);
  EXPECT_FALSE(draw(italic).SamePixels(base));
  // Underline and strike-out draw a line across the whole word: a row of
  // ink wider than any letter.
  for (const TextFont& f : {under, strike}) {
    const Bitmap b = draw(f);
    int longest = 0;
    for (int y = 0; y < 40; ++y) {
      int run = 0;
      for (int x = 0; x < 200; ++x) {
        run = b.Pixel(x, y) != 0 ? run + 1 : 0;
        longest = std::max(longest, run);
      }
    }
    // Gaps between letters break a run, so only an unbroken line gets past three quarters of the
    // word's width: for a width of 60, more than 45 pixels.
    EXPECT_GT(longest, Text().Measure(plain, text).width * 3 / 4);
  }
}

TEST(TextRenderer, NeverWritesOutsideTargetOrClip) {
  Bitmap b(40, 20, RGB(10, 10, 10));
  const gfx::Rect clip{10, 0, 30, 20};
  // Starts left of the bitmap and runs past its right edge.
  Text().Draw(b, -15, 2, Font("sans-serif", 14), "Overflowing text", 0, &clip);
  const gfx::Rect ink = Inked(b, RGB(10, 10, 10));
  // Gives the next two checks their meaning: with no ink, Inked returns Left 40 and Right 0, which
  // would pass both.
  EXPECT_FALSE(ink.IsEmpty());
  EXPECT_GE(ink.Left, 10);
  EXPECT_LE(ink.Right, 30);
  Bitmap empty;
  Text().Draw(empty, 0, 0, Font("sans-serif", 14), "x");  // nothing to draw on
}

TEST(TextRenderer, AnsiTextIsDrawnAsTheLettersItMeans) {
#ifdef _WIN32
  // The byte 0xe9 is é in code page 1252 but another letter elsewhere, such as a Cyrillic one in
  // 1251.
  if (GetACP() != 1252) GTEST_SKIP() << "the ANSI code page here is " << GetACP() << ", not Western";
#endif
  // A caption from a data file written on Western Windows: "Caf\xe9" is "Café".
  const TextFont font = Font("sans-serif", 12);
  // 0xe9 opens a three-byte sequence in UTF-8, so with a space after it the first string is not
  // valid UTF-8 and the two forms can be told apart from their bytes alone.
  const std::string ansi = "Caf\xe9 terrace", utf8 = "Caf\xc3\xa9 terrace";
  EXPECT_EQ(Text().Measure(font, ansi).width, Text().Measure(font, utf8).width);
  Bitmap a(200, 30), u(200, 30);
  Text().Draw(a, 2, 2, font, ansi);
  Text().Draw(u, 2, 2, font, utf8);
  // Two blank bitmaps would also be equal, so ink is checked first.
  EXPECT_FALSE(Inked(a, 0).IsEmpty());
  EXPECT_TRUE(std::equal(a.Data(), a.Data() + a.SizeBytes(), u.Data())) << "ANSI and UTF-8 forms differ";
}

}  // namespace
