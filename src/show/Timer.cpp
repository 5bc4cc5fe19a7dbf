#include "show/Timer.h"

#include "platform/Service.h"

namespace show {

TTimer::~TTimer() {
  if (id_ && platform::Service<platform::EventLoop>::Installed()) {
    platform::Service<platform::EventLoop>::Get().KillTimer(id_);
  }
}

void TTimer::SetEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  Restart();
}

void TTimer::SetInterval(std::uint32_t ms) {
  if (ms == interval_) return;
  interval_ = ms;
  Restart();
}

std::uint32_t TTimer::Remaining() const {
  if (!enabled_ || interval_ == 0) return interval_;
  // The timer repeats: each tick starts the next interval.
  const std::uint32_t passed = platform::Service<platform::EventLoop>::Get().TickCount() - started_;
  return interval_ - passed % interval_;
}

void TTimer::Restart() {
  auto& loop = platform::Service<platform::EventLoop>::Get();
  if (id_) {
    loop.KillTimer(id_);
    id_ = 0;
  }
  // An interval of 0 keeps the timer silent, as a zero-interval timer does.
  if (enabled_ && interval_ > 0) {
    started_ = loop.TickCount();
    id_ = loop.SetTimer(interval_, [this] {
      // The handler may destroy this timer: call a copy.
      auto handler = OnTimer;
      if (handler) handler();
    });
  }
}

}  // namespace show
