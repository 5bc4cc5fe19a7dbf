// The windows of the run modes, on the headless backend.
#include <gtest/gtest.h>

#include "app/CreatedImageSaver.h"
#include "app/ModeDispatch.h"
#include "platform/headless/HeadlessConfigDialog.h"
#include "package/Package.h"
#include "platform/EventLoop.h"
#include "platform/Service.h"
#include "platform/headless/HeadlessEventLoop.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/headless/HeadlessWindows.h"
#include "settings/SaverSettings.h"

namespace {

class ModeDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::headless::Install();
    settings::SaverSettings = settings::TSaverSetting{};
    package::DirectPlay = false;
  }
  void TearDown() override { package::DirectPlay = false; }
  platform::headless::HeadlessWindows& Win() { return platform::headless::TestWindows(); }
  // Presses `key` on whatever window is shown `afterMs` into the loop.
  void PressLater(std::uint32_t afterMs, int key) {
    auto& loop = platform::Service<platform::EventLoop>::Get();
    timer_ = loop.SetTimer(afterMs, [this, key] {
      platform::Service<platform::EventLoop>::Get().KillTimer(timer_);
      for (platform::WindowId id : Win().Created()) {
        if (Win().IsVisible(id)) Win().InjectKey(id, key);
      }
    });
  }
  platform::TimerId timer_ = 0;
};

TEST_F(ModeDispatchTest, ShowModeRunsTheShowUntilEscAndGivesTheFocusBack) {
  settings::SaverSettings.ScrName = "Harbour Lights";
  PressLater(500, platform::vk::Escape);
  EXPECT_EQ(app::DispatchMode(3, 0, 77), 0);
  ASSERT_EQ(Win().Created().size(), 1u);
  const auto* show = Win().Find(Win().Created()[0]);
  // Titles read as words: the saver's title.
  EXPECT_EQ(show->options.title, "Harbour Lights");
  EXPECT_FALSE(show->visible);
  EXPECT_EQ(Win().ForegroundHistory(), (std::vector<platform::WindowId>{77}));
}

TEST_F(ModeDispatchTest, DirectPlayShowsWhateverTheModeAndLeavesTheFocusAlone) {
  package::DirectPlay = true;
  PressLater(500, platform::vk::Escape);
  EXPECT_EQ(app::DispatchMode(2, 0, 77), 0);
  ASSERT_EQ(Win().Created().size(), 1u);
  EXPECT_EQ(Win().Find(Win().Created()[0])->options.title, "Screensaver Setting");  // the default title
  EXPECT_TRUE(Win().ForegroundHistory().empty());
}

TEST_F(ModeDispatchTest, PreviewModeChoosesThePlayingOrTheStillPreview) {
  platform::WindowId area = Win().AddForeignWindow({0, 0, 152, 112});
  // The preview ends when its area goes away.
  auto& loop = platform::Service<platform::EventLoop>::Get();
  platform::TimerId t = loop.SetTimer(300, [&] {
    loop.KillTimer(t);
    Win().CloseFromOutside(Win().Created().back());
  });
  settings::SaverSettings.ScrName = "Harbour Lights";
  settings::SaverSettings.Build_UseStaticPreview = true;
  settings::SaverSettings.Build_StaticImage = "(File) /nonexistent/still.jpg";  // does not resolve
  EXPECT_EQ(app::DispatchMode(4, area, 0), 0);
  ASSERT_EQ(Win().Created().size(), 1u);
  EXPECT_EQ(Win().Find(Win().Created()[0])->options.title, "Harbour Lights preview");
  EXPECT_EQ(Win().Find(Win().Created()[0])->options.parent, area);
}

TEST_F(ModeDispatchTest, APreviewAreaThatIsGoneEndsThePreviewAtOnce) {
  // The handle of a preview area closed between the listing and the start:
  // no window of its own stays behind (it would hold the single-instance
  // lock for good). Without any handle the preview is a window of its own.
  EXPECT_EQ(app::DispatchMode(4, 0xDEAD, 0), 0);
  EXPECT_TRUE(Win().Created().empty());
  EXPECT_FALSE(app::EndCurrentMode);
}

