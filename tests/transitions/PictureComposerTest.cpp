/*
 * Checks how a picture becomes what a show displays: sized for the show area, placed on a
 * background, padded to the previous picture's size, captioned, loaded from a file, and composed
 * ahead on another thread. The early tests call single steps on TestComposer, which supplies the
 * picture, colour and client size the composer asks for through virtual functions; the
 * LoadPictureTest cases go through the whole load with image files made on the spot. Where
 * positions matter, pictures come from Marked, whose colours encode their own coordinates. The
 * text renderer, the picture decoder, the random generator and the TakeComposed hook are shared by
 * the process, so tests that replace one put it back and tests that compare random placements seed
 * the generator first.
 */
#include "transitions/PictureComposer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gfx/Blit.h"
#include "gfx/Halftone.h"
#include "platform/PictureDecoder.h"
#include "platform/Service.h"
#include "platform/TextRenderer.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/linux/LinuxPictureDecoder.h"
#include "platform/PictureFixtures.h"
#include "util/Random.h"

namespace {

using gfx::Bitmap;
using gfx::RGB;
using gfx::Rect;
using transitions::TPictureComposer;

// Blue 3 would need a y of 768 or more in Marked, so in a marked picture of at most 768 rows no
// pixel can pass for the background.
constexpr gfx::Color kBack = RGB(1, 2, 3);

// The display control's side of the contract: a picture, a colour and a
// client size.
class TestComposer : public TPictureComposer {
 public:
  // The steps read and replace this bitmap through the reference ComposerPicture returns, so each
  // test puts its input here and finds the result here.
  Bitmap picture;
  gfx::Color color = kBack;
  int width = 1024;
  int height = 768;

 protected:
  Bitmap& ComposerPicture() override { return picture; }
  gfx::Color ComposerColor() const override { return color; }
  int ShowWidth() const override { return width; }
  int ShowHeight() const override { return height; }
};

// A picture whose every pixel tells where it came from.
Bitmap Marked(int w, int h) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, RGB(x & 255, y & 255, ((x >> 8) << 4) | (y >> 8)));
  return b;
}
// Must stay the same formula as in Marked. Red and green hold the low eight bits of x and y; blue
// holds the high bits, x in its upper half and y in its lower. (1311, 0) gives red 31, green 0 and
// blue 80, as 1311 = 5 * 256 + 31. Colours are unique for coordinates below 4096.
gfx::Color MarkAt(int x, int y) { return RGB(x & 255, y & 255, ((x >> 8) << 4) | (y >> 8)); }

TEST(PictureComposer, SizeModesAndZoomGiveTheseSizes) {
  struct Case {
    const char* what;
    int mode, zoom, pw, ph, ew, eh;
  };
  // A zoom step is a quarter, so zoom +2 makes 800 x 600 into 1200 x 900, which mode 0 then fits
  // back to 1024 x 768. Steps of -4 and below would leave nothing and give 0.1 instead. In mode 2
  // the tighter side decides: 1024 / 300 = 3.41 is less than 768 / 200 = 3.84, so the width fills
  // the area and the height becomes 200 * 3.41 = 682.67.
  const Case cases[] = {
      {"0: wider than the area fits by width (rw 1 > rh 0)", 0, 0, 2048, 768, 1024, 384},
      {"0: taller than the area fits by height", 0, 0, 800, 1536, 400, 768},
      {"0: smaller stays", 0, 0, 800, 600, 800, 600},
      {"0: exactly the area stays", 0, 0, 1024, 768, 1024, 768},
      {"0: zoom +2 outgrows and is fitted back", 0, 2, 800, 600, 1024, 768},
      {"0: zoom -1 is 0.75", 0, -1, 800, 600, 600, 450},
      {"0: zoom -3 is 0.25", 0, -3, 800, 600, 200, 150},
      {"0: zoom -4 is 0.1", 0, -4, 800, 600, 80, 60},
      {"0: zoom -9 is 0.1 too", 0, -9, 800, 600, 80, 60},
      {"0: zoom rounds halves to even", 0, -1, 2, 6, 2, 4},  // 1.5 -> 2, 4.5 -> 4
      {"1: smaller stays", 1, 0, 640, 480, 640, 480},
      {"1: larger is cut to the area", 1, 0, 1600, 600, 1024, 768},
      {"2: smaller is enlarged (683 from 682.67)", 2, 0, 300, 200, 1024, 683},
      {"2: larger is fitted", 2, 0, 2048, 768, 1024, 384},
      {"3: any picture fills the area", 3, 0, 300, 200, 1024, 768},
      {"3: zoom then stretch", 3, 3, 300, 200, 1024, 768},
      {"4: 300 x 300 is fitted like mode 2", 4, 0, 300, 300, 768, 768},
      {"4: never zooms", 4, -2, 300, 300, 768, 768},
      {"4: small is tiled over the area", 4, 0, 200, 300, 1024, 768},
  };
  for (const auto& c : cases) {
    TestComposer t;
    t.SizeMode = std::uint8_t(c.mode);
    t.ZoomSteps = c.zoom;
    t.picture = Bitmap(c.pw, c.ph, RGB(90, 120, 150));
    t.ApplySizeMode();
    EXPECT_EQ(t.picture.Width(), c.ew) << c.what;
    EXPECT_EQ(t.picture.Height(), c.eh) << c.what;
    // Scaling a single colour keeps it (cut and tiled areas come from it too).
    EXPECT_EQ(t.picture.Pixel(t.picture.Width() / 2, t.picture.Height() / 2), RGB(90, 120, 150)) << c.what;
  }
}

// 1600 columns are 576 too many, so 288 are cut on each side and x 1023 shows column 1311. 600
// rows are 168 too few, so the picture covers rows 84 to 683, and rows 83 and 684 are the nearest
// ones in the background colour.
TEST(PictureComposer, OriginalModeCutsTheMiddleOfLargePictures) {
  TestComposer t;
  t.SizeMode = 1;
  t.picture = Marked(1600, 600);
  t.ApplySizeMode();
  ASSERT_EQ(t.picture.Width(), 1024);
  ASSERT_EQ(t.picture.Height(), 768);
  // The middle 1024 columns (from column 288) at row offset 84.
  EXPECT_EQ(t.picture.Pixel(0, 84), MarkAt(288, 0));
  EXPECT_EQ(t.picture.Pixel(1023, 84), MarkAt(1311, 0));
  EXPECT_EQ(t.picture.Pixel(500, 683), MarkAt(788, 599));
  EXPECT_EQ(t.picture.Pixel(500, 83), kBack);
  EXPECT_EQ(t.picture.Pixel(500, 684), kBack);
}

