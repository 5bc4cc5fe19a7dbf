// The main thread's message loop: timers are SetTimer timers on a hidden
// message-only window; calls from worker threads are queued and announced
// to that window with PostMessage; the tick count is the performance
// counter in milliseconds (GetTickCount moves in 15.6 ms jumps, which would
// make a step that takes 5 ms look like one of 0 or 16 ms).
//
// Workers sleep to the millisecond: the animation thread's steps are
// `Delay` ms apart, and with the default timer a 30 ms sleep lasts 31 to
// 47 ms and a 1 ms sleep 15.6 ms.
//
// Window procedures are foreign frames: an exception thrown by a callback is
// caught in the procedure and thrown again once DispatchMessage has returned
// to our own loop.
#include "platform/windows/Win32.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include <mmsystem.h>

#include "platform/StopWait.h"
#include "platform/windows/WindowsServices.h"

namespace platform::windows {
namespace {

std::exception_ptr& Deferred() {
  static std::exception_ptr e;
  return e;
}

constexpr UINT kRunQueued = WM_APP + 1;
// How often a waiting worker looks at its stop token: one tick of the
// system timer, so that a sleep cut into such slices lasts no tick longer.
constexpr auto kStopPoll = std::chrono::milliseconds(15);
constexpr wchar_t kClassName[] = L"ImageSaverMessageWindow";

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

std::atomic<int> gRaisedPeriods{0};
std::atomic<bool> gPreferTimerPeriod{false};

// One worker thread's precise sleeps, made on its first sleep and released
// when the thread ends.
class PreciseWait {
 public:
  PreciseWait() {
    // Windows 10 1803 and later: a timer that keeps to the millisecond
    // without changing the timer period of the whole system.
    if (!gPreferTimerPeriod)
      timer_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (timer_) {
      mechanism_ = PreciseWaitMechanism::HighResolutionTimer;
    } else if (timeBeginPeriod(1) == TIMERR_NOERROR) {
      mechanism_ = PreciseWaitMechanism::RaisedTimerPeriod;
      ++gRaisedPeriods;
    }
  }
  ~PreciseWait() {
    if (timer_) CloseHandle(timer_);
    if (mechanism_ == PreciseWaitMechanism::RaisedTimerPeriod) {
      timeEndPeriod(1);
      --gRaisedPeriods;
    }
  }
  PreciseWait(const PreciseWait&) = delete;
  PreciseWait& operator=(const PreciseWait&) = delete;

  PreciseWaitMechanism Mechanism() const { return mechanism_; }

  // Sleeps at least `d` (less than a second).
  void Sleep(std::chrono::steady_clock::duration d) {
    if (d <= std::chrono::steady_clock::duration::zero()) return;
    if (timer_) {
      LARGE_INTEGER due;
      due.QuadPart = -std::max<LONGLONG>(1, std::chrono::duration_cast<std::chrono::duration<LONGLONG, std::ratio<1, 10000000>>>(d).count());
      if (SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE) &&
          WaitForSingleObject(timer_, INFINITE) == WAIT_OBJECT_0)
        return;
    }
    // Whole milliseconds, rounded up: Sleep(0) would only give the rest of
    // the time slice away.
    ::Sleep(DWORD(std::chrono::ceil<std::chrono::milliseconds>(d).count()));
  }

 private:
  HANDLE timer_ = nullptr;
  PreciseWaitMechanism mechanism_ = PreciseWaitMechanism::None;
};

std::unique_ptr<PreciseWait>& ThreadWait() {
  thread_local std::unique_ptr<PreciseWait> wait;
  return wait;
}

PreciseWait& ThisThreadsWait() {
  auto& wait = ThreadWait();
  if (!wait) wait = std::make_unique<PreciseWait>();
  return *wait;
}

// SleepUnlessStopped with the precise sleep: slices of at most `poll`, each
// checked against a deadline on the steady clock (the performance counter).
bool PreciseSleepUnlessStopped(std::chrono::milliseconds total, const std::stop_token& stop,
                               std::chrono::milliseconds poll) {
  PreciseWait& wait = ThisThreadsWait();
  const auto end = std::chrono::steady_clock::now() + total;
  for (;;) {
    if (stop.stop_requested()) return false;
    const auto left = end - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return true;
    wait.Sleep(std::min<std::chrono::steady_clock::duration>(left, poll));
  }
}

class WindowsEventLoop : public EventLoop {
 public:
  WindowsEventLoop() : mainThread_(GetCurrentThreadId()) {
    QueryPerformanceFrequency(&frequency_);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &WindowsEventLoop::Procedure;
    wc.hInstance = instance;
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);  // fails harmlessly when a previous loop registered it
    hwnd_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (!hwnd_) throw std::runtime_error("cannot create the message window");
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }

