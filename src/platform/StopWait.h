#pragma once
// Waits that a worker's stop request ends, without a std::stop_callback.
//
// A stop callback that is running on the stopping thread while the worker
// removes it makes the worker wait for it through libstdc++'s atomic wait.
// Where that wait has no futex underneath (the Windows builds), its wake-up
// can be lost: the worker then never returns, and the thread joining it hangs
// with it. So these waits look at the stop token every `poll` instead; what
// the waiter waits for still wakes it at once through the condition variable.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

namespace platform {

// Waits on `cv` (whose mutex `lock` holds) until `done()` holds, true, or
// `stop` is requested, false.
template <class Done>
bool WaitUnlessStopped(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                       const std::stop_token& stop, std::chrono::milliseconds poll, Done done) {
  while (!done()) {
    if (stop.stop_requested()) return false;
    cv.wait_for(lock, poll);
  }
  return true;
}

// Sleeps `total` on the calling thread, or less when `stop` is requested;
// returns false when the stop request ended it. `poll` should be at least
// one tick of the system's timer, so that slicing adds no tick to the sleep.
inline bool SleepUnlessStopped(std::chrono::milliseconds total, const std::stop_token& stop,
                               std::chrono::milliseconds poll) {
  const auto end = std::chrono::steady_clock::now() + total;
  for (;;) {
    if (stop.stop_requested()) return false;
    const auto left = end - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return true;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, poll));
  }
}

}  // namespace platform