TEST(PictureComposer, OriginalModeWithZoomMakesOnlyWhatLandsOnScreen) {
  struct Case {
    int zoom, pw, ph;
  };
  // Small enough to compare with the whole stretch cut afterwards; and one
  // zoomed to 100 times (a 64000 x 48000 picture, 9 GB if made whole).
  const Case cases[] = {{2, 700, 500}, {5, 900, 300}, {3, 400, 900}, {396, 640, 480}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    TestComposer t;
    t.SizeMode = 1;
    t.ZoomSteps = c.zoom;
    t.picture = Marked(c.pw, c.ph);
    const Bitmap original = t.picture;
    t.ApplySizeMode();
    ASSERT_EQ(t.picture.Width(), 1024);
    ASSERT_EQ(t.picture.Height(), 768);
    // Zoom 2 gives 1.5 and turns 700 x 500 into 1050 x 750; zoom 396 gives 100.
    const double f = 1 + 0.25 * c.zoom;
    const int w = int(std::lround(c.pw * f)), h = int(std::lround(c.ph * f));
    // Where the zoomed picture's corner falls in the area, negative when it is cut. For 1050 x 750
    // that is -13 across and 9 down.
    const int left = w > 1024 ? -((w - 1024) / 2) : (1024 - w) / 2;
    const int top = h > 768 ? -((h - 768) / 2) : (768 - h) / 2;
    // The product needs 64 bits: 64000 * 48000 is 3,072,000,000, more than a 32-bit int holds. The
    // other three cases stay below 1.4 million pixels and can be stretched whole.
    if (std::int64_t(w) * h < 20'000'000) {
      const Bitmap whole = gfx::HalftoneResize(original, w, h);
      // A grid of every seventh row and fifth column stands for the whole area, and ASSERT_EQ ends
      // the test at the first pixel that differs.
      for (int y = 0; y < 768; y += 7)
        for (int x = 0; x < 1024; x += 5) {
          // Back from a screen position to one in the whole stretch. Positions outside the stretch
          // must show the background colour, which covers the free bands of pictures narrower or
          // lower than the area.
          const int sx = x - left, sy = y - top;
          const gfx::Color want = sx >= 0 && sx < w && sy >= 0 && sy < h ? whole.Pixel(sx, sy) : kBack;
          ASSERT_EQ(t.picture.Pixel(x, y), want) << x << "," << y;
        }
    } else {
      // The screen shows the picture's middle: about 10 x 8 of its pixels.
      const gfx::Color middle = t.picture.Pixel(512, 384);
      // Screen x 512 is column 512 + 31488 = 32000 of the zoomed picture, and 32000 / 100 = 320; y
      // 384 is row 24000, from source row 240. Both lie on the edge between two source pixels, so
      // the neighbours 319 and 239 are accepted through the tolerance of 1.
      EXPECT_NEAR(gfx::RedOf(middle), 320 & 255, 1);
      EXPECT_NEAR(gfx::GreenOf(middle), 240, 1);
    }
  }
}

TEST(PictureComposer, TileModeRepeatsSmallPicturesFromTheTopLeft) {
  TestComposer t;
  t.SizeMode = 4;
  t.ZoomSteps = 3;  // ignored by mode 4
  t.picture = Marked(200, 300);
  t.ApplySizeMode();
  ASSERT_EQ(t.picture.Width(), 1024);
  ASSERT_EQ(t.picture.Height(), 768);
  // (199, 299) is the last pixel of the first tile, (200, 0) and (0, 300) are the first of its
  // neighbours, so a repeat that is off by one shows. (1023, 767) lies in a tile cut by the
  // corner: 1023 % 200 = 23 and 767 % 300 = 167.
  const int points[][2] = {{0, 0}, {199, 299}, {200, 0}, {0, 300}, {1023, 767}, {650, 420}};
  for (const auto& p : points) EXPECT_EQ(t.picture.Pixel(p[0], p[1]), MarkAt(p[0] % 200, p[1] % 300));
}

TEST(PictureComposer, PlacementCentresOrDrawsRandomPositions) {
  struct Case {
    const char* what;
    bool random;
    int pw, ph;
  };
  const Case cases[] = {
      {"centred when not random", false, 640, 480},
      {"random in both directions", true, 640, 480},
      {"random with a full-width picture", true, 1024, 500},
  };
  for (const auto& c : cases) {
    TestComposer t;
    t.RandomPlacement = c.random;
    t.FillMode = c.random ? 0 : 1;  // without fill and random nothing would happen
    // The background picture is in the composer's own colour, so one check of the pixel above the
    // picture serves the filled case and the random ones.
    t.FillPicture = Bitmap(8, 8, kBack);
    t.picture = Marked(c.pw, c.ph);
    util::SharedRandom::Seed(4242);
    int x = (1024 - c.pw) / 2, y = (768 - c.ph) / 2;
    // The test draws the position itself from the same seed, then seeds again so that
    // PlaceOnBackground meets the same numbers. The order, x before y, and the bounds, area minus
    // picture, are therefore part of what is checked. For the full-width picture the bound for x
    // is 0, and Next is still called for it before y is drawn.
    if (c.random) {
      x = util::SharedRandom::Next(1024 - c.pw);
      y = util::SharedRandom::Next(768 - c.ph);
      util::SharedRandom::Seed(4242);
    }
    t.PlaceOnBackground();
    ASSERT_EQ(t.picture.Width(), 1024) << c.what;
    ASSERT_EQ(t.picture.Height(), 768) << c.what;
    // Two opposite corners fix both the position and the unchanged size of the picture.
    EXPECT_EQ(t.picture.Pixel(x, y), MarkAt(0, 0)) << c.what;
    EXPECT_EQ(t.picture.Pixel(x + c.pw - 1, y + c.ph - 1), MarkAt(c.pw - 1, c.ph - 1)) << c.what;
    // A random y may be 0, and then there is no row above the picture to look at.
    if (y > 0) {
      EXPECT_EQ(t.picture.Pixel(x, y - 1), kBack) << c.what;
    }
  }
}

TEST(PictureComposer, PlacementLeavesPictureAloneWithoutRandomOrFill) {
  TestComposer t;
  t.picture = Marked(640, 480);
  t.PlaceOnBackground();
  EXPECT_EQ(t.picture.Width(), 640);
  // A picture filling the area is never random: no draw from the generator.
  t.RandomPlacement = true;
  t.picture = Marked(1024, 768);
  util::SharedRandom::Seed(7);
  t.PlaceOnBackground();
  // The state is compared with the seed itself, which works as long as Seed stores its argument as
  // it is.
  EXPECT_EQ(util::SharedRandom::State(), 7u);
  EXPECT_EQ(t.picture.Pixel(0, 0), MarkAt(0, 0));
}

