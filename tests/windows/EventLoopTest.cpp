// The Windows message loop: timers, calls handed over from workers, stop
// requests, pumping and quitting.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/windows/WindowsServices.h"

namespace {

using platform::EventLoop;

class WindowsEventLoopTest : public testing::Test {
 protected:
  std::unique_ptr<EventLoop> loop = platform::windows::MakeEventLoop();
};

TEST_F(WindowsEventLoopTest, TimersRepeatUntilKilledAndMayKillThemselves) {
  int a = 0, b = 0;
  platform::TimerId ta = 0, tb = 0;
  ta = loop->SetTimer(10, [&] {
    if (++a == 3) loop->KillTimer(ta);
  });
  tb = loop->SetTimer(10, [&] {
    if (++b == 6) {
      loop->KillTimer(tb);
      loop->Quit();
    }
  });
  EXPECT_NE(ta, 0u);
  EXPECT_NE(ta, tb);
  loop->Run();
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 6);
  loop->KillTimer(ta);  // already gone: ignored
  loop->KillTimer(0);
}

TEST_F(WindowsEventLoopTest, WorkerCallsRunOnTheMainThreadAndPassExceptionsOn) {
  std::atomic<int> ranOnMain{0};
  std::atomic<bool> caught{false}, returned{false};
  auto worker = loop->StartWorker([&](std::stop_token st) {
    returned = loop->CallOnMainThreadAndWait([&] { ranOnMain += loop->IsMainThread() ? 1 : 100; }, st);
    try {
      loop->CallOnMainThreadAndWait([] { throw std::runtime_error("boom"); }, st);
    } catch (const std::runtime_error& e) {
      caught = std::string(e.what()) == "boom";
    }
    loop->PostToMainThread([&] { loop->Quit(); });
  });
  EXPECT_TRUE(loop->IsMainThread());
  loop->Run();
  worker.join();
  EXPECT_EQ(ranOnMain, 1);
  EXPECT_TRUE(returned);
  EXPECT_TRUE(caught);
}

TEST_F(WindowsEventLoopTest, StopWithdrawsACallTheMainThreadHasNotBegun) {
  std::atomic<bool> ran{false};
  std::atomic<int> result{-1};
  std::atomic<bool> queued{false};
  auto worker = loop->StartWorker([&](std::stop_token st) {
    queued = true;
    result = loop->CallOnMainThreadAndWait([&] { ran = true; }, st) ? 1 : 0;
  });
  while (!queued) std::this_thread::yield();
  // The main thread does not pump; joining must not hang.
  worker.request_stop();
  worker.join();
  EXPECT_EQ(result, 0);
  loop->ProcessMessages();  // the withdrawn call is dropped, not run late
  EXPECT_FALSE(ran);
}

TEST_F(WindowsEventLoopTest, SleepOnWorkerEndsEarlyOnStop) {
  std::atomic<int> slept{-1};
  auto worker = loop->StartWorker([&](std::stop_token st) { slept = loop->SleepOnWorker(600000, st) ? 1 : 0; });
  worker.request_stop();
  worker.join();
  EXPECT_EQ(slept, 0);
  auto short_sleep = loop->StartWorker([&](std::stop_token st) { slept = loop->SleepOnWorker(5, st) ? 1 : 0; });
  short_sleep.join();
  EXPECT_EQ(slept, 1);
}