  ~WindowsEventLoop() override {
    WindowsEventLoop* self = this;
    EndTarget().compare_exchange_strong(self, nullptr);
    for (auto& [id, cb] : timers_) ::KillTimer(hwnd_, id);
    {
      // Workers still waiting for a call are released: the call is withdrawn.
      std::lock_guard lock(mutex_);
      for (auto& item : queue_)
        if (item.call && item.call->state == Call::Pending) item.call->state = Call::Withdrawn;
      queue_.clear();
    }
    done_.notify_all();
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }

  std::uint32_t TickCount() override {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Milliseconds, wrapping at 2^32 as GetTickCount does.
    return std::uint32_t(std::uint64_t(now.QuadPart / frequency_.QuadPart) * 1000u +
                         std::uint64_t(now.QuadPart % frequency_.QuadPart) * 1000u / std::uint64_t(frequency_.QuadPart));
  }

  TimerId SetTimer(std::uint32_t intervalMs, std::function<void()> callback) override {
    TimerId id = nextTimer_++;
    if (nextTimer_ == 0) nextTimer_ = 1;
    timers_[id] = std::make_shared<std::function<void()>>(std::move(callback));
    if (!::SetTimer(hwnd_, id, intervalMs, nullptr)) {
      timers_.erase(id);
      throw std::runtime_error("SetTimer failed");
    }
    return id;
  }

  void KillTimer(TimerId id) override {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    ::KillTimer(hwnd_, id);
    timers_.erase(it);
  }

  bool IsMainThread() const override { return GetCurrentThreadId() == mainThread_; }

  bool CallOnMainThreadAndWait(const std::function<void()>& fn, std::stop_token stop) override {
    if (IsMainThread()) {
      fn();
      return true;
    }
    auto call = std::make_shared<Call>();
    call->fn = &fn;
    {
      std::unique_lock lock(mutex_);
      if (stop.stop_requested()) return false;
      queue_.push_back(Item{call, {}});
    }
    PostMessageW(hwnd_, kRunQueued, 0, 0);
    // Woken by the main thread when the call ends. A stop request withdraws
    // a call that has not begun yet; one that has begun is waited for.
    std::unique_lock lock(mutex_);
    if (!WaitUnlessStopped(done_, lock, stop, kStopPoll, [&] { return call->state == Call::Done; }) &&
        call->state == Call::Pending) {
      call->state = Call::Withdrawn;
      return false;
    }
    done_.wait(lock, [&] { return call->state == Call::Done; });
    if (call->error) std::rethrow_exception(call->error);
    return true;
  }

