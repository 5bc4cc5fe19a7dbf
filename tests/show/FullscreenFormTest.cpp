// The show window: exit rules, mouse-move allowance, show keys, status line.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <ostream>
#include <string>

#include "ShowTestSupport.h"
#include "package/FolderItems.h"
#include "settings/SaverSettings.h"
#include "show/FullscreenFormP.h"
#include "util/Files.h"

namespace {

using platform::Message;
namespace msg = platform::msg;
namespace vk = platform::vk;

class FullscreenFormTest : public showtest::ShowFixture {
 protected:
  void SetUp() override {
    ShowFixture::SetUp();
    show::StatusClock = [] { return std::make_pair(9, 5); };
  }
  void TearDown() override {
    form.reset();
    ShowFixture::TearDown();
  }
  // Opens the show and waits for the first picture to be on display.
  void Open() {
    form = std::make_unique<show::TFullscreenForm>();
    form->OnCloseDone = [this] { ++closes; };
    form->FormShow();
    ASSERT_TRUE(RunUntil([&] { return !form->Runner->CurrentPath.empty() && !form->Runner->Display->Busy(); }));
  }
  bool Send(std::uint32_t message, std::uint64_t wParam = 0) {
    return Win().Inject({form->Handle(), message, wParam, 0});
  }
  std::string Current() { return show::FileNameOf(form->Runner->CurrentPath); }
  // Waits for the transition the last key started to end.
  void Settle() { ASSERT_TRUE(RunUntil([&] { return !form->Runner->Display->Busy(); })); }

  std::unique_ptr<show::TFullscreenForm> form;
  int closes = 0;
};

// --- exit rules -----------------------------------------------------------

struct ExitCase {
  const char* name;
  bool mouseMove, mousePress, keyboardPress, showCursor, onlyEsc;
  std::uint32_t message;
  std::uint64_t wParam;
  bool ends;
};
// Test names show the case's name, not the bytes of the record.
void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class ExitRuleTest : public FullscreenFormTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitRuleTest, EndsTheShowOrNot) {
  const ExitCase& c = GetParam();
  auto& s = settings::SaverSettings;
  s.MouseMove = c.mouseMove;
  s.MousePress = c.mousePress;
  s.KeyboardPress = c.keyboardPress;
  s.ShowCursor = c.showCursor;
  s.OnlyEscKeyExit = c.onlyEsc;
  UsePictures({"a.bmp"});
  Open();
  Send(c.message, c.wParam);
  EXPECT_EQ(closes, c.ends ? 1 : 0) << c.name;
  EXPECT_EQ(form->Visible(), !c.ends) << c.name;
  EXPECT_EQ(show::Exiting, c.ends) << c.name;
}

const std::uint64_t kWheelDown = platform::WheelWParam(-120);