// A worker's sleeps keep to the millisecond (the animation thread's steps
// are Delay ms apart): the first sleep chooses how, and a sleep never ends
// early; its typical overshoot is a fraction of the 15.6 ms that the
// default timer adds (a loose bound, the median of many sleeps, so that a
// busy machine does not fail it). Both ways are tried: the high-resolution
// timer, and the raised timer period that older systems fall back on,
// which is held only while the worker runs.
TEST_F(WindowsEventLoopTest, WorkerSleepsKeepToTheMillisecond) {
  using platform::windows::PreciseWaitMechanism;
  using Clock = std::chrono::steady_clock;
  struct Way {
    bool preferPeriod;
    PreciseWaitMechanism expected;
  };
  for (const Way way : {Way{false, PreciseWaitMechanism::HighResolutionTimer},
                        Way{true, PreciseWaitMechanism::RaisedTimerPeriod}}) {
    SCOPED_TRACE(way.preferPeriod ? "raised timer period" : "high-resolution timer");
    platform::windows::PreferTimerPeriodForWaits(way.preferPeriod);
    PreciseWaitMechanism before{}, after{};
    bool periodRaisedInside = false;
    std::vector<double> early, overshoot;
    auto worker = loop->StartWorker([&](std::stop_token st) {
      before = platform::windows::CurrentThreadPreciseWait();
      for (int round = 0; round < 8; ++round) {
        for (std::uint32_t ms : {1u, 3u, 7u, 16u, 30u}) {
          const auto t0 = Clock::now();
          loop->SleepOnWorker(ms, st);
          const double took = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
          if (took < ms) early.push_back(took);
          overshoot.push_back(took - ms);
        }
      }
      after = platform::windows::CurrentThreadPreciseWait();
      periodRaisedInside = platform::windows::TimerPeriodRaised();
    });
    worker.join();
    EXPECT_EQ(before, PreciseWaitMechanism::None);
    EXPECT_EQ(after, way.expected);
    EXPECT_EQ(periodRaisedInside, way.preferPeriod);
    EXPECT_FALSE(platform::windows::TimerPeriodRaised());  // released with the worker
    EXPECT_TRUE(early.empty()) << early.size() << " sleeps ended early, the first after " << early[0] << " ms";
    std::sort(overshoot.begin(), overshoot.end());
    EXPECT_LT(overshoot[overshoot.size() / 2], 5.0);
  }
  platform::windows::PreferTimerPeriodForWaits(false);
}

// The loop's clock counts milliseconds one by one, not in 15.6 ms jumps.
TEST_F(WindowsEventLoopTest, TheTickCountMovesByMilliseconds) {
  std::vector<std::uint32_t> seen;
  const std::uint32_t start = loop->TickCount();
  while (seen.size() < 5 && std::uint32_t(loop->TickCount() - start) < 2000) {
    const std::uint32_t t = loop->TickCount();
    if (seen.empty() || t != seen.back()) seen.push_back(t);
  }
  ASSERT_EQ(seen.size(), 5u);
  int small = 0;
  for (std::size_t i = 1; i < seen.size(); ++i) small += std::uint32_t(seen[i] - seen[i - 1]) <= 2;
  EXPECT_GE(small, 3);
}

// Stop requests racing the workers' waits, hundreds of times: whenever the
// request comes, the worker ends and the join returns.
TEST_F(WindowsEventLoopTest, StopRacingAWaitNeverHangs) {
  for (int i = 0; i < 200; ++i) {
    auto sleeper = loop->StartWorker([&](std::stop_token st) { loop->SleepOnWorker(600000, st); });
    auto caller = loop->StartWorker([&](std::stop_token st) { loop->CallOnMainThreadAndWait([] {}, st); });
    if (i % 2) std::this_thread::yield();
    sleeper.request_stop();
    caller.request_stop();
  }
  loop->ProcessMessages();
}

TEST_F(WindowsEventLoopTest, PostedWorkWaitsForThePumpAndKeepsOrder) {
  std::string order;
  loop->PostToMainThread([&] { order += 'a'; });
  loop->PostToMainThread([&] { order += 'b'; });
  EXPECT_EQ(order, "");
  loop->ProcessMessages();
  EXPECT_EQ(order, "ab");
}

TEST_F(WindowsEventLoopTest, TimerExceptionsReachTheLoopCaller) {
  platform::TimerId t = loop->SetTimer(10, [&] {
    loop->KillTimer(t);
    throw std::runtime_error("from timer");
  });
  EXPECT_THROW(loop->Run(), std::runtime_error);
}

}  // namespace