  void PostToMainThread(std::function<void()> fn) override {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(Item{nullptr, std::move(fn)});
    }
    PostMessageW(hwnd_, kRunQueued, 0, 0);
  }

  void ProcessMessages() override {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {
        quit_ = true;
        break;
      }
      Dispatch(m);
    }
    RunQueued();
    RethrowPending();
  }

  bool SleepOnWorker(std::uint32_t ms, std::stop_token stop) override {
    return PreciseSleepUnlessStopped(std::chrono::milliseconds(ms), stop, kStopPoll);
  }

  std::jthread StartWorker(std::function<void(std::stop_token)> body) override {
    return std::jthread([body = std::move(body)](std::stop_token st) { body(st); });
  }

  void Run() override {
    while (!quit_) {
      MSG m;
      BOOL r = GetMessageW(&m, nullptr, 0, 0);
      if (r == 0 || r == -1) break;  // WM_QUIT, or no queue to read
      Dispatch(m);
      RethrowPending();
    }
    quit_ = false;
  }

  void Quit() override {
    quit_ = true;
    PostMessageW(hwnd_, WM_NULL, 0, 0);  // wake a waiting GetMessage
  }

  void SetEndRequestHandler(std::function<void()> handler) override {
    endHandler_ = std::make_shared<std::function<void()>>(std::move(handler));
    if (EndTarget().exchange(this) == nullptr) SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
  }

  bool EndRequested() const override { return EndFlag().load(); }

 private:
  struct Call {
    enum State { Pending, Running, Done, Withdrawn };
    const std::function<void()>* fn = nullptr;
    State state = Pending;
    std::exception_ptr error;
  };
  struct Item {
    std::shared_ptr<Call> call;   // call-and-wait
    std::function<void()> post;   // fire-and-forget
  };

  static std::atomic<WindowsEventLoop*>& EndTarget() {
    static std::atomic<WindowsEventLoop*> target{nullptr};
    return target;
  }
  static std::atomic<bool>& EndFlag() {
    static std::atomic<bool> flag{false};
    return flag;
  }
  // Runs on a thread of its own that the system starts for the console event.
  static BOOL WINAPI OnConsoleEvent(DWORD) {
    EndFlag() = true;
    if (WindowsEventLoop* loop = EndTarget().load()) {
      loop->PostToMainThread([loop] {
        if (auto handler = loop->endHandler_; handler && *handler) (*handler)();
      });
    }
    return TRUE;
  }

  void Dispatch(const MSG& m) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }

  void RethrowPending() {
    if (Deferred()) {
      std::exception_ptr e = std::move(Deferred());
      Deferred() = nullptr;
      std::rethrow_exception(e);
    }
  }

  // Runs what workers queued, in order. Items queued while this runs are
  // taken too; a nested pump (a callback that pumps) takes them first.
  void RunQueued() {
    for (;;) {
      Item item;
      {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return;
        item = std::move(queue_.front());
        queue_.pop_front();
        if (item.call) {
          if (item.call->state != Call::Pending) continue;  // withdrawn
          item.call->state = Call::Running;
        }
      }
      if (item.call) {
        try {
          (*item.call->fn)();
        } catch (...) {
          item.call->error = std::current_exception();
        }
        std::lock_guard lock(mutex_);
        item.call->state = Call::Done;
        done_.notify_all();
      } else {
        item.post();
      }
    }
  }

  void OnTimer(UINT_PTR id) {
    auto it = timers_.find(TimerId(id));
    if (it == timers_.end()) return;
    auto callback = it->second;  // the callback may kill its own timer
    (*callback)();
  }

  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<WindowsEventLoop*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && (message == WM_TIMER || message == kRunQueued)) {
      try {
        if (message == WM_TIMER)
          self->OnTimer(wp);
        else
          self->RunQueued();
      } catch (...) {
        DeferException(std::current_exception());
      }
      return 0;
    }
    return DefWindowProcW(hwnd, message, wp, lp);
  }

  DWORD mainThread_;
  LARGE_INTEGER frequency_{};
  HWND hwnd_ = nullptr;
  TimerId nextTimer_ = 1;
  std::map<TimerId, std::shared_ptr<std::function<void()>>> timers_;
  std::mutex mutex_;
  std::condition_variable done_;
  std::deque<Item> queue_;
  std::atomic<bool> quit_{false};
  std::shared_ptr<std::function<void()>> endHandler_;
};

}  // namespace

PreciseWaitMechanism CurrentThreadPreciseWait() {
  const auto& wait = ThreadWait();
  return wait ? wait->Mechanism() : PreciseWaitMechanism::None;
}

bool TimerPeriodRaised() { return gRaisedPeriods.load() > 0; }

void PreferTimerPeriodForWaits(bool prefer) { gPreferTimerPeriod = prefer; }

void DeferException(std::exception_ptr e) {
  if (!Deferred()) Deferred() = std::move(e);
}

std::unique_ptr<EventLoop> MakeEventLoop() { return std::make_unique<WindowsEventLoop>(); }

}  // namespace platform::windows
