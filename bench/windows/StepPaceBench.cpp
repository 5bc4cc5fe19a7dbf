// The pace of a transition's steps on Windows: a worker paced as the
// animation thread is (hand a step to the main thread, wait for it, then
// sleep what is left of Delay by the loop's clock), for the Delay of a
// normal transition (30 ms) and of the fastest speed (1 ms). Each step does
// 2 ms of work on the main thread, like a frame.
//
// The reference, measured in the same run: the same loop paced the way the
// engine did before, by GetTickCount and plain Sleep calls, which the
// system's default timer (15.6 ms) rounds up. The report gives each mean
// step against its Delay; 1.00 is the pace a transition is designed for.
#include "platform/windows/Win32.h"

#include <chrono>
#include <cstdio>
#include <functional>

#include "platform/windows/WindowsServices.h"

namespace {

using Clock = std::chrono::steady_clock;

void Work(double ms) {
  const auto end = Clock::now() + std::chrono::duration<double, std::milli>(ms);
  while (Clock::now() < end) {
  }
}

struct Pacer {
  std::function<std::uint32_t()> tick;
  std::function<void(std::uint32_t ms, std::stop_token)> sleep;
};

// The mean time from one step's start to the next one's, in ms.
double MeanStep(platform::EventLoop& loop, const Pacer& pacer, std::uint32_t delay, int steps) {
  Clock::time_point first{}, last{};
  int count = 0;
  bool done = false;
  auto worker = loop.StartWorker([&](std::stop_token stop) {
    for (int i = 0; i < steps && !stop.stop_requested(); ++i) {
      const std::uint32_t t0 = pacer.tick();
      loop.CallOnMainThreadAndWait(
          [&] {
            const auto now = Clock::now();
            if (count++ == 0) first = now;
            last = now;
            Work(2);
          },
          stop);
      const std::uint32_t dt = pacer.tick() - t0;
      if (dt < delay) pacer.sleep(delay - dt, stop);
    }
    loop.PostToMainThread([&] {
      done = true;
      loop.Quit();
    });
  });
  while (!done) loop.Run();
  worker.join();
  return count > 1 ? std::chrono::duration<double, std::milli>(last - first).count() / (count - 1) : 0;
}

}  // namespace

int main() {
  auto loop = platform::windows::MakeEventLoop();
  const Pacer now{[&] { return loop->TickCount(); },
                  [&](std::uint32_t ms, std::stop_token stop) { loop->SleepOnWorker(ms, stop); }};
  const Pacer before{[] { return std::uint32_t(GetTickCount()); },
                     [](std::uint32_t ms, std::stop_token stop) {
                       // Slices of one default timer tick, as the stop poll was.
                       const auto end = Clock::now() + std::chrono::milliseconds(ms);
                       while (!stop.stop_requested() && Clock::now() < end) {
                         const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
                         Sleep(DWORD(left < 15 ? left : 15));
                       }
                     }};
  std::printf("%-28s %10s %12s %12s %8s\n", "step pace (mean step)", "Delay ms", "reference", "now", "ratio");
  for (std::uint32_t delay : {30u, 1u}) {
    const int steps = delay >= 30 ? 40 : 200;
    const double ref = MeanStep(*loop, before, delay, steps);
    const double cur = MeanStep(*loop, now, delay, steps);
    std::printf("%-28s %10u %9.2f ms %9.2f ms %8.2f\n", delay >= 30 ? "Delay 30 (a normal speed)" : "Delay 1 (the fastest)",
                delay, ref, cur, cur / ref);
    std::printf("%-28s %10s %12.2f %12.2f   (x Delay; a step costs at least 2 ms of work)\n", "", "", ref / delay,
                cur / delay);
  }
  return 0;
}