INSTANTIATE_TEST_SUITE_P(
    Combinations, ExitRuleTest,
    ::testing::Values(
        // defaults: buttons and keys end the show, moving the mouse does not
        ExitCase{"default letter", false, true, true, false, false, msg::KeyDown, 'A', true},
        ExitCase{"default left button", false, true, true, false, false, msg::LButtonDown, 0, true},
        ExitCase{"default right button", false, true, true, false, false, msg::RButtonDown, 0, true},
        ExitCase{"default move", false, true, true, false, false, msg::MouseMove, 0, false},
        ExitCase{"keypad plus is no show key", false, true, true, false, false, msg::KeyDown, vk::Add, true},
        ExitCase{"keypad minus is no show key", false, true, true, false, false, msg::KeyDown, vk::Subtract, true},
        ExitCase{"show key never ends", false, true, true, false, false, msg::KeyDown, vk::Next, false},
        ExitCase{"show key with Alt never ends", false, true, true, false, false, msg::SysKeyDown, vk::F1, false},
        ExitCase{"screensaver command is swallowed", false, true, true, false, false, msg::SysCommand,
                 msg::ScScreenSave, false},
        // only Esc
        ExitCase{"only Esc: Esc", true, true, true, false, true, msg::KeyDown, vk::Escape, true},
        ExitCase{"only Esc: letter", true, true, true, false, true, msg::KeyDown, 'A', false},
        ExitCase{"only Esc: button", true, true, true, false, true, msg::LButtonDown, 0, false},
        ExitCase{"only Esc: wheel", true, true, true, false, true, msg::MouseWheel, kWheelDown, false},
        // cursor shown: the mouse never ends it, keys do
        ExitCase{"cursor: button", true, true, false, true, false, msg::LButtonDown, 0, false},
        ExitCase{"cursor: letter without KeyboardPress", true, true, false, true, false, msg::KeyDown, 'A', true},
        // no exit setting at all: any other key still ends it
        ExitCase{"nothing set: letter", false, false, false, false, false, msg::KeyDown, 'Q', true},
        ExitCase{"nothing set: button", false, false, false, false, false, msg::LButtonDown, 0, false},
        // keyboard on, mouse buttons off: wheel, middle and extra buttons count as keys
        ExitCase{"keys only: wheel", false, false, true, false, false, msg::MouseWheel, kWheelDown, true},
        ExitCase{"keys only: middle up", false, false, true, false, false, msg::MButtonUp, 0, true},
        ExitCase{"keys only: extra button up", false, false, true, false, false, msg::XButtonUp, msg::XButton2,
                 true},
        ExitCase{"keys only: left button", false, false, true, false, false, msg::LButtonDown, 0, false},
        // mouse buttons on, keyboard off
        ExitCase{"buttons only: letter", false, true, false, false, false, msg::KeyDown, 'A', false},
        ExitCase{"buttons only: wheel", false, true, false, false, false, msg::MouseWheel, kWheelDown, false},
        ExitCase{"buttons only: left button", false, true, false, false, false, msg::LButtonDown, 0, true}),
    [](const ::testing::TestParamInfo<ExitCase>& info) {
      std::string name;
      for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST_F(FullscreenFormTest, TwentyMovesPerSecondAreToleratedTheTwentyFirstEnds) {
  settings::SaverSettings.MouseMove = true;
  UsePictures({"a.bmp"});
  Open();
  Advance(1000 - Loop().Now() % 1000);  // just after a MouseTimer tick
  for (int i = 0; i < 20; ++i) Send(msg::MouseMove);
  EXPECT_EQ(closes, 0);
  Advance(1000);  // the allowance is refilled
  for (int i = 0; i < 20; ++i) Send(msg::MouseMove);
  EXPECT_EQ(closes, 0);
  Send(msg::MouseMove);
  EXPECT_EQ(closes, 1);
}

TEST_F(FullscreenFormTest, ShowAndCloseLeaveCursorAndScreenSaverAsFound) {
  UsePictures({"a.bmp"});
  Open();
  EXPECT_LT(Win().CursorCount(), 0);
  EXPECT_TRUE(Win().ScreenSaverRunning());
  auto* rec = Win().Find(form->Handle());
  EXPECT_TRUE(rec->topmost);
  EXPECT_EQ(rec->bounds, (gfx::Rect{0, 0, 160, 120}));
  Send(msg::KeyDown, vk::Escape);
  EXPECT_EQ(Win().CursorCount(), 0);
  EXPECT_FALSE(Win().ScreenSaverRunning());
  EXPECT_FALSE(rec->topmost);
  EXPECT_EQ(form->Runner, nullptr);
  // Messages after the end change nothing.
  EXPECT_FALSE(Send(msg::KeyDown, vk::Next));
}

// --- show keys ------------------------------------------------------------

TEST_F(FullscreenFormTest, PageDownHomeEndAndPageUpInOrder) {
  settings::SaverSettings.ImageSequence = 0;
  UsePictures({"A.bmp", "B.bmp", "C.bmp", "D.bmp"});
  Open();
  EXPECT_EQ(Current(), "A.bmp");
  Send(msg::KeyDown, vk::Next);
  EXPECT_EQ(Current(), "B.bmp");
  Settle();
  Send(msg::KeyDown, vk::End);
  EXPECT_EQ(Current(), "D.bmp");
  Send(msg::KeyDown, vk::Prior);
  EXPECT_EQ(Current(), "C.bmp");
  EXPECT_EQ(form->Runner->SequenceIndex, 2);
  Send(msg::KeyDown, vk::Home);
  EXPECT_EQ(Current(), "A.bmp");
  Send(msg::KeyDown, vk::Prior);  // from the first entry back to the last
  EXPECT_EQ(Current(), "D.bmp");
  Settle();
  // The sequence goes on from where Page Up left it.
  ASSERT_TRUE(RunUntil([&] { return Current() == "A.bmp"; }, 10000));
}

TEST_F(FullscreenFormTest, PageUpInShuffleWalksBackThroughTheHistory) {
  settings::SaverSettings.ImageSequence = 1;
  UsePictures({"A.bmp", "B.bmp", "C.bmp", "D.bmp"});
  Open();
  // Make the shown order A, B, C, D by naming the pictures.
  form->Runner->History.clear();
  for (const char* name : {"A.bmp", "B.bmp", "C.bmp", "D.bmp"}) {
    form->Runner->ShowNext(Entry(name));
    form->Runner->StartNext();
    Settle();
  }
  std::vector<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    Send(msg::KeyDown, vk::Prior);
    seen.push_back(Current());
    Settle();
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"C.bmp", "B.bmp", "A.bmp", "A.bmp"}));
}

