// Preview windows placed in a foreign window, and cover windows on the
// other monitors.
#include <gtest/gtest.h>

#include <memory>

#include "ShowTestSupport.h"
#include "settings/SaverSettings.h"
#include "show/FullscreenFormP.h"
#include "show/MultiScreenFormP.h"
#include "show/PreviewFormP.h"

namespace {

// Checks where preview and cover windows are placed, what they play and what they leave untouched,
// using the window system and clock that the fixture simulates. A form is built first and its
// bounds can be read at once; FormShow then starts playback, and Advance moves the clock until
// pictures appear. Painted results are read from a window's last frame after a forced repaint. The
// cover tests go through the show window, whose FormShow fills the shared CoverWindows list and
// whose closing empties it.
class PreviewTest : public showtest::ShowFixture {};

// The frame size is window size minus client size. The window moves left and up by the whole
// frame, and its right and bottom edges end 10 pixels past the area. In the first case the frame
// is 517 - 509 = 8 by 392 - 365 = 27, so the width is 152 + 8 + 10 = 170 and the right edge is -8
// + 170 = 162. The area's own position (300, 200) does not enter the result, which is relative to
// the parent.
TEST(PlaceInParent, ClientAreaCoversTheAreaAndReaches10PixelsBeyond) {
  struct Case {
    int w, h, cw, ch;
    gfx::Rect area, expect;
  };
  for (const Case& c : {
           // borders adding 8 across and 27 down around a 152 x 112 area
           Case{517, 392, 509, 365, {300, 200, 452, 312}, {-8, -27, -8 + 170, -27 + 149}},
           // no frame at all
           Case{100, 100, 100, 100, {0, 0, 152, 112}, {0, 0, 162, 122}},
       }) {
    EXPECT_EQ(show::PlaceInParent(c.w, c.h, c.cw, c.ch, c.area), c.expect);
  }
}

TEST_F(PreviewTest, PreviewLivesInsideTheGivenWindowAndPlaysWithoutCaptions) {
  // Must be set before the form is built, because the bounds checked below are already fixed
  // before FormShow.
  Win().SetFrame(4, 23, 4, 4);  // 8 pixels across, 27 down
  platform::WindowId area = Win().AddForeignWindow({300, 200, 452, 312});
  auto& s = settings::SaverSettings;
  // Captions are switched on so that the empty CaptionText below shows the preview suppressing
  // them, not a setting that was off.
  s.CaptionPosition = 1;
  UsePictures({"A.bmp"});
  show::TPreviewForm preview(area);
  auto* rec = Win().Find(preview.Handle());
  EXPECT_EQ(rec->options.parent, area);
  EXPECT_EQ(rec->bounds, (gfx::Rect{-8, -27, -8 + 170, -27 + 149}));
  preview.FormShow();
  Advance(100);
  ASSERT_TRUE(preview.Runner);
  EXPECT_TRUE(preview.Runner->PreviewMode);
  EXPECT_TRUE(preview.Runner->Display->PadToClient);
  EXPECT_EQ(preview.Runner->Display->CaptionText, "");
  EXPECT_EQ(show::FileNameOf(preview.Runner->CurrentPath), "A.bmp");
  // A preview never touches the desktop's saver state or the cursor.
  EXPECT_EQ(Win().ScreenSaverChanges(), 0);
  EXPECT_EQ(Win().CursorCount(), 0);
  EXPECT_FALSE(Win().HasHook());
}

TEST_F(PreviewTest, WithoutParentThePreviewIsATopLevelWindowOfItsDesignedSize) {
  show::TPreviewForm preview(0);
  auto* rec = Win().Find(preview.Handle());
  EXPECT_EQ(rec->options.parent, 0u);
  EXPECT_EQ(rec->bounds, (gfx::Rect{0, 0, 517, 392}));
}

TEST_F(PreviewTest, StillPreviewShowsItsPictureInTheImageBox) {
  showtest::WriteBmp(PicturePath("still.bmp"), 30, 20, gfx::RGB(200, 10, 10));
  show::TCommercePreviewForm preview(0, PicturePath("still.bmp"));
  preview.FormShow();
  // Invalidating and updating forces a paint, so that lastFrame holds the current content.
  Win().InvalidateAll(preview.Handle());
  Win().Update(preview.Handle());
  const auto& frame = *Win().Find(preview.Handle())->lastFrame;
  // The centre of a 152 x 112 box that starts at (4, 4). The next two points lie just right of the
  // box and in the margin before it, and must stay black.
  EXPECT_EQ(frame.Pixel(4 + 76, 4 + 56), gfx::RGB(200, 10, 10));
  EXPECT_EQ(frame.Pixel(4 + 152 + 5, 4 + 56), gfx::Color(0));
  EXPECT_EQ(frame.Pixel(2, 2), gfx::Color(0));

  // A picture that cannot be loaded leaves the preview black.
  show::TCommercePreviewForm broken(0, PicturePath("missing.bmp"));
  broken.FormShow();
  Win().InvalidateAll(broken.Handle());
  Win().Update(broken.Handle());
  // The same centre point as above, 4 + 76 and 4 + 56, where a loaded picture would show.
  EXPECT_EQ(Win().Find(broken.Handle())->lastFrame->Pixel(80, 60), gfx::Color(0));
}

class CoverTest : public showtest::ShowFixture {
 protected:
  void TearDown() override {
    // The form goes first, while the fixture's window system is still set up.
    form.reset();
    ShowFixture::TearDown();
  }
  std::unique_ptr<show::TFullscreenForm> form;
};

TEST_F(CoverTest, OneMonitorGetsNoCoverWindow) {
  UsePictures({"A.bmp"});
  form = std::make_unique<show::TFullscreenForm>();
  form->FormShow();
  EXPECT_TRUE(show::CoverWindows.empty());
}

TEST_F(CoverTest, EveryOtherMonitorIsCoveredAndPlaysItsOwnShow) {
  // The primary monitor is the second of the list: the show window takes
  // it, the covers take the first and the third.
  Win().SetMonitors({{{0, 0, 100, 80}, false}, {{100, 0, 260, 120}, true}, {{260, 0, 360, 80}, false}});
  settings::SaverSettings.ImageSameMonitor = true;
  UsePictures({"A.bmp", "B.bmp"});
  form = std::make_unique<show::TFullscreenForm>();
  EXPECT_EQ(Win().Find(form->Handle())->bounds, (gfx::Rect{100, 0, 260, 120}));
  form->FormShow();
  // Covers follow the order of the monitor list with the primary left out, so index 1 is the third
  // monitor.
  ASSERT_EQ(show::CoverWindows.size(), 2u);
  EXPECT_EQ(Win().Find(show::CoverWindows[0]->Handle())->bounds, (gfx::Rect{0, 0, 100, 80}));
  EXPECT_EQ(Win().Find(show::CoverWindows[1]->Handle())->bounds, (gfx::Rect{260, 0, 360, 80}));
  for (auto& cover : show::CoverWindows) {
    const auto* record = Win().Find(cover->Handle());
    EXPECT_TRUE(record->topmost);
    EXPECT_TRUE(record->visible);
    // It appears where it belongs, and the focus stays with the show.
    EXPECT_EQ(record->firstShownAt, record->bounds);
    EXPECT_FALSE(record->options.takesFocus);
    ASSERT_TRUE(cover->Runner);
  }
  // With several covers, CoverRunner points to the runner of the last one; the cover still owns
  // it.
  EXPECT_EQ(form->CoverRunner, show::CoverWindows[1]->Runner.get());
  Advance(100);
  for (auto& cover : show::CoverWindows) EXPECT_FALSE(cover->Runner->CurrentPath.empty());

  // Input on a cover window ends the show by the same rules; the covers go.
  std::vector<platform::WindowId> covers{show::CoverWindows[0]->Handle(), show::CoverWindows[1]->Handle()};
  // One press on a single cover is enough to close the show and both covers. The ids were copied
  // beforehand because the list is empty afterwards, while the window records can still be looked
  // up.
  Win().Inject({covers[0], platform::msg::LButtonDown, 0, 0});
  EXPECT_TRUE(form->IsClosed());
  EXPECT_TRUE(show::CoverWindows.empty());
  for (auto id : covers) EXPECT_TRUE(Win().Find(id)->destroyed);
}

TEST_F(CoverTest, WithoutImageSameMonitorTheCoversStayBlack) {
  Win().SetMonitors({{{0, 0, 160, 120}, true}, {{160, 0, 320, 120}, false}});
  settings::SaverSettings.ImageSameMonitor = false;
  UsePictures({"A.bmp"});
  form = std::make_unique<show::TFullscreenForm>();
  form->FormShow();
  ASSERT_EQ(show::CoverWindows.size(), 1u);
  // The cover window is still created; it just gets no runner.
  EXPECT_FALSE(show::CoverWindows[0]->Runner);
  Advance(5000);
  platform::WindowId cover = show::CoverWindows[0]->Handle();
  Win().InvalidateAll(cover);
  Win().Update(cover);
  const auto& frame = *Win().Find(cover)->lastFrame;
  // First pixel, centre and last pixel of the 160 x 120 cover.
  for (auto [x, y] : {std::pair{0, 0}, std::pair{80, 60}, std::pair{159, 119}}) EXPECT_EQ(frame.Pixel(x, y), 0u);
}

}  // namespace