TEST_F(ModeDispatchTest, PasswordModeWithoutWindowCreatesNothing) {
  EXPECT_EQ(app::DispatchMode(5, 0, 0), 0);
  EXPECT_TRUE(Win().Created().empty());
}

// A request to end the process (SIGTERM, SIGINT, SIGHUP on Linux) ends the
// window of every mode the way Esc, Cancel or the host going away would.
class EndRequestTest : public ModeDispatchTest {
 protected:
  void SetUp() override {
    ModeDispatchTest::SetUp();
    app::InstallEndRequestHandler();
  }
  void TearDown() override {
    app::HostWindow = 0;
    app::HostIsPreview = false;
    ModeDispatchTest::TearDown();
  }
  platform::headless::HeadlessEventLoop& Loop() { return platform::headless::HeadlessEventLoop::Current(); }
  void RequestEndLater(std::uint32_t afterMs) {
    timer_ = Loop().SetTimer(afterMs, [this] {
      Loop().KillTimer(timer_);
      Loop().RequestEnd();
    });
  }
};

TEST_F(EndRequestTest, EndsTheShowTheWayEscDoes) {
  RequestEndLater(500);
  EXPECT_EQ(app::DispatchMode(3, 0, 0), 0);
  ASSERT_EQ(Win().Created().size(), 1u);
  EXPECT_FALSE(Win().Find(Win().Created()[0])->visible);
  // The screen saver was suspended for the show and is given back.
  EXPECT_EQ(Win().ScreenSaverChanges(), 2);
  EXPECT_FALSE(Win().ScreenSaverRunning());
  EXPECT_FALSE(app::EndCurrentMode);
}

TEST_F(EndRequestTest, EndsThePreviewAndThePlayInAHostWindow) {
  platform::WindowId area = Win().AddForeignWindow({0, 0, 152, 112});
  RequestEndLater(300);
  EXPECT_EQ(app::DispatchMode(4, area, 0), 0);
  ASSERT_EQ(Win().Created().size(), 1u);

  platform::WindowId host = Win().AddForeignWindow({50, 40, 50 + 320, 40 + 200});
  app::HostWindow = host;
  RequestEndLater(300);
  EXPECT_EQ(app::DispatchMode(3, 0, 0), 0);
  ASSERT_EQ(Win().Created().size(), 2u);
  const auto* hosted = Win().Find(Win().Created()[1]);
  EXPECT_EQ(hosted->options.parent, host);
  EXPECT_EQ(Win().ClientSize(Win().Created()[1]), (gfx::Point{320, 200}));
  // The host's window is XScreenSaver's: the screen saver is not touched.
  EXPECT_EQ(Win().ScreenSaverChanges(), 0);
}

TEST_F(EndRequestTest, ClosesTheSettingsDialogAsCancelDoes) {
  auto& dialog = static_cast<platform::headless::ScriptedConfigDialog&>(
      platform::Service<platform::ConfigDialog>::Get());
  dialog.SetScript([this](platform::DialogModel&, const std::function<void(const std::string&)>&) {
    Loop().RequestEnd();
    Loop().RunPending();
  });
  EXPECT_EQ(app::DispatchMode(2, 0, 0), 0);
  EXPECT_EQ(dialog.runs, 1);
  EXPECT_TRUE(dialog.closedByUser);
  EXPECT_FALSE(app::EndCurrentMode);
}

TEST_F(EndRequestTest, AHostWindowThatDoesNotExistEndsTheRunAtOnce) {
  app::HostWindow = 0xDEAD;
  EXPECT_EQ(app::DispatchMode(3, 0, 0), 0);
  EXPECT_TRUE(Win().Created().empty());
}

}  // namespace