TEST_F(FullscreenFormTest, DeleteRemovesTheCurrentEntryAndShowsTheOneAfterIt) {
  settings::SaverSettings.ImageSequence = 0;
  UsePictures({"A.bmp", "B.bmp", "C.bmp"});
  Open();
  Send(msg::KeyDown, vk::Next);
  ASSERT_EQ(Current(), "B.bmp");
  Settle();
  Send(msg::KeyDown, vk::Delete);
  EXPECT_EQ(settings::SaverSettings.PictureList, (std::vector<std::string>{Entry("A.bmp"), Entry("C.bmp")}));
  EXPECT_EQ(Current(), "C.bmp");
}

TEST_F(FullscreenFormTest, PauseHoldsATransitionAndResumesItWhereItStood) {
  UsePictures({"A.bmp", "B.bmp"});
  settings::SaverSettings.ImageSequence = 0;
  Open();
  auto& display = *form->Runner->Display;
  Send(msg::KeyDown, vk::Next);
  Advance(150);
  Send(msg::KeyDown, vk::Pause);
  ASSERT_TRUE(display.Busy());
  EXPECT_TRUE(display.Manual());
  EXPECT_FALSE(form->Runner->PictureTimer.Enabled());
  const int held = display.Progress();
  EXPECT_GT(held, 0);
  EXPECT_LT(held, 100);
  Advance(5000);
  EXPECT_EQ(display.Progress(), held);
  // Home does not end the pause: its transition waits too.
  Send(msg::KeyDown, vk::Home);
  Advance(2000);
  EXPECT_TRUE(display.Busy());
  Send(msg::KeyDown, vk::Pause);
  EXPECT_FALSE(display.Manual());
  EXPECT_TRUE(form->Runner->PictureTimer.Enabled());
  EXPECT_TRUE(RunUntil([&] { return !display.Busy(); }, 2000));
  EXPECT_EQ(display.Progress(), 100);
}

TEST_F(FullscreenFormTest, InsertSwitchesBetweenInOrderAndShuffle) {
  UsePictures({"A.bmp"});
  Open();
  auto& s = settings::SaverSettings;
  for (auto [before, after] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{2, 0}}) {
    s.ImageSequence = std::uint8_t(before);
    Send(msg::KeyDown, vk::Insert);
    EXPECT_EQ(s.ImageSequence, after) << before;
  }
}

TEST_F(FullscreenFormTest, StatusLineTextAndZoom) {
  settings::SaverSettings.ImageSequence = 1;
  std::vector<std::string> names{"a.jpg"};
  for (int i = 1; i < 17; ++i) names.push_back("p" + std::to_string(i) + ".bmp");
  UsePictures(names);
  // a.jpg holds BMP data; the status line only reads its name.
  form = std::make_unique<show::TFullscreenForm>();
  form->FormShow();
  Advance(100);
  form->Runner->ShowNext(Entry("a.jpg"));
  form->Runner->StartNext();
  Settle();
  Send(msg::KeyDown, vk::F1);
  EXPECT_TRUE(form->rssPanel().Visible);
  EXPECT_EQ(form->rssPanel().Caption,
            "Time: 9:5   -   Total images: 17   -   Play Sequence: Shuffle   -   Current image: a.jpg");
  Send(msg::KeyDown, vk::F1);
  EXPECT_FALSE(form->rssPanel().Visible);

  // A caption from [captions] and three zoom steps in.
  DataFile("[captions]\na.jpg=Harbour at dawn\n");
  Send(msg::KeyDown, vk::F1);
  for (int i = 0; i < 3; ++i) Send(msg::KeyDown, vk::OemPlus);
  form->Runner->ShowNext(Entry("a.jpg"));
  form->RefreshStatus();
  EXPECT_EQ(form->Runner->Display->ZoomSteps, 3);
  EXPECT_EQ(form->rssPanel().Caption,
            "Time: 9:5   -   Total images: 17   -   Play Sequence: Shuffle   -   Current image: a.jpg"
            ", Image Caption: Harbour at dawn   -   Manual Size: 175%");
  Send(msg::KeyDown, vk::OemMinus);
  EXPECT_EQ(form->Runner->Display->ZoomSteps, 2);
}

