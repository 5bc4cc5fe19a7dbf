/*
 * Checks the waiting, topmost and key helpers of a show against the headless event loop and
 * windows; the waiting tests set the idle tick that moves the virtual clock.
 */
#include <gtest/gtest.h>

#include "ShowTestSupport.h"
#include "platform/EventLoop.h"
#include "platform/Service.h"
#include "show/ShowHelpers.h"

namespace {

class ShowHelpersTest : public showtest::ShowFixture {};

TEST_F(ShowHelpersTest, WaitingKeepsTimersRunning) {
  int fired = 0;
  auto& loop = platform::Service<platform::EventLoop>::Get();
  platform::TimerId id = loop.SetTimer(100, [&] { ++fired; });
  Loop().SetIdleTick(10);
  show::WaitProcessingMessages(1000);
  loop.KillTimer(id);
  // 1000 ms hold ten periods of 100 ms; the tenth falls on the very end of the wait, so nine is
  // accepted too.
  EXPECT_GE(fired, 9);
  EXPECT_LE(fired, 10);
}

TEST_F(ShowHelpersTest, WaitingZeroDispatchesOnce) {
  bool ran = false;
  platform::Service<platform::EventLoop>::Get().PostToMainThread([&] { ran = true; });
  show::WaitProcessingMessages(0);
  EXPECT_TRUE(ran);
}

TEST_F(ShowHelpersTest, WaitingSurvivesTheTickCountWrap) {
  // This is 16 ms below 2^32, so a 32-bit tick count wraps to 0 within the 40 ms wait.
  Loop().SetTickCount(0xFFFFFFF0u);
  Loop().SetIdleTick(5);
  const std::uint64_t t0 = Loop().Now();
  show::WaitProcessingMessages(40);
  EXPECT_GE(Loop().Now() - t0, 40u);
  EXPECT_LT(Loop().Now() - t0, 60u);
}

TEST_F(ShowHelpersTest, TopmostAndKeyState) {
  platform::WindowOptions o;
  platform::WindowId w = Win().Create(o);
  show::SetTopmost(w, true);
  EXPECT_TRUE(Win().Find(w)->topmost);
  show::SetTopmost(w, false);
  EXPECT_FALSE(Win().Find(w)->topmost);
  EXPECT_FALSE(show::IsKeyDown(platform::vk::Shift));
  Win().SetKeyDown(platform::vk::Shift, true);
  EXPECT_TRUE(show::IsKeyDown(platform::vk::Shift));
}

}  // namespace