TEST(PictureComposer, FillModesDrawTheBackgroundPicture) {
  // Three colours in the upper row and one grey lower row let a single pixel tell which column and
  // which row of the background it came from.
  Bitmap fill(3, 2);
  fill.SetPixel(0, 0, RGB(255, 0, 0));
  fill.SetPixel(1, 0, RGB(0, 255, 0));
  fill.SetPixel(2, 0, RGB(0, 0, 255));
  fill.FillRect({0, 1, 3, 2}, RGB(9, 9, 9));

  TestComposer tiled;
  tiled.FillMode = 1;
  tiled.FillPicture = fill;
  tiled.picture = Bitmap(10, 10, RGB(200, 200, 200));
  tiled.PlaceOnBackground();
  EXPECT_EQ(tiled.picture.Pixel(3, 0), RGB(255, 0, 0));
  EXPECT_EQ(tiled.picture.Pixel(1021, 2), RGB(0, 255, 0));  // 1021 % 3 = 1, 2 % 2 = 0
  // 767 is odd, so this is the lower row of a tile, which is grey in every column.
  EXPECT_EQ(tiled.picture.Pixel(5, 767), RGB(9, 9, 9));
  EXPECT_EQ(tiled.picture.Pixel(507, 379), RGB(200, 200, 200));  // the picture, centred

  TestComposer stretched;
  stretched.FillMode = 2;
  stretched.FillPicture = fill;
  stretched.picture = Bitmap(10, 10, RGB(200, 200, 200));
  stretched.PlaceOnBackground();
  // Stretched to the area, one background pixel covers about 341 x 384 screen pixels. The top
  // corners therefore keep the pure red and blue, and (512, 700) is well inside the grey lower
  // half.
  EXPECT_EQ(stretched.picture.Pixel(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(stretched.picture.Pixel(1023, 0), RGB(0, 0, 255));
  EXPECT_EQ(stretched.picture.Pixel(512, 700), RGB(9, 9, 9));
  EXPECT_EQ(stretched.picture.Pixel(507, 379), RGB(200, 200, 200));
}

TEST(PictureComposer, PadToPreviousSurroundsSmallerPictures) {
  // After a 1024 x 768 picture a 640 x 480 one becomes 1027 x 771 with the
  // picture at (195, 147): 193.5 and 145.5 round to 194 and 146.
  TestComposer t;
  t.PreviousPicture = Bitmap(1024, 768);
  t.picture = Marked(640, 480);
  t.PadToPrevious();
  ASSERT_EQ(t.picture.Width(), 1027);
  ASSERT_EQ(t.picture.Height(), 771);
  // The padded size is the previous size plus 3 each way, and the picture starts one pixel past
  // the rounded 194 and 146. Right and bottom are exclusive: 195 + 640 = 835 and 147 + 480 = 627,
  // so (834, 626) is the last pixel of the picture.
  EXPECT_EQ(t.ComposedRect, (Rect{195, 147, 835, 627}));
  EXPECT_EQ(t.picture.Pixel(195, 147), MarkAt(0, 0));
  EXPECT_EQ(t.picture.Pixel(834, 626), MarkAt(639, 479));
  EXPECT_EQ(t.picture.Pixel(194, 147), kBack);
  EXPECT_EQ(t.picture.Pixel(835, 626), kBack);
  ASSERT_TRUE(t.PreviousPicture);
  EXPECT_TRUE(t.PreviousPicture->SamePixels(Marked(640, 480)));  // as it was before padding

  struct Case {
    const char* what;
    int prevW, prevH, pw, ph;
    bool padToClient;
    std::uint8_t fillMode;
    int ew, eh;
  };
  // One larger side is enough to pad both, each to the larger of the two pictures plus 3: 700 x
  // 100 before 640 x 480 gives 703 x 483. With PadToClient the previous size plays no part,
  // whether 10 x 10 or 2000 x 2000: the result is 1024 + 3 by 768 + 3.
  const Case cases[] = {
      {"not larger: no padding", 640, 480, 800, 600, false, 0, 800, 600},
      {"larger one way pads both", 700, 100, 640, 480, false, 0, 703, 483},
      {"pad to client always pads", 10, 10, 1024, 768, true, 0, 1027, 771},
      {"pad to client uses the client size", 2000, 2000, 100, 100, true, 0, 1027, 771},
      {"fill mode leaves it", 1024, 768, 640, 480, false, 1, 640, 480},
  };
  for (const auto& c : cases) {
    TestComposer u;
    u.PreviousPicture = Bitmap(c.prevW, c.prevH);
    u.PadToClient = c.padToClient;
    u.FillMode = c.fillMode;
    u.picture = Bitmap(c.pw, c.ph, RGB(50, 60, 70));
    u.PadToPrevious();
    EXPECT_EQ(u.picture.Width(), c.ew) << c.what;
    EXPECT_EQ(u.picture.Height(), c.eh) << c.what;
    // The current picture becomes the previous one at its unpadded size even when no padding was
    // needed, as with 800 x 600 after 640 x 480. The case with a fill mode is not checked for
    // this.
    if (c.fillMode == 0) {
      EXPECT_EQ(u.PreviousPicture->Width(), c.pw) << c.what;
    }
  }
}

// Text service stand-in with fixed text metrics that records each drawing.
class FakeText : public platform::TextRenderer {
 public:
  int width = 100, height = 20;
  struct Drawn {
    // Kept to compare addresses, which tells whether the text went to the canvas or to the
    // composer's own picture.
    const gfx::Bitmap* target;
    int x, y;
    platform::TextFont font;
    std::string text;
  };
  // Not owned. The list belongs to the fixture, because the renderer itself is handed over to the
  // service.
  std::vector<Drawn>* drawn;
  explicit FakeText(std::vector<Drawn>* d) : drawn(d) {}
  // The extent ignores text and font, so the expected caption positions can be worked out by hand.
  platform::TextExtent Measure(const platform::TextFont&, const std::string&, int) override {
    return {width, height};
  }
  void Draw(gfx::Bitmap& target, int x, int y, const platform::TextFont& font, const std::string& text, int,
            const gfx::Rect*) override {
    drawn->push_back({&target, x, y, font, text});
  }
};

class CaptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto fake = std::make_unique<FakeText>(&drawn_);
    // The pointer has to be taken before the move. It lets a test change the text width although
    // the service then owns the renderer, and it is valid only until another renderer is
    // installed.
    text_ = fake.get();
    platform::Service<platform::TextRenderer>::Install(std::move(fake));
  }
  // The fake writes into drawn_, so it has to be replaced before the fixture and its list are
  // destroyed.
  void TearDown() override { platform::headless::Install(); }
  std::vector<FakeText::Drawn> drawn_;
  FakeText* text_ = nullptr;
};

