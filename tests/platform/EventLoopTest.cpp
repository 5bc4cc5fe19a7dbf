/*
 * Checks two event loops: the headless one, whose clock moves only when it is pumped or advanced,
 * and the GLib one, which runs in real time. Timers are set on the loop and fire on the main
 * thread as the clock moves. Workers hand closures to the main thread and block until they have
 * run or a stop is requested. A test must therefore pump the loop or request a stop before it
 * joins a blocked worker, or the join would hang.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/EventLoop.h"
#include "platform/Service.h"
#include "platform/headless/HeadlessEventLoop.h"
#include "platform/headless/HeadlessPlatform.h"

#ifndef _WIN32
#include "platform/linux/GlibEventLoop.h"
#endif

using platform::EventLoop;
using platform::headless::HeadlessEventLoop;

namespace {

class HeadlessEventLoopTest : public testing::Test {
 protected:
  // A fresh backend for every test, installed before `loop` is bound.
  bool installed_ = (platform::headless::Install(), true);
  // Members are initialised in the order they are declared, so this reference has to stay below
  // installed_ or it would bind before Install has run.
  HeadlessEventLoop& loop = HeadlessEventLoop::Current();
};

TEST_F(HeadlessEventLoopTest, TimersFireInTimeOrderOnVirtualTime) {
  std::vector<std::pair<std::uint64_t, std::string>> fired;
  const std::uint32_t start = loop.TickCount();
  loop.SetTimer(300, [&] { fired.push_back({loop.Now(), "a"}); });
  loop.SetTimer(500, [&] { fired.push_back({loop.Now(), "b"}); });
  // 299 is one short of the first period, so nothing may fire yet. The next 701 bring the clock to
  // exactly 1000, where the second firing of b is due and must be included.
  loop.AdvanceTime(299);
  EXPECT_TRUE(fired.empty());
  // A single advance has to stop at each due moment on the way: the callbacks record Now() and
  // must see 300, 500 and so on, not the final 1000.
  loop.AdvanceTime(701);
  const std::vector<std::pair<std::uint64_t, std::string>> expected{
      {300, "a"}, {500, "b"}, {600, "a"}, {900, "a"}, {1000, "b"}};
  EXPECT_EQ(fired, expected);
  EXPECT_EQ(loop.TickCount() - start, 1000u);
}

TEST_F(HeadlessEventLoopTest, ThreeSecondTimerNeedsNoRealTime) {
  int ticks = 0;
  const auto before = std::chrono::steady_clock::now();
  loop.SetTimer(3000, [&] { ++ticks; });
  loop.AdvanceTime(9000);
  EXPECT_EQ(ticks, 3);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
}

TEST_F(HeadlessEventLoopTest, CallbacksMayKillTimersIncludingThemselves) {
  std::vector<std::string> fired;
  // The ids are declared before the timers because the first callback captures them by reference.
  // It reads b long after b has been assigned, since nothing fires before AdvanceTime.
  platform::TimerId a = 0, b = 0;
  a = loop.SetTimer(100, [&] {
    fired.push_back("a");
    loop.KillTimer(a);
    loop.KillTimer(b);  // b is due at the same moment but must not fire
  });
  b = loop.SetTimer(100, [&] { fired.push_back("b"); });
  // Killing id 0 or an id that is not in use must be harmless and leave both real timers running.
  loop.KillTimer(0);
  loop.KillTimer(12345);
  loop.AdvanceTime(1000);
  EXPECT_EQ(fired, std::vector<std::string>{"a"});
  EXPECT_EQ(loop.ActiveTimers(), 0u);
}

TEST_F(HeadlessEventLoopTest, TickCountWrapsAtTwoToTheThirtyTwo) {
  // 0xFFFFFFF0 + 0x20 passes 2^32 and leaves 0x10. The unsigned difference 0x10 - 0xFFFFFFF0 is
  // still 0x20, so elapsed time has to be computed by unsigned subtraction and not by comparing
  // tick values.
  loop.SetTickCount(0xFFFFFFF0u);
  const std::uint32_t t0 = loop.TickCount();
  loop.AdvanceTime(0x20);
  EXPECT_EQ(loop.TickCount(), 0x10u);
  EXPECT_EQ(std::uint32_t(loop.TickCount() - t0), 0x20u);
}

TEST_F(HeadlessEventLoopTest, WorkerStepsAreHandedToTheMainThreadInVirtualTime) {
  const auto mainId = std::this_thread::get_id();
  // These two are touched only on the main thread, inside the handed-over closure and in the
  // checks below, so they need no lock.
  std::vector<std::uint64_t> stepTimes;
  bool allOnMain = true;
  auto worker = loop.StartWorker([&](std::stop_token stop) {
    for (int i = 0; i < 3 && !stop.stop_requested(); ++i) {
      loop.CallOnMainThreadAndWait(
          [&] {
            allOnMain = allOnMain && std::this_thread::get_id() == mainId;
            stepTimes.push_back(loop.Now());
          },
          stop);
      loop.SleepOnWorker(100, stop);
    }
  });
  // Serves the first step while the clock stays at 0. The worker then sleeps until 100, which is
  // why 99 brings nothing new and one more brings the second step.
  loop.RunPending();
  EXPECT_EQ(stepTimes, std::vector<std::uint64_t>{0});
  loop.AdvanceTime(99);
  EXPECT_EQ(stepTimes.size(), 1u);
  loop.AdvanceTime(1);
  EXPECT_EQ(stepTimes, (std::vector<std::uint64_t>{0, 100}));
  // The third step comes at 200 and the worker's last sleep ends at 300, so 500 is enough for the
  // worker to finish and for the join below to return.
  loop.AdvanceTime(500);
  EXPECT_EQ(stepTimes, (std::vector<std::uint64_t>{0, 100, 200}));
  EXPECT_TRUE(allOnMain);
  worker.join();
}

TEST_F(HeadlessEventLoopTest, StopWakesASleepingWorkerAndWithdrawsAnUnservedCall) {
  // The flags start as true so that the false expected below can only come from the return values
  // of the two waits.
  std::atomic<bool> slept{true};
  auto sleeper = loop.StartWorker([&](std::stop_token stop) { slept = loop.SleepOnWorker(60000, stop); });
  std::atomic<bool> called{false}, ran{true};
  std::function<void()> fn = [&] { called = true; };
  auto caller = loop.StartWorker([&](std::stop_token stop) { ran = loop.CallOnMainThreadAndWait(fn, stop); });
  // Nobody pumps: both workers stay blocked until told to stop.
  sleeper.request_stop();
  caller.request_stop();
  sleeper.join();
  caller.join();
  EXPECT_FALSE(slept);
  EXPECT_FALSE(ran);
  loop.RunPending();  // the withdrawn call never runs later either
  EXPECT_FALSE(called);
}

TEST_F(HeadlessEventLoopTest, ErrorsOfAMainThreadCallReachTheWorker) {
  // Written by the worker and read only after the join, which orders the two accesses.
  std::string caught;
  auto worker = loop.StartWorker([&](std::stop_token stop) {
    try {
      loop.CallOnMainThreadAndWait([] { throw std::runtime_error("boom"); }, stop);
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
  });
  // The closure throws in here, on the main thread. The exception must not leave RunPending but
  // travel back to the waiting worker with its type and text kept.
  loop.RunPending();
  worker.join();
  EXPECT_EQ(caught, "boom");
}

TEST_F(HeadlessEventLoopTest, MainThreadCallsRunAtOncePostsRunAtTheNextPump) {
  std::vector<std::string> order;
  // Called on the main thread itself, where waiting for a pump would block forever, so the closure
  // has to run inside the call.
  EXPECT_TRUE(loop.CallOnMainThreadAndWait([&] { order.push_back("call"); }));
  loop.PostToMainThread([&] { order.push_back("post"); });
  order.push_back("after");
  const std::uint64_t t = loop.Now();
  loop.ProcessMessages();  // something was pending: the clock stands still
  EXPECT_EQ(loop.Now(), t);
  loop.ProcessMessages();  // idle: the clock moves by one tick
  EXPECT_EQ(loop.Now(), t + 1);
  EXPECT_EQ(order, (std::vector<std::string>{"call", "after", "post"}));
}

TEST_F(HeadlessEventLoopTest, RunEndsOnQuitOrWhenNothingCanWakeIt) {
  int ticks = 0;
  platform::TimerId id = 0;
  id = loop.SetTimer(250, [&] {
    if (++ticks == 4) {
      loop.KillTimer(id);
      loop.Quit();
    }
  });
  // Returns through Quit at the fourth firing: 4 x 250 = 1000 on the virtual clock. The timer is
  // killed as well, so that the second Run finds nothing left to wait for.
  loop.Run();
  EXPECT_EQ(ticks, 4);
  EXPECT_EQ(loop.Now(), 1000u);
  loop.Run();  // no timer, no worker: returns instead of hanging
}

#ifndef _WIN32
// The real loop, briefly: a timer ends the loop, a worker's call runs on the
// main thread while the loop runs, and a stop request withdraws a call that
// the main thread never serves.
TEST(GlibEventLoopTest, TimersWorkerCallsAndStop) {
  auto loop = platform::linuxos::MakeEventLoop();
  const auto mainId = std::this_thread::get_id();
  bool onMain = false;
  std::function<void()> fn = [&] { onMain = std::this_thread::get_id() == mainId; };
  auto worker = loop->StartWorker([&](std::stop_token stop) { loop->CallOnMainThreadAndWait(fn, stop); });
  int ticks = 0;
  platform::TimerId id = loop->SetTimer(20, [&] {
    if (++ticks == 3) loop->Quit();
  });
  const std::uint32_t t0 = loop->TickCount();
  loop->Run();
  loop->KillTimer(id);
  worker.join();
  EXPECT_EQ(ticks, 3);
  // Three periods of 20 ms make 60. The bound of 50 leaves room for coarse clocks while still
  // showing that the timer really waited.
  EXPECT_GE(std::uint32_t(loop->TickCount() - t0), 50u);
  EXPECT_TRUE(onMain);

  std::atomic<bool> ran{true};
  bool called = false;
  std::function<void()> never = [&] { called = true; };
  auto blocked = loop->StartWorker([&](std::stop_token stop) { ran = loop->CallOnMainThreadAndWait(never, stop); });
  // Gives the worker time to get into its wait, so that the stop request usually meets a call that
  // is already queued.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  blocked.request_stop();
  blocked.join();
  // Pumping after the join would run the closure if the withdrawn call were still in the queue.
  loop->ProcessMessages();
  EXPECT_FALSE(ran);
  EXPECT_FALSE(called);
}
#endif

}  // namespace
