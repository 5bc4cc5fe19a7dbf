// A main-thread timer with the behaviour the show's rules are written for:
// switching it on starts a full interval from now, switching it off forgets
// the time already counted, and changing the interval of a running timer
// starts the new interval from now.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/EventLoop.h"

namespace show {

class TTimer {
 public:
  TTimer() = default;
  ~TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  std::uint32_t Interval() const { return interval_; }
  void SetInterval(std::uint32_t ms);
  // Milliseconds to the next tick of a running timer (the interval when it
  // is off).
  std::uint32_t Remaining() const;
  std::function<void()> OnTimer;

 private:
  void Restart();
  bool enabled_ = false;
  std::uint32_t interval_ = 1000;
  platform::TimerId id_ = 0;
  std::uint32_t started_ = 0;  // TickCount when the running interval began
};

}  // namespace show