TEST_F(CaptionTest, PositionsFollowThePictureOrTheArea) {
  struct Case {
    const char* what;
    int position, composedHeight, textWidth, captionX, captionY;
    int ex, ey;
  };
  // The text is 100 x 20 unless stated, so a centred x is (1024 - 100) / 2 = 462, and a composed
  // height of 384 puts the picture's top at 192. A text of 1100 would start at -38 and is moved to
  // 0. In position 5 a corner beyond the area is pulled back by the text size, 1024 - 100 = 924
  // and 768 - 20 = 748, but the test is on the corner alone, so exactly (1024, 768) stays.
  const Case cases[] = {
      {"1 below the picture", 1, 384, 100, 0, 0, 462, 586},      // 192 + 384 + 10
      {"1 below a full-height picture stays inside", 1, 768, 100, 0, 0, 462, 738},
      {"2 above the picture", 2, 384, 100, 0, 0, 462, 162},      // 192 - 30
      {"2 above a full-height picture is kept at 10", 2, 768, 100, 0, 0, 462, 10},
      {"3 bottom of the area", 3, 384, 100, 0, 0, 462, 738},     // 768 - (20 + 10)
      {"4 top of the area", 4, 384, 100, 0, 0, 462, 10},
      {"wider than the area starts at 0", 3, 384, 1100, 0, 0, 0, 738},
      {"5 at the given corner", 5, 384, 100, 30, 40, 30, 40},
      {"5 negative becomes 0", 5, 384, 100, -30, -40, 0, 0},
      {"5 beyond the right edge", 5, 384, 100, 2000, 40, 924, 40},
      {"5 beyond the bottom", 5, 384, 100, 10, 800, 10, 748},
      {"5 at the edge exactly is kept", 5, 384, 100, 1024, 768, 1024, 768},
  };
  for (const auto& c : cases) {
    drawn_.clear();
    text_->width = c.textWidth;
    TestComposer t;
    t.CaptionText = "Sunset";
    t.CaptionPosition = std::uint8_t(c.position);
    t.CaptionX = c.captionX;
    t.CaptionY = c.captionY;
    // Set by hand in place of the earlier steps: positions 1 and 2 take the picture's height from
    // this rectangle, not from the canvas.
    t.ComposedRect = {0, 0, 1024, c.composedHeight};
    Bitmap canvas(1024, 768);
    t.DrawCaption(&canvas);
    // An ASSERT, because the lines below index the first drawing.
    ASSERT_EQ(drawn_.size(), 1u) << c.what;
    EXPECT_EQ(drawn_[0].target, &canvas) << c.what;
    EXPECT_EQ(drawn_[0].x, c.ex) << c.what;
    EXPECT_EQ(drawn_[0].y, c.ey) << c.what;
    EXPECT_EQ(drawn_[0].text, "Sunset") << c.what;
  }
}

TEST_F(CaptionTest, NoCaptionWithoutTextOrPositionAndFontIsPassedOn) {
  TestComposer t;
  Bitmap canvas(1024, 768);
  // First a position without text, then a text without a position; either lack alone must keep the
  // renderer from being called.
  t.CaptionPosition = 3;
  t.DrawCaption(&canvas);
  t.CaptionText = "x";
  t.CaptionPosition = 0;
  t.DrawCaption(&canvas);
  EXPECT_TRUE(drawn_.empty());

  t.CaptionPosition = 4;
  t.CaptionFont = {"Arial", 14, RGB(255, 255, 0), true, true, true, true};
  t.picture = Bitmap(1024, 768);
  t.DrawCaption();  // no canvas: the picture
  ASSERT_EQ(drawn_.size(), 1u);
  EXPECT_EQ(drawn_[0].target, &t.picture);
  const platform::TextFont& f = drawn_[0].font;
  EXPECT_EQ(f.name, "Arial");
  EXPECT_EQ(f.size, 14);
  EXPECT_EQ(f.color, RGB(255, 255, 0));
  EXPECT_TRUE(f.bold && f.italic && f.underline && f.strikeout);
}

// ---------------------------------------------------------------- files

class LoadPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the tests may count on the card
    // file being there.
    if (!fixtures::HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is needed to make fixtures";
    fixtures::WritePpm(fixtures::TestCard(48, 32), dir_.path() / "card.ppm");
  }
  // The ending of the name decides the format convert writes, and args are its options between
  // input and output. A size with an exclamation mark ignores the aspect ratio, so the file has
  // exactly that size.
  std::string Make(const std::string& name, const std::string& args = "") {
    const std::string file = dir_ / name;
    fixtures::Convert(dir_ / "card.ppm", args, file);
    return file;
  }
  fixtures::TempDir dir_;
};

TEST_F(LoadPictureTest, TransparentPngTakesTheColourWhileGifAndBmpAreNotFlattened) {
  // Makes the left half opaque and the right half fully transparent. Of the card's 48 columns, 3
  // is therefore solid and 40 is a hole, and those two are looked at below.
  const char* holes = "-alpha set -channel A -fx \"i<w/2?1:0\" +channel";
  struct Case {
    const char* name;
    bool flattened;
  };
  const Case cases[] = {{"holes.png", true}, {"holes.tif", true}, {"holes.bmp", false}};
  for (const auto& c : cases) {
    // Index 6 is the first letter after "holes.", so only the BMP gets the extra option, which
    // makes convert write the header version that can hold alpha.
    const std::string file = Make(c.name, std::string(holes) + (c.name[6] == 'b' ? " -define bmp:format=bmp4" : ""));
    Bitmap target;
    ASSERT_TRUE(transitions::LoadPictureFile(RGB(0, 0, 255), target, file)) << c.name;
    EXPECT_EQ(target.Pixel(3, 3), fixtures::kCard[0]) << c.name;
    // In a hole, the flattened formats show the blue passed in, while the BMP shows the card's own
    // colour that lies under its alpha.
    if (c.flattened) EXPECT_EQ(target.Pixel(40, 3), RGB(0, 0, 255)) << c.name;
    else EXPECT_EQ(target.Pixel(40, 3), fixtures::kCard[1]) << c.name;
  }
  // A GIF's transparent pixels show the file's own background, not the colour.
  const std::string gif = Make("holes.gif", std::string(holes) + " -background black");
  Bitmap target;
  ASSERT_TRUE(transitions::LoadPictureFile(RGB(0, 0, 255), target, gif));
  EXPECT_EQ(target.Pixel(3, 3), fixtures::kCard[0]);
  EXPECT_NE(target.Pixel(40, 3), RGB(0, 0, 255));
}

