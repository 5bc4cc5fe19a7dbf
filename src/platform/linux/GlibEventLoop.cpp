// EventLoop over GLib's default main context. Timers are timeout sources,
// calls from workers are idle sources of default priority (attached to the
// default context, so they always run on the thread that iterates it: the
// main thread), and the tick count is GLib's monotonic clock.
#include "platform/linux/GlibEventLoop.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <vector>

#include "platform/StopWait.h"

namespace platform::linuxos {
namespace {

// How often a waiting worker looks at its stop token.
constexpr auto kStopPoll = std::chrono::milliseconds(10);

// The end requests: SIGTERM, SIGINT and SIGHUP are caught by a handler that
// only does what is safe inside a signal handler (a flag and one byte into a
// pipe); the pipe's read end is watched by the main context, which runs the
// program's handler on the main thread.
volatile sig_atomic_t gEndSignal = 0;
int gEndPipe[2] = {-1, -1};

void OnEndSignal(int signal) {
  // The handler can interrupt any code of the main program, and write may change errno; without
  // the restore, that code could read the wrong error.
  int saved = errno;
  gEndSignal = signal;
  char byte = char(signal);
  if (gEndPipe[1] >= 0) {
    // The write end does not block, so a full pipe drops the byte; the bytes already waiting wake
    // the main context just the same.
    ssize_t ignored = write(gEndPipe[1], &byte, 1);
    (void)ignored;
  }
  errno = saved;
}

class GlibEventLoop final : public EventLoop {
 public:
  // The thread that constructs the loop counts as the main one, so it has to be the thread that
  // later iterates the default context.
  GlibEventLoop() : mainThread_(std::this_thread::get_id()) {}

  ~GlibEventLoop() override {
    // The watch and the timeouts are removed here because their sources outlive this object
    // otherwise, and the watch holds a bare pointer to it. The pipe and the signal handlers stay
    // for a later loop.
    if (endWatch_ != 0) g_source_remove(endWatch_);
    for (auto& [id, timer] : timers_) {
      timer->killed = true;
      g_source_remove(timer->source);
    }
  }

  // Microseconds to milliseconds, cut to 32 bits: the count wraps after about 49.7 days, so
  // compare ticks by unsigned difference.
  std::uint32_t TickCount() override { return std::uint32_t(g_get_monotonic_time() / 1000); }

  // The timer is shared between timers_ and a heap-held reference owned by the GLib source, which
  // DeleteTimerRef frees when the source goes. timers_ has no lock, so timers are to be set and
  // killed on the main thread.
  TimerId SetTimer(std::uint32_t intervalMs, std::function<void()> callback) override {
    auto timer = std::make_shared<Timer>();
    timer->callback = std::move(callback);
    timer->id = nextId_++;
    // Keeps 0 out of the ids when the counter wraps.
    if (nextId_ == 0) nextId_ = 1;
    timer->source = g_timeout_add_full(G_PRIORITY_DEFAULT, intervalMs, &TimerThunk,
                                       new std::shared_ptr<Timer>(timer), &DeleteTimerRef);
    timers_[timer->id] = timer;
    return timer->id;
  }

  // May be called from the timer's own callback: the killed flag then tells TimerThunk not to go
  // on. An unknown or already killed id is ignored.
  void KillTimer(TimerId id) override {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    auto timer = it->second;
    timers_.erase(it);
    timer->killed = true;
    g_source_remove(timer->source);
  }

  bool IsMainThread() const override { return std::this_thread::get_id() == mainThread_; }

  // Returns true once fn has run, and false when the stop came first, in which case fn never runs.
  // What fn throws is rethrown to the caller.
  bool CallOnMainThreadAndWait(const std::function<void()>& fn, std::stop_token stop) override {
    if (IsMainThread()) {
      fn();
      return true;
    }
    auto call = std::make_shared<Call>();
    call->fn = &fn;
    {
      std::lock_guard lock(call->mutex);
      if (stop.stop_requested()) return false;
    }
    AttachIdle(&CallThunk, new std::shared_ptr<Call>(call), &DeleteCallRef);
    std::unique_lock lock(call->mutex);
    WaitUnlessStopped(call->changed, lock, stop, kStopPoll, [&] { return call->state == Call::Done; });
    // Decided under the call's mutex, so either this side withdraws the call or CallThunk has
    // already claimed it, never both.
    if (call->state == Call::Pending) {
      // Withdrawn: the idle source finds it so and does nothing.
      call->state = Call::Withdrawn;
      return false;
    }
    // Already running: the stop no longer counts, since fn belongs to the caller and must outlive
    // its run.
    call->changed.wait(lock, [&] { return call->state == Call::Done; });
    if (call->error) std::rethrow_exception(call->error);
    return true;
  }

  // Queued even when called on the main thread, so fn runs after the caller has returned to the
  // loop.
  void PostToMainThread(std::function<void()> fn) override {
    AttachIdle(&PostThunk, new std::function<void()>(std::move(fn)), &DeletePost);
  }

