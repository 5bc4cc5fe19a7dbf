// The main thread's event loop: timers, the millisecond tick count, calls
// handed from a worker thread to the main thread, message pumping, worker
// sleeps, and running and quitting the loop.
//
// All logic, drawing and timers of the engine run on the main thread (the
// thread that installed the backend). A worker thread started with
// StartWorker only keeps time: it sleeps with SleepOnWorker and hands work
// to the main thread with CallOnMainThreadAndWait. Both wake at once when the
// worker is told to stop, so the main thread can always join a worker
// without serving it first.
//
// Backends: the GLib main loop on Linux, the message loop on Windows, and a
// virtual clock for tests (headless), on which a three-second timer fires the
// moment the test advances time by three seconds.
#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <thread>

namespace platform {

// Identifies a timer; 0 is never a valid timer.
using TimerId = std::uint32_t;

class EventLoop {
 public:
  virtual ~EventLoop() = default;

  // Milliseconds since an arbitrary point, wrapping at 2^32 (the system tick
  // count). Any thread.
  virtual std::uint32_t TickCount() = 0;

  // Main thread. Calls `callback` on the main thread every `intervalMs`
  // milliseconds (first call after one interval) until KillTimer. Returns a
  // new, non-zero id.
  virtual TimerId SetTimer(std::uint32_t intervalMs, std::function<void()> callback) = 0;
  // Main thread. Stops a timer; 0 and unknown ids are ignored. A callback may
  // kill its own timer or any other.
  virtual void KillTimer(TimerId id) = 0;

  // True on the thread that runs the loop.
  virtual bool IsMainThread() const = 0;

  // Runs `fn` on the main thread and waits until it has run; an exception
  // thrown by `fn` is passed on to the caller. Called on the main thread it
  // runs `fn` at once. When `stop` is requested before the main thread has
  // begun `fn`, the call is withdrawn and `fn` never runs; the result says
  // whether `fn` ran. Once begun, `fn` is always waited for.
  virtual bool CallOnMainThreadAndWait(const std::function<void()>& fn,
                                       std::stop_token stop = {}) = 0;

  // Any thread. Queues `fn` to run on the main thread later (never at once,
  // not even when called on the main thread).
  virtual void PostToMainThread(std::function<void()> fn) = 0;

  // Main thread. Handles the messages pending now (due timers, calls from
  // workers, window messages) and returns without waiting for new ones.
  virtual void ProcessMessages() = 0;

  // Worker thread. Sleeps `ms` milliseconds of this loop's clock, or less
  // when `stop` is requested. Returns false when woken by the stop request.
  virtual bool SleepOnWorker(std::uint32_t ms, std::stop_token stop = {}) = 0;

  // Main thread. Starts a worker thread running `body` with the thread's
  // stop token. The body may block only through SleepOnWorker and
  // CallOnMainThreadAndWait (the test clock relies on that to know when all
  // workers are waiting). The returned thread joins on destruction after
  // requesting stop.
  virtual std::jthread StartWorker(std::function<void(std::stop_token)> body) = 0;

  // Main thread. Runs the loop until Quit is called (Quit may come from a
  // callback of this loop).
  virtual void Run() = 0;
  virtual void Quit() = 0;

  // Main thread. From the first call on, a request from outside to end the
  // process (on Linux SIGTERM, SIGINT and SIGHUP; on Windows Ctrl+C,
  // Ctrl+Break and the console closing) no longer ends it on the spot: it
  // runs `handler` on the main thread from whatever loop is iterating (a
  // modal dialog's as well), so that the program ends in order. Later calls
  // replace the handler; a request that comes while the handler is empty is
  // only recorded.
  virtual void SetEndRequestHandler(std::function<void()> handler) = 0;
  // Any thread. True once an end was requested.
  virtual bool EndRequested() const = 0;
};

}  // namespace platform