TEST_F(FullscreenFormTest, StatusLineTakesTheBottomStripFromTheDisplay) {
  UsePictures({"a.bmp"});
  Open();
  EXPECT_EQ(form->Runner->Display->Height(), 120);
  Send(msg::KeyDown, vk::F1);
  EXPECT_EQ(form->Runner->Display->Height(), 120 - 21);
  Send(msg::KeyDown, vk::F1);
  EXPECT_EQ(form->Runner->Display->Height(), 120);
}

TEST_F(FullscreenFormTest, ParentWindowGivenTellsTheDesktopNoSaverRuns) {
  UsePictures({"a.bmp"});
  form = std::make_unique<show::TFullscreenForm>(4711);
  form->FormShow();
  // With a window given on the command line the show tells the desktop
  // that no saver runs, and the cursor step goes the other way.
  EXPECT_FALSE(Win().ScreenSaverRunning());
  EXPECT_EQ(Win().CursorCount(), 1);
}

}  // namespace

// A folder saver whose folder is empty at show time says so on the screen
// instead of staying black; the notice comes back after F1's status line.
// A folder with pictures shows its first one soon, not an interval later.
class FolderShowTest : public FullscreenFormTest {
 protected:
  void TearDown() override {
    package::StopFolderListing();
    FullscreenFormTest::TearDown();
  }
  // Until `done`, with real time for the listing's worker thread.
  bool Wait(const std::function<bool()>& done) {
    return RunUntil([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return done();
    });
  }
  std::string Folder(const std::string& name) {
    std::filesystem::create_directories(dir_ / name);
    return (dir_ / name).string() + util::PathDelim;
  }
};

TEST_F(FolderShowTest, AnEmptyFolderSaysSoOnTheScreen) {
  settings::SaverSettings.ImageInterval = 60;
  const std::string folder = Folder("gone");
  settings::SaverSettings.PictureList = {folder};
  form = std::make_unique<show::TFullscreenForm>();
  form->FormShow();
  auto& panel = form->rssPanel();
  ASSERT_TRUE(Wait([&] { return panel.Visible; }));
  EXPECT_EQ(panel.Caption, "No pictures to show: the folder " + folder + " is empty or gone.");
  EXPECT_EQ(panel.Tag, show::kEmptyFolderPanelTag);
  Send(msg::KeyDown, vk::F1);  // the status line takes the panel over ...
  EXPECT_NE(panel.Caption.find("Total images: 0"), std::string::npos);
  Send(msg::KeyDown, vk::F1);  // ... and gives it up: the notice comes back
  ASSERT_TRUE(Wait([&] { return panel.Visible && panel.Tag == show::kEmptyFolderPanelTag; }));
}

TEST_F(FolderShowTest, AFolderOfPicturesShowsItsFirstSoon) {
  settings::SaverSettings.ImageInterval = 60;
  const std::string folder = Folder("photos");
  showtest::WriteBmp(folder + "a.bmp", 8, 6, gfx::RGB(200, 20, 20));
  settings::SaverSettings.PictureList = {folder};
  form = std::make_unique<show::TFullscreenForm>();
  form->FormShow();
  // Well within the interval of 60 s, whenever the listing's batch came.
  ASSERT_TRUE(RunUntil([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !form->Runner->CurrentPath.empty() && Current() == "a.bmp";
  }, 30000));
  EXPECT_FALSE(form->rssPanel().Visible);
}