  void ProcessMessages() override {
    // Everything dispatchable now; the bound keeps an always-ready source
    // from holding the caller for ever.
    for (int i = 0; i < 1000 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
  }

  bool SleepOnWorker(std::uint32_t ms, std::stop_token stop) override {
    return SleepUnlessStopped(std::chrono::milliseconds(ms), stop, kStopPoll);
  }

  // An exception leaving a thread's body would end the process, so it is swallowed here.
  std::jthread StartWorker(std::function<void(std::stop_token)> body) override {
    return std::jthread([body = std::move(body)](std::stop_token stop) {
      try {
        body(stop);
      } catch (...) {
      }
    });
  }

  void Run() override {
    // A Quit that came while no loop ran is used up by this Run, which returns at once.
    if (quitBeforeRun_) {
      quitBeforeRun_ = false;
      return;
    }
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // Runs can nest; the innermost loop is last, and that is the one Quit ends.
    loops_.push_back(loop);
    g_main_loop_run(loop);
    loops_.pop_back();
    g_main_loop_unref(loop);
  }

  void Quit() override {
    if (loops_.empty())
      quitBeforeRun_ = true;
    else
      g_main_loop_quit(loops_.back());
  }

  void SetEndRequestHandler(std::function<void()> handler) override {
    endHandler_ = std::move(handler);
    // A later call just replaces the handler; watch and signals are set up once.
    if (endWatch_ != 0) return;
    if (gEndPipe[0] >= 0) {  // a loop before this one made the pipe
      endWatch_ = g_unix_fd_add(gEndPipe[0], G_IO_IN, &EndPipeReadable, this);
      return;
    }
    if (!g_unix_open_pipe(gEndPipe, FD_CLOEXEC, nullptr)) return;
    // Without this the draining read in EndPipeReadable would hang on the empty pipe, and a full
    // one would block the signal handler.
    g_unix_set_fd_nonblocking(gEndPipe[0], TRUE, nullptr);
    g_unix_set_fd_nonblocking(gEndPipe[1], TRUE, nullptr);
    endWatch_ = g_unix_fd_add(gEndPipe[0], G_IO_IN, &EndPipeReadable, this);
    struct sigaction action {};
    action.sa_handler = &OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Caught last, when the pipe and its watch are ready to receive.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
  }

  // Stays true once a signal has come, and can be polled before the main context has seen the
  // pipe.
  bool EndRequested() const override { return gEndSignal != 0; }

 private:
  struct Timer {
    TimerId id = 0;
    guint source = 0;
    bool killed = false;
    std::function<void()> callback;
  };
  // Goes from Pending to Running to Done, or from Pending to Withdrawn; the mutex guards state and
  // error.
  struct Call {
    enum State { Pending, Running, Done, Withdrawn };
    std::mutex mutex;
    std::condition_variable changed;
    const std::function<void()>* fn = nullptr;
    State state = Pending;
    std::exception_ptr error;
  };

  static gboolean TimerThunk(gpointer data) {
    // A copy of the reference keeps the callback alive even if it kills its own timer.
    std::shared_ptr<Timer> timer = *static_cast<std::shared_ptr<Timer>*>(data);
    if (timer->killed) return G_SOURCE_REMOVE;
    timer->callback();
    return timer->killed ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
  }
  static void DeleteTimerRef(gpointer data) { delete static_cast<std::shared_ptr<Timer>*>(data); }

  static gboolean CallThunk(gpointer data) {
    std::shared_ptr<Call> call = *static_cast<std::shared_ptr<Call>*>(data);
    {
      std::lock_guard lock(call->mutex);
      if (call->state != Call::Pending) return G_SOURCE_REMOVE;
      call->state = Call::Running;
    }
    std::exception_ptr error;
    try {
      (*call->fn)();
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard lock(call->mutex);
    call->error = error;
    call->state = Call::Done;
    call->changed.notify_all();
    return G_SOURCE_REMOVE;
  }
  static void DeleteCallRef(gpointer data) { delete static_cast<std::shared_ptr<Call>*>(data); }

  static gboolean PostThunk(gpointer data) {
    try {
      (*static_cast<std::function<void()>*>(data))();
    } catch (...) {
    }
    return G_SOURCE_REMOVE;
  }
  static void DeletePost(gpointer data) { delete static_cast<std::function<void()>*>(data); }

  static gboolean EndPipeReadable(gint fd, GIOCondition, gpointer data) {
    char bytes[64];
    while (read(fd, bytes, sizeof bytes) > 0) {
    }
    auto* self = static_cast<GlibEventLoop*>(data);
    // Signals that arrived together are drained above and give one call. The copy lets the handler
    // be replaced while it runs.
    if (auto handler = self->endHandler_) {
      try {
        handler();
      } catch (...) {
      }
    }
    return G_SOURCE_CONTINUE;
  }

  static void AttachIdle(GSourceFunc fn, gpointer data, GDestroyNotify destroy) {
    GSource* source = g_idle_source_new();
    // Idle sources start at a lower priority, where redraws and timers could hold a waiting worker
    // back.
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, fn, data, destroy);
    g_source_attach(source, nullptr);
    // The context keeps its own reference, so the source and its data are freed once it has run.
    g_source_unref(source);
  }

  std::thread::id mainThread_;
  std::map<TimerId, std::shared_ptr<Timer>> timers_;
  TimerId nextId_ = 1;
  std::vector<GMainLoop*> loops_;
  bool quitBeforeRun_ = false;
  std::function<void()> endHandler_;
  guint endWatch_ = 0;
};

}  // namespace

std::unique_ptr<EventLoop> MakeEventLoop() { return std::make_unique<GlibEventLoop>(); }

}  // namespace platform::linuxos