TEST_F(LoadPictureTest, ComposesIntoThePreviousPictureSize) {
  TestComposer t;
  t.width = 1024;
  t.height = 768;
  t.LoadPicture(Make("first.png", "-scale 1024x768!"));
  ASSERT_EQ(t.picture.Width(), 1024);
  ASSERT_TRUE(t.PreviousPicture);
  // With no previous picture there is nothing to pad to, so the first picture fills its rectangle
  // exactly. It then counts as the previous one, which is why the smaller second picture comes out
  // as 1024 + 3 by 768 + 3.
  EXPECT_EQ(t.ComposedRect, (Rect{0, 0, 1024, 768}));

  t.LoadPicture(Make("second.jpg", "-scale 640x480! -quality 95"));
  EXPECT_EQ(t.picture.Width(), 1027);
  EXPECT_EQ(t.picture.Height(), 771);
  EXPECT_EQ(t.ComposedRect, (Rect{195, 147, 835, 627}));
  EXPECT_EQ(t.PreviousPicture->Width(), 640);
  fixtures::ExpectTestCard(*t.PreviousPicture, 640, 480, 30, "second picture");
}

TEST_F(LoadPictureTest, FailuresLeaveThePictureAsItStood) {
  TestComposer t;
  t.picture = Marked(2048, 768);
  // A missing PNG, a damaged GIF, an empty BMP: nothing happens at all.
  fixtures::WriteAll(dir_ / "bad.gif", {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0, 0, 0, 0x3B});
  fixtures::WriteAll(dir_ / "empty.bmp", {});
  for (const char* name : {"missing.png", "bad.gif", "empty.bmp"}) {
    t.LoadPicture(dir_ / name);
    // A width of 2048 shows that not even the sizing ran, which would have made it 1024.
    EXPECT_EQ(t.picture.Width(), 2048) << name;
    EXPECT_FALSE(t.PreviousPicture) << name;
    // LoadPictureFile has to leave its target alone when it fails, so the target starts with known
    // pixels.
    Bitmap target = Marked(5, 5);
    EXPECT_FALSE(transitions::LoadPictureFile(kBack, target, dir_ / name)) << name;
    EXPECT_TRUE(target.SamePixels(Marked(5, 5))) << name;
  }
  // A missing JPEG keeps the picture but composes it.
  t.LoadPicture(dir_ / "missing.jpg");
  // The old 2048 x 768 picture is fitted as if it had just been loaded, giving 1024 x 384, and is
  // recorded as the previous one.
  EXPECT_EQ(t.picture.Width(), 1024);
  EXPECT_EQ(t.picture.Height(), 384);
  EXPECT_TRUE(t.PreviousPicture);

  // An empty show area makes the fit divide by zero: the decoded picture stays.
  TestComposer z;
  z.width = 0;
  z.LoadPicture(Make("card.png"));
  EXPECT_EQ(z.picture.Width(), 48);
  // The composition ended at the sizing, before the step that records a previous picture.
  EXPECT_FALSE(z.PreviousPicture);
}

TEST_F(LoadPictureTest, ComposeOnLoadOffOnlyDecodes) {
  TestComposer t;
  t.ComposeOnLoad = false;
  // Mode 3 would stretch the card to 1024 x 768, so finding it at 48 x 32 shows that no sizing
  // took place.
  t.SizeMode = 3;
  t.LoadPicture(Make("card.bmp"));
  fixtures::ExpectTestCard(t.picture, 48, 32, 0, "decoded only");
  EXPECT_FALSE(t.PreviousPicture);
}

TEST_F(LoadPictureTest, CaptionIsBurnedBelowThePicture) {
  TestComposer t;
  t.width = 400;
  t.height = 300;
  t.color = RGB(0, 0, 0);
  t.CaptionText = "Harbour at dawn";
  t.CaptionPosition = 1;
  t.CaptionFont.Name = "MS Sans Serif";
  t.CaptionFont.Size = 12;
  t.CaptionFont.Color = RGB(255, 255, 255);
  t.LoadPicture(Make("card.png", "-scale 200x100!"));
  ASSERT_EQ(t.picture.Width(), 400);
  ASSERT_EQ(t.picture.Height(), 300);
  // The caption makes the picture grow to the whole 400 x 300 area, but this rectangle still gives
  // the size of the picture alone, with its corner at 0, 0 and not at its place (100, 100).
  EXPECT_EQ(t.ComposedRect, (Rect{0, 0, 200, 100}));
  // The picture in the middle, the caption from 10 pixels below it: y = 100
  // + 100 + 10 = 210. Only that band gains white-ish pixels.
  EXPECT_EQ(t.picture.Pixel(120, 120), fixtures::kCard[0]);  // picture at (100, 100)
  int lit = 0, stray = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) {
      const gfx::Color c = t.picture.Pixel(x, y);
      const bool white = gfx::RedOf(c) > 128 && gfx::GreenOf(c) > 128 && gfx::BlueOf(c) > 128;
      if (!white) continue;
      // Rows 100 to 199 are left out of both counts because the card itself may be bright there. A
      // bright pixel counts as stray above the picture, in the gap of rows 200 to 209, or anywhere
      // else outside the caption's band.
      if (y >= 210 && y < 240 && x > 100 && x < 300) ++lit;
      else if (y < 100 || y >= 200) ++stray;
    }
  EXPECT_GT(lit, 50);
  EXPECT_EQ(stray, 0);
  // Clear background: between the letters the black colour remains.
  EXPECT_EQ(t.picture.Pixel(5, 225), RGB(0, 0, 0));
}

