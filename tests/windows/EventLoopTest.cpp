// The Windows message loop: timers, calls handed over from workers, stop
// requests, pumping and quitting.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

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
