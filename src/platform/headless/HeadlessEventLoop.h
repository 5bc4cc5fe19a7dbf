// The event loop of the headless backend: a virtual clock that the test
// drives. Time moves only through AdvanceTime (or by one tick per idle
// ProcessMessages, see below), so timers and worker sleeps are exact and
// take no real time.
//
// Determinism with workers: before the main thread handles anything, it
// waits until every worker started with StartWorker is blocked in
// SleepOnWorker or CallOnMainThreadAndWait, or has ended. A worker woken by
// the clock therefore always gets to post its call before the clock moves on.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/EventLoop.h"

namespace platform::headless {

class HeadlessEventLoop : public EventLoop {
 public:
  HeadlessEventLoop();
  ~HeadlessEventLoop() override;

  // The loop installed as the EventLoop service; throws std::logic_error
  // when the installed loop is not a headless one.
  static HeadlessEventLoop& Current();

  std::uint32_t TickCount() override;
  TimerId SetTimer(std::uint32_t intervalMs, std::function<void()> callback) override;
  void KillTimer(TimerId id) override;
  bool IsMainThread() const override;
  bool CallOnMainThreadAndWait(const std::function<void()>& fn, std::stop_token stop = {}) override;
  void PostToMainThread(std::function<void()> fn) override;
  // Handles what is pending at the current time once. When nothing at all
  // was pending, the clock moves on by IdleTickMs (a pumping loop that waits
  // for the tick count to move would otherwise spin for ever).
  void ProcessMessages() override;
  bool SleepOnWorker(std::uint32_t ms, std::stop_token stop = {}) override;
  std::jthread StartWorker(std::function<void(std::stop_token)> body) override;
  // Advances the clock event by event until nothing is left to do and Quit
  // was called, or until no timer, sleeping worker or pending call remains
  // (a test loop that could never wake again returns instead of hanging).
  void Run() override;
  void Quit() override;
  void SetEndRequestHandler(std::function<void()> handler) override { endHandler_ = std::move(handler); }
  bool EndRequested() const override { return endRequested_; }

  // Test controls. Main thread.
  // Moves the clock forward by `ms`, firing due timers and waking sleeping
  // workers in time order, and handling every call the workers hand over on
  // the way; returns when the clock stands at the target and nothing more is
  // pending at that time.
  void AdvanceTime(std::uint32_t ms);
  // An end request from outside (a signal on Linux): recorded, and the
  // handler runs from the loop as a posted call.
  void RequestEnd();
  // Handles everything pending at the current time without moving the clock.
  void RunPending();
  // Sets the tick count (for example near the 2^32 wrap) without firing
  // anything; timers keep their remaining time.
  void SetTickCount(std::uint32_t tick);
  // How far an idle ProcessMessages moves the clock; default 1 ms.
  void SetIdleTick(std::uint32_t ms) { idleTickMs_ = ms; }
  std::uint64_t Now() const;
  std::size_t ActiveTimers() const;

 private:
  struct Timer {
    std::uint32_t interval;
    std::uint64_t due;
    std::uint64_t order;
    std::shared_ptr<std::function<void()>> callback;
  };
  struct Sleeper;
  struct Call;

  void WaitWorkersIdle(std::unique_lock<std::mutex>& lock);
  bool HandleOnce(bool includeTimers);
  bool NextEventTime(std::uint64_t& when);
  void MoveClockTo(std::uint64_t when);

  std::thread::id mainThread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t now_ = 0;
  std::uint32_t tickBase_ = 0;
  std::uint32_t idleTickMs_ = 1;
  TimerId nextTimer_ = 1;
  std::uint64_t nextOrder_ = 0;
  std::map<TimerId, Timer> timers_;
  std::deque<std::shared_ptr<Call>> calls_;
  std::deque<std::function<void()>> posts_;
  std::deque<Sleeper*> sleepers_;
  int activeWorkers_ = 0;
  bool quit_ = false;
  std::function<void()> endHandler_;
  bool endRequested_ = false;
};

}  // namespace platform::headless