TEST_F(LoadPictureTest, ReducedScaleJpegLooksLikeFullDecodeThenAverage) {
  // A 1600 x 1200 photo-like picture: smooth gradients with sharp shapes.
  const std::string file = dir_ / "photo.jpg";
  const std::string cmd = "convert -size 1600x1200 gradient:navy-orange -fill white -draw 'circle 800,600 800,300' "
                          "-fill black -draw 'rectangle 100,100 500,200' -quality 92 '" + file + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);

  // Watch what the decoder is asked for and what it gives.
  struct Spy : platform::PictureDecoder {
    std::unique_ptr<platform::PictureDecoder> real = platform::linuxos::MakePictureDecoder();
    // Stays empty when no target size function is passed, so it is tested before it is read.
    std::optional<platform::PictureSize> asked;
    platform::PictureSize decoded;
    platform::DecodedPicture Decode(const std::string& path, platform::PictureFormat format,
                                    const platform::PictureDecodeOptions& options) override {
      auto d = real->Decode(path, format, options);
      if (options.targetSize) asked = options.targetSize(d.fullSize);
      decoded = {d.bitmap.Width(), d.bitmap.Height()};
      return d;
    }
  };
  auto spy = std::make_unique<Spy>();
  Spy* watch = spy.get();
  platform::Service<platform::PictureDecoder>::Install(std::move(spy));
  // A destructor restores the services even when a failed ASSERT leaves the test early. The watch
  // pointer is not valid after that.
  struct Restore {
    ~Restore() { platform::headless::Install(); }
  } restore;

  TestComposer t;
  t.width = 400;
  t.height = 400;
  t.LoadPicture(file);  // fits to 400 x 300, a quarter of the picture each way
  ASSERT_EQ(t.picture.Width(), 400);
  ASSERT_EQ(t.picture.Height(), 300);
  ASSERT_TRUE(watch->asked);
  EXPECT_EQ(*watch->asked, (platform::PictureSize{400, 300}));
  EXPECT_EQ(watch->decoded, (platform::PictureSize{400, 300}));  // decoded at 1/4 scale

  // Without options no target size is given, so this decodes all 1600 x 1200 pixels. The call also
  // passes through Spy and overwrites decoded, so the checks on it have to come first.
  const auto full = platform::Service<platform::PictureDecoder>::Get().Decode(file, platform::PictureFormat::Jpeg);
  ASSERT_EQ(full.bitmap.Width(), 1600);
  const Bitmap reference = gfx::HalftoneResize(full.bitmap, 400, 300);
  double diff = 0;
  int worst = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) {
      const int d = fixtures::ColorDistance(t.picture.Pixel(x, y), reference.Pixel(x, y));
      diff += d;
      worst = std::max(worst, d);
    }
  EXPECT_LT(diff / (400.0 * 300.0 * 3.0), 1.5);  // mean absolute difference per channel
  // The distance covers three channels together, so one pixel may be off by 144 in all. The mean
  // above keeps such pixels few.
  EXPECT_LT(worst, 3 * 48);
}

}  // namespace

