/*
 * Runs timers, posted functions and workers' calls against a virtual clock. HandleOnce waits for
 * the counted workers to block, then runs what is due; NextEventTime and MoveClockTo carry the
 * clock to the next timer or sleeper, and RunPending, AdvanceTime and Run repeat these steps. One
 * mutex guards the queues, the clock and the count of active workers. The main thread counts a
 * worker it wakes as active again before that worker runs on, so the clock cannot overtake it.
 */
#include "platform/headless/HeadlessEventLoop.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <vector>

#include "platform/Service.h"
#include "platform/StopWait.h"

namespace platform::headless {

namespace {
// Set in the threads started by StartWorker: the loop that counts them.
thread_local HeadlessEventLoop* tlsWorkerOf = nullptr;

// A worker that blocks anywhere else than in this loop would stall the main
// thread for ever; after this long the main thread goes on regardless.
constexpr auto kWorkerStallLimit = std::chrono::seconds(20);

// How often a waiting worker looks at its stop token (real time).
constexpr auto kStopPoll = std::chrono::milliseconds(1);
}  // namespace

// Lives on the stack of SleepOnWorker while sleepers_ points to it, so it must leave the list
// before that method returns.
struct HeadlessEventLoop::Sleeper {
  std::uint64_t deadline;
  bool counted;
  bool woken = false;
};

// fn points to the caller's own function, which stays valid only while the caller waits; a
// withdrawn call must not touch it.
struct HeadlessEventLoop::Call {
  enum State { Pending, Running, Done, Withdrawn };
  const std::function<void()>* fn = nullptr;
  bool counted = false;
  State state = Pending;
  std::exception_ptr error;
};

HeadlessEventLoop::HeadlessEventLoop() : mainThread_(std::this_thread::get_id()) {}

HeadlessEventLoop::~HeadlessEventLoop() = default;

HeadlessEventLoop& HeadlessEventLoop::Current() {
  auto* loop = dynamic_cast<HeadlessEventLoop*>(&Service<EventLoop>::Get());
  if (!loop) throw std::logic_error("the installed event loop is not the headless one");
  return *loop;
}

std::uint32_t HeadlessEventLoop::TickCount() {
  std::lock_guard lock(mutex_);
  return std::uint32_t(now_) + tickBase_;
}

std::uint64_t HeadlessEventLoop::Now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

std::size_t HeadlessEventLoop::ActiveTimers() const {
  std::lock_guard lock(mutex_);
  return timers_.size();
}

void HeadlessEventLoop::SetTickCount(std::uint32_t tick) {
  std::lock_guard lock(mutex_);
  // Unsigned wrap is intended: with now_ at 100 and tick 0xFFFFFFF0 the base is 0xFFFFFF8C, and 16
  // ms later TickCount gives 0.
  tickBase_ = tick - std::uint32_t(now_);
}

TimerId HeadlessEventLoop::SetTimer(std::uint32_t intervalMs, std::function<void()> callback) {
  std::lock_guard lock(mutex_);
  // A zero interval would make a timer due again the moment it fired.
  std::uint32_t interval = std::max<std::uint32_t>(intervalMs, 1);
  TimerId id = nextTimer_++;
  // Skips 0 when the counter wraps, so 0 is not handed out as an id.
  if (nextTimer_ == 0) nextTimer_ = 1;
  timers_[id] = Timer{interval, now_ + interval, nextOrder_++,
                      std::make_shared<std::function<void()>>(std::move(callback))};
  return id;
}

void HeadlessEventLoop::KillTimer(TimerId id) {
  std::lock_guard lock(mutex_);
  timers_.erase(id);
}

bool HeadlessEventLoop::IsMainThread() const { return std::this_thread::get_id() == mainThread_; }

bool HeadlessEventLoop::CallOnMainThreadAndWait(const std::function<void()>& fn,
                                                std::stop_token stop) {
  if (IsMainThread()) {
    fn();
    return true;
  }
  std::unique_lock lock(mutex_);
  if (stop.stop_requested()) return false;
  auto call = std::make_shared<Call>();
  call->fn = &fn;
  call->counted = tlsWorkerOf == this;
  calls_.push_back(call);
  // A waiting worker counts as idle; otherwise HandleOnce would sit in WaitWorkersIdle while this
  // worker waits for it.
  if (call->counted) --activeWorkers_;
  changed_.notify_all();
  WaitUnlessStopped(changed_, lock, stop, kStopPoll, [&] { return call->state == Call::Done; });
  if (call->state == Call::Pending) {
    // Told to stop before the main thread took the call: withdraw it.
    call->state = Call::Withdrawn;
    calls_.erase(std::remove(calls_.begin(), calls_.end(), call), calls_.end());
    if (call->counted) ++activeWorkers_;
    changed_.notify_all();
    return false;
  }
  // Begun: the call is always waited for (the main thread counts this worker
  // as running again when it marks the call done).
  changed_.wait(lock, [&] { return call->state == Call::Done; });
  // An exception thrown by fn on the main thread comes out here, in the worker that asked for the
  // call.
  if (call->error) std::rethrow_exception(call->error);
  return true;
}

void HeadlessEventLoop::PostToMainThread(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  posts_.push_back(std::move(fn));
  changed_.notify_all();
}

bool HeadlessEventLoop::SleepOnWorker(std::uint32_t ms, std::stop_token stop) {
  std::unique_lock lock(mutex_);
  if (stop.stop_requested()) return false;
  if (ms == 0) return true;
  Sleeper sleeper{now_ + ms, tlsWorkerOf == this};
  sleepers_.push_back(&sleeper);
  if (sleeper.counted) --activeWorkers_;
  changed_.notify_all();
  WaitUnlessStopped(changed_, lock, stop, kStopPoll, [&] { return sleeper.woken; });
  sleepers_.erase(std::remove(sleepers_.begin(), sleepers_.end(), &sleeper), sleepers_.end());
  if (!sleeper.woken) {
    // Woken by the stop request; the clock did not count us back in.
    if (sleeper.counted) ++activeWorkers_;
    changed_.notify_all();
    return false;
  }
  return true;
}

std::jthread HeadlessEventLoop::StartWorker(std::function<void(std::stop_token)> body) {
  {
    // Counted before the thread exists, so the main thread cannot find the count at zero before
    // the new worker has begun.
    std::lock_guard lock(mutex_);
    ++activeWorkers_;
  }
  return std::jthread([this, body = std::move(body)](std::stop_token stop) {
    tlsWorkerOf = this;
    // An exception leaving a thread's function would end the program; swallowing it also lets the
    // count below go down.
    try {
      body(stop);
    } catch (...) {
    }
    std::lock_guard lock(mutex_);
    --activeWorkers_;
    changed_.notify_all();
  });
}

void HeadlessEventLoop::WaitWorkersIdle(std::unique_lock<std::mutex>& lock) {
  // The wait releases the lock, so workers can change the count meanwhile. A timeout is not
  // reported: the caller carries on either way.
  changed_.wait_for(lock, kWorkerStallLimit, [&] { return activeWorkers_ == 0; });
}

// Takes one snapshot of calls, posts and due timers and runs them in that order; what they add
// waits for the next round. The mutex is free while they run, because they may call SetTimer or
// PostToMainThread, which lock it. Returns whether anything ran.
bool HeadlessEventLoop::HandleOnce(bool includeTimers) {
  std::vector<std::shared_ptr<Call>> calls;
  std::vector<std::function<void()>> posts;
  std::vector<std::pair<std::pair<std::uint64_t, std::uint64_t>, TimerId>> due;
  {
    std::unique_lock lock(mutex_);
    WaitWorkersIdle(lock);
    calls.assign(calls_.begin(), calls_.end());
    calls_.clear();
    posts.assign(std::make_move_iterator(posts_.begin()), std::make_move_iterator(posts_.end()));
    posts_.clear();
    if (includeTimers)
      for (auto& [id, t] : timers_)
        if (t.due <= now_) due.push_back({{t.due, t.order}, id});
  }
  // Earlier due time first, then the older order number: timers due at 20 and 30 run in that order
  // even if the second was set first.
  std::sort(due.begin(), due.end());
  bool any = false;
  for (auto& call : calls) {
    {
      std::lock_guard lock(mutex_);
      // Withdrawn by its worker after the snapshot was taken.
      if (call->state != Call::Pending) continue;
      call->state = Call::Running;
    }
    any = true;
    try {
      (*call->fn)();
    } catch (...) {
      call->error = std::current_exception();
    }
    std::lock_guard lock(mutex_);
    call->state = Call::Done;
    if (call->counted) ++activeWorkers_;
    changed_.notify_all();
  }
  for (auto& post : posts) {
    any = true;
    post();
  }
  for (auto& [key, id] : due) {
    std::shared_ptr<std::function<void()>> callback;
    {
      std::lock_guard lock(mutex_);
      auto it = timers_.find(id);
      if (it == timers_.end() || it->second.due > now_) continue;  // killed or reset meanwhile
      // Counted from the present, not from the old due time: an interval of 10 due at 20 but
      // handled at 25 is next due at 35. Set before the callback runs, so the callback may kill or
      // replace its timer.
      it->second.due = now_ + it->second.interval;
      it->second.order = nextOrder_++;
      // The shared pointer keeps the function alive if it kills its own timer while running.
      callback = it->second.callback;
    }
    any = true;
    (*callback)();
  }
  return any;
}

bool HeadlessEventLoop::NextEventTime(std::uint64_t& when) {
  std::lock_guard lock(mutex_);
  bool found = false;
  for (auto& [id, t] : timers_)
    if (!found || t.due < when) when = t.due, found = true;
  for (Sleeper* s : sleepers_)
    if (!s->woken && (!found || s->deadline < when)) when = s->deadline, found = true;
  return found;
}

void HeadlessEventLoop::MoveClockTo(std::uint64_t when) {
  std::lock_guard lock(mutex_);
  if (when > now_) now_ = when;
  for (Sleeper* s : sleepers_) {
    if (!s->woken && s->deadline <= now_) {
      s->woken = true;
      // Done here rather than by the waking worker, so the next WaitWorkersIdle already waits for
      // it.
      if (s->counted) ++activeWorkers_;
    }
  }
  changed_.notify_all();
}

void HeadlessEventLoop::RunPending() {
  // Does not return while each round leaves new work, such as a post that always posts itself
  // again.
  while (HandleOnce(true)) {
  }
}

void HeadlessEventLoop::AdvanceTime(std::uint32_t ms) {
  std::uint64_t target;
  {
    std::lock_guard lock(mutex_);
    target = now_ + ms;
  }
  for (;;) {
    // Also lets woken workers reach their next wait, so NextEventTime sees their new deadlines.
    // With a 10 ms timer set at 0, advancing by 25 stops at 10 and 20, then at 25.
    RunPending();
    std::uint64_t next = 0;
    bool more = NextEventTime(next) && next <= target;
    MoveClockTo(more ? next : target);
    if (!more) break;
  }
  RunPending();
}

void HeadlessEventLoop::ProcessMessages() {
  if (!HandleOnce(true)) {
    std::uint64_t now;
    {
      std::lock_guard lock(mutex_);
      now = now_;
    }
    MoveClockTo(now + idleTickMs_);
  }
}

void HeadlessEventLoop::Run() {
  {
    std::lock_guard lock(mutex_);
    // A Quit made before Run is forgotten; one made during a round takes effect after that round
    // has finished.
    quit_ = false;
  }
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (quit_) break;
    }
    if (HandleOnce(true)) continue;
    std::uint64_t next = 0;
    if (!NextEventTime(next)) {
      std::lock_guard lock(mutex_);
      if (calls_.empty() && posts_.empty()) break;  // nothing could ever wake the loop
      // A worker handed something over after HandleOnce came back empty.
      continue;
    }
    MoveClockTo(next);
  }
  std::lock_guard lock(mutex_);
  quit_ = false;
}

void HeadlessEventLoop::RequestEnd() {
  endRequested_ = true;
  PostToMainThread([this] {
    // Looked up when the post runs, so a handler set after the request still counts; the copy lets
    // it replace itself while running.
    if (auto handler = endHandler_) handler();
  });
}

void HeadlessEventLoop::Quit() {
  std::lock_guard lock(mutex_);
  quit_ = true;
}

}  // namespace platform::headless
