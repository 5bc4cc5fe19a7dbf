// Stop requests racing a worker's wait in the headless loop, hundreds of
// times: the request may come before, during or after the worker begins to
// wait, and neither side may ever hang. (A wake-up lost there once froze a
// show told to end in the middle of a transition.) Kept apart from the other
// loop tests, which use the Linux loop too, so that it runs on Windows.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "platform/headless/HeadlessEventLoop.h"
#include "platform/headless/HeadlessPlatform.h"

namespace {

TEST(HeadlessEventLoopStop, StopRacingAWaitNeverHangs) {
  platform::headless::Install();
  auto& loop = platform::headless::HeadlessEventLoop::Current();
  std::function<void()> fn = [] {};
  for (int i = 0; i < 200; ++i) {
    auto sleeper = loop.StartWorker([&](std::stop_token stop) { loop.SleepOnWorker(60000, stop); });
    auto caller = loop.StartWorker([&](std::stop_token stop) { loop.CallOnMainThreadAndWait(fn, stop); });
    if (i % 2) std::this_thread::yield();
    sleeper.request_stop();
    caller.request_stop();
  }  // both join here
  loop.RunPending();
}

}  // namespace