namespace {

// Composing a file ahead of time on another thread, with that thread's own
// text renderer, and letting LoadPicture take the result gives what
// LoadPicture gives on its own: the same pixels, rectangle and previous
// picture, also where the work has to stop after sizing (a random placement
// draws the show's numbers; a background picture belongs to the control).
TEST_F(LoadPictureTest, PictureComposedAheadOnAnotherThreadIsWhatTheLoadMakes) {
  const std::string wide = Make("wide.jpg", "-scale 1600x900! -quality 92");
  const std::string small = Make("small.png", "-scale 300x200!");
  const std::string tall = Make("tall.gif", "-scale 200x500!");
  struct Case {
    const char* what;
    std::string file;
    int mode, zoom;
    const char* caption;
    int position;
    bool padToClient;
    int prevW, prevH;  // 0: no previous picture
    bool random;
    int fill;
    // Whether the worker can finish alone. A blurred fill takes the place of the background
    // picture, so with blur on, fill mode 1 completes too; a random placement does not complete
    // even then.
    bool complete;
    bool blur = false;
    // Below 0 the pan and zoom is off and no layers are made; 0 already turns it on.
    int panZoom = -1;
  };
  const Case cases[] = {
      {"shrunk by the worker's decoder scale, padded to a larger previous", wide, 0, 0, "", 0, false, 700, 500,
       false, 0, true},
      {"caption below, no previous picture", wide, 0, 0, "Harbour at dawn", 1, false, 0, 0, false, 0, true},
      {"caption above, zoomed in and cut", small, 1, 3, "Zoom", 2, false, 640, 480, false, 0, true},
      {"caption at a point, stretched", tall, 3, 0, "Point", 5, false, 0, 0, false, 0, true},
      {"tiled small picture, caption at the top", small, 4, 0, "Tiles", 4, false, 0, 0, false, 0, true},
      {"padded to the client, zoomed out", tall, 2, -2, "", 0, true, 100, 100, false, 0, true},
      {"random placement stops after sizing", small, 0, 0, "Random", 3, false, 640, 480, true, 0, false},
      {"background picture stops after sizing", small, 0, 0, "", 0, false, 0, 0, false, 1, false},
      {"blurred fill behind a tall picture, caption below", tall, 2, 0, "Blur", 1, false, 640, 480, false, 0, true,
       true},
      {"blurred fill instead of the background picture", small, 0, 0, "", 0, false, 0, 0, false, 1, true, true},
      {"blurred fill beside a cut picture", wide, 1, -2, "", 0, false, 0, 0, false, 0, true, true},
      {"blurred fill made ahead for a random placement", small, 0, 0, "R", 3, false, 0, 0, true, 0, false, true},
      {"pan and zoom layers of a tall picture on its blur, caption below", tall, 2, 0, "Pan", 1, false, 0, 0, false,
       0, true, true, 30},
      {"pan and zoom layers of a JPEG decoded for its largest zoom", wide, 0, 0, "", 0, false, 0, 0, false, 0, true,
       false, 50},
      {"pan and zoom of a cut picture frames the composed picture", wide, 1, 0, "", 0, false, 0, 0, false, 0, true,
       false, 15},
  };
  auto& decoder = platform::Service<platform::PictureDecoder>::Get();
  // Made on this thread and lent to one worker at a time, as each worker is joined before the next
  // starts.
  std::unique_ptr<platform::TextRenderer> text = platform::Service<platform::TextRenderer>::Get().ForOtherThread();
  ASSERT_TRUE(text);
  for (const auto& c : cases) {
    // Both composers get the same values, so any difference in the result comes from the way it
    // was made.
    auto setUp = [&](TestComposer& t) {
      t.width = 640;
      t.height = 480;
      t.SizeMode = std::uint8_t(c.mode);
      t.ZoomSteps = c.zoom;
      t.CaptionText = c.caption;
      t.CaptionPosition = std::uint8_t(c.position);
      t.CaptionFont.Size = 14;
      t.CaptionFont.Bold = true;
      t.CaptionFont.Color = RGB(250, 250, 0);
      t.PadToClient = c.padToClient;
      if (c.prevW) t.PreviousPicture = Marked(c.prevW, c.prevH);
      t.RandomPlacement = c.random;
      t.FillMode = std::uint8_t(c.fill);
      if (c.fill) t.FillPicture = Marked(50, 40);
      t.BlurFill = c.blur;
      t.PanZoomAmount = c.panZoom;
    };
    TestComposer direct, ahead;
    setUp(direct);
    setUp(ahead);
    util::SharedRandom::Seed(99);
    direct.LoadPicture(c.file);

    // Copied out before the thread starts, so the worker composes from this value and never
    // touches the composer.
    const transitions::TCompositionSettings settings = ahead.CompositionSettings(ahead.CaptionText);
    std::optional<transitions::TComposedPicture> composed;
    // The lambda captures by reference, so the thread has to be joined before composed is read and
    // before the locals of this round go away.
    std::thread worker([&] { composed = transitions::ComposeAhead(c.file, settings, decoder, text.get()); });
    worker.join();
    ASSERT_TRUE(composed) << c.what;
    EXPECT_EQ(composed->Complete, c.complete) << c.what;
    // The placement is left for later, but the blur is already made for the full 640 wide area and
    // travels along in Background.
    if (c.blur && !c.complete) {
      EXPECT_EQ(composed->Background.Width(), 640) << c.what;
    }
    int taken = 0;
    // Gives the result away once, and only for the same file and equal settings; otherwise the
    // answer is nullopt.
    TPictureComposer::TakeComposed = [&](const std::string& file, const transitions::TCompositionSettings& now)
        -> std::optional<transitions::TComposedPicture> {
      if (file != c.file || !(now == settings) || !composed) return std::nullopt;
      ++taken;
      auto out = std::move(composed);
      // A moved-from optional still counts as holding a value, so it is reset to make a second
      // call return nullopt.
      composed.reset();
      return out;
    };
    // The generator starts where it did for the direct load, so a random placement falls on the
    // same spot.
    util::SharedRandom::Seed(99);
    ahead.LoadPicture(c.file);
    // The hook refers to locals of this round and must not outlive it.
    TPictureComposer::TakeComposed = nullptr;
    // Without this count the test would also pass if LoadPicture ignored the hook and did all the
    // work itself.
    EXPECT_EQ(taken, 1) << c.what;
    EXPECT_TRUE(ahead.picture.SamePixels(direct.picture)) << c.what;
    EXPECT_EQ(ahead.ComposedRect, direct.ComposedRect) << c.what;
    ASSERT_EQ(bool(ahead.PreviousPicture), bool(direct.PreviousPicture)) << c.what;
    if (direct.PreviousPicture) {
      EXPECT_TRUE(ahead.PreviousPicture->SamePixels(*direct.PreviousPicture)) << c.what;
    }
    // The pan and zoom's layers, made alike on both ways.
    ASSERT_EQ(bool(ahead.MotionLayers), bool(direct.MotionLayers)) << c.what;
    // Mode 1 cuts the picture and gets no layers even with an amount set, as in the last case.
    EXPECT_EQ(bool(direct.MotionLayers), c.panZoom >= 0 && c.mode != 1) << c.what;
    if (direct.MotionLayers) {
      const transitions::TMotionLayers &a = *ahead.MotionLayers, &d = *direct.MotionLayers;
      EXPECT_TRUE(a.Photo.SamePixels(d.Photo)) << c.what;
      EXPECT_TRUE(a.CaptionInk.SamePixels(d.CaptionInk)) << c.what;
      EXPECT_TRUE(a.CaptionPaper.SamePixels(d.CaptionPaper)) << c.what;
      EXPECT_EQ(a.Placed, d.Placed) << c.what;
      EXPECT_EQ(a.CaptionRect, d.CaptionRect) << c.what;
    }
  }
}

// The layers the pan and zoom moves: the photo from the decoded pixels at
// the size of its largest zoom (as far as the file has pixels for it), its
// place, and the caption alone, at the place the composition burns it in.
// The picture the composition makes is the one it makes without the pan
// and zoom (it stays behind the moving photo).
TEST_F(LoadPictureTest, PanAndZoomLayersHoldThePhotoAtItsLargestZoomTheFillAndTheCaption) {
  const std::string big = Make("big.png", "-scale 1800x1200!");
  const std::string tall = Make("tall.png", "-scale 200x500!");
  struct Case {
    const char* what;
    std::string file;
    int mode, amount;
    bool blur;
    const char* caption;
    int photoW, photoH;  // the layer's photo
    gfx::Rect placed;    // where the size mode put it
  };
  // 1800 x 1200 fits 640 x 480 as 640 x 427, with 53 free rows, 26 of them above. 30 percent more
  // is 832 x 555 and 50 percent more is 960 x 640. The 200 x 500 photo is placed as 192 x 480 from
  // x 224; 30 percent more would be about 250 x 624, beyond what the file has, so its layer stays
  // at 200 x 500.
  const Case cases[] = {
      {"a large photo fitted, 30 % extra", big, 0, 30, false, "", 832, 555, {0, 26, 640, 453}},
      {"a large photo fitted on its blur, caption", big, 2, 50, true, "Harbour", 960, 640, {0, 26, 640, 453}},
      {"a tall photo with too few pixels for the zoom", tall, 2, 30, true, "", 200, 500, {224, 0, 416, 480}},
      {"no amount: the photo at its size", big, 2, 0, false, "Still", 640, 427, {0, 26, 640, 453}},
  };
  for (const Case& c : cases) {
    auto setUp = [&](TestComposer& t, int amount) {
      t.width = 640;
      t.height = 480;
      t.SizeMode = std::uint8_t(c.mode);
      t.BlurFill = c.blur;
      t.CaptionText = c.caption;
      t.CaptionPosition = 1;
      t.CaptionFont.Size = 14;
      t.CaptionFont.Color = RGB(250, 250, 0);
      t.PanZoomAmount = amount;
    };
    TestComposer with, without;
    setUp(with, c.amount);
    setUp(without, -1);
    with.LoadPicture(c.file);
    without.LoadPicture(c.file);
    EXPECT_TRUE(with.picture.SamePixels(without.picture)) << c.what;
    EXPECT_FALSE(without.MotionLayers) << c.what;
    ASSERT_TRUE(with.MotionLayers) << c.what;
    const transitions::TMotionLayers& m = *with.MotionLayers;
    EXPECT_EQ(m.ShowWidth, 640);
    EXPECT_EQ(m.ShowHeight, 480);
    EXPECT_EQ(m.Photo.Width(), c.photoW) << c.what;
    EXPECT_EQ(m.Photo.Height(), c.photoH) << c.what;
    EXPECT_EQ(m.Placed, c.placed) << c.what;
    EXPECT_EQ(m.CaptionInk.Empty(), std::string(c.caption).empty()) << c.what;
    if (!m.CaptionInk.Empty()) {
      // Letters: ink and paper agree where a letter covers a pixel, and the
      // composed picture has the letters there.
      const gfx::Rect r = m.CaptionRect;
      // The rectangle must lie wholly within the area, since the loop below reads the composed
      // picture at each of its positions.
      EXPECT_EQ(r.Intersect({0, 0, 640, 480}), r) << c.what;
      int letters = 0;
      for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width(); ++x)
          if (m.CaptionInk.Pixel(x, y) == m.CaptionPaper.Pixel(x, y)) {
            ++letters;
            EXPECT_EQ(m.CaptionInk.Pixel(x, y), with.picture.Pixel(r.Left + x, r.Top + y)) << c.what;
          }
      // Makes sure that the comparison in the loop really met some letter pixels.
      EXPECT_GT(letters, 5) << c.what;
    }
  }
}

// What the composition depends on is all in the settings it is composed
// for: a control whose values changed since (the zoom keys, a new previous
// picture, another caption) no longer matches them.
TEST(PictureComposer, CompositionSettingsChangeWithEveryValueTheCompositionUses) {
  TestComposer t;
  const transitions::TCompositionSettings before = t.CompositionSettings("a");
  // Each entry has to set a value that differs from the default, or its settings would equal the
  // unchanged ones. A new field that the composition uses needs an entry here too.
  const std::vector<std::pair<const char*, std::function<void(TestComposer&)>>> changes = {
      {"size mode", [](TestComposer& u) { u.SizeMode = 2; }},
      {"zoom", [](TestComposer& u) { u.ZoomSteps = 1; }},
      {"show width", [](TestComposer& u) { u.width = 800; }},
      {"colour", [](TestComposer& u) { u.color = RGB(9, 9, 9); }},
      {"fill mode", [](TestComposer& u) { u.FillMode = 1; }},
      {"random placement", [](TestComposer& u) { u.RandomPlacement = true; }},
      {"caption font", [](TestComposer& u) { u.CaptionFont.Italic = true; }},
      {"caption position", [](TestComposer& u) { u.CaptionPosition = 3; }},
      {"caption x", [](TestComposer& u) { u.CaptionX = 4; }},
      {"pad to client", [](TestComposer& u) { u.PadToClient = true; }},
      {"blurred fill", [](TestComposer& u) { u.BlurFill = true; }},
      {"pan and zoom", [](TestComposer& u) { u.PanZoomAmount = 15; }},
      {"previous picture", [](TestComposer& u) { u.PreviousPicture = Bitmap(10, 10); }},
  };
  for (const auto& [what, change] : changes) {
    // A new composer for each change, so that every value has to make the difference by itself.
    TestComposer u;
    change(u);
    EXPECT_FALSE(u.CompositionSettings("a") == before) << what;
  }
  EXPECT_FALSE(t.CompositionSettings("b") == before);
  // An untouched composer still gives equal settings, so the inequalities above are not just a
  // comparison that always fails.
  EXPECT_TRUE(t.CompositionSettings("a") == before);
}

// The blurred fill: wherever the sized picture leaves the show area free,
// a darkened blur of the picture itself fills it, in every size mode; the
// picture is copied unchanged, and a picture that covers the area has none.
TEST(PictureComposer, BlurredFillSurroundsThePictureAndLeavesItUnchanged) {
  struct Case {
    const char* what;
    int mode, pw, ph;
    bool free;  // the sized picture leaves part of the area free
  };
  // In mode 2, 300 x 600 becomes 384 x 768 and leaves 320 columns on each side. In mode 0, 2048 x
  // 768 becomes 1024 x 384 and leaves 192 rows above and below.
  const Case cases[] = {
      {"portrait fitted in mode 2: side bars", 2, 300, 600, true},
      {"small picture in mode 0: a frame all round", 0, 400, 300, true},
      {"wide picture in mode 0: bands above and below", 0, 2048, 768, true},
      {"small picture in mode 1", 1, 500, 700, true},
      {"stretched in mode 3: nothing free", 3, 300, 600, false},
      {"tiled in mode 4: nothing free", 4, 100, 100, false},
  };
  for (const Case& c : cases) {
    TestComposer t;
    t.SizeMode = std::uint8_t(c.mode);
    t.BlurFill = true;
    t.picture = Marked(c.pw, c.ph);
    t.ApplySizeMode();
    // Copied now because the next steps replace the picture, and the checks need its pixels and
    // size before placement.
    const Bitmap sized = t.picture;
    t.PlaceOnBackground();
    // There is no previous picture here, so the filled 1024 x 768 picture must pass through
    // without growing.
    t.PadToPrevious();
    if (!c.free) {
      EXPECT_TRUE(t.picture.SamePixels(sized)) << c.what;
      continue;
    }
    ASSERT_EQ(t.picture.Width(), 1024) << c.what;
    ASSERT_EQ(t.picture.Height(), 768) << c.what;
    const int x0 = (1024 - sized.Width()) / 2, y0 = (768 - sized.Height()) / 2;
    // The picture itself, byte for byte.
    Bitmap inside(sized.Width(), sized.Height());
    gfx::CopyRect(inside, 0, 0, t.picture, {x0, y0, x0 + sized.Width(), y0 + sized.Height()});
    EXPECT_TRUE(inside.SamePixels(sized)) << c.what;
    // Around it: not black, not one colour, darker than the picture.
    long sum = 0, count = 0, pictureSum = 0;
    int lo = 255, hi = 0;
    for (int y = 0; y < 768; ++y)
      for (int x = 0; x < 1024; ++x) {
        const gfx::Color p = t.picture.Pixel(x, y);
        const int v = gfx::RedOf(p) + gfx::GreenOf(p) + gfx::BlueOf(p);
        if (x >= x0 && x < x0 + sized.Width() && y >= y0 && y < y0 + sized.Height()) {
          pictureSum += v;
          continue;
        }
        sum += v, ++count;
        lo = std::min(lo, gfx::RedOf(p)), hi = std::max(hi, gfx::RedOf(p));
      }
    ASSERT_GT(count, 0) << c.what;
    // The values add up three channels, so 30 means an average of 10 in each. The spread below
    // looks at red alone.
    EXPECT_GT(sum / count, 30) << c.what << ": the fill is black";
    EXPECT_GT(hi - lo, 20) << c.what << ": the fill is uniform";
    // Averages per pixel, because the fill and the picture cover areas of different size.
    EXPECT_LT(double(sum) / count, double(pictureSum) / (sized.Width() * sized.Height())) << c.what;
  }
}

}  // namespace
