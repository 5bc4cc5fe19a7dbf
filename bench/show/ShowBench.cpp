// Plays the show in a real window and reports, in sections (name them on the
// command line to run only some; all by default):
//  present every transition style's frames at the screen's size, stepped
//          one by one: the time to draw a frame (the style's work in the
//          display control) and the time to present it (from the control's
//          24-bit frame to the X server having it in the window: the paint,
//          the conversion and the server's round trip), per style, as
//          present / draw and present / copy, against a full-frame copy that
//          goes to memory measured in the same run (goal: present at most
//          one copy);
//  pace    every transition style at EffectSpeed2 3 (25 steps) in a window of
//          the screen's size: the mean interval between steps as a ratio to
//          the control's Delay, per style, and the worst style (goal: 1.1);
//  main    a show of 24-megapixel photos with captions: the longest time the
//          main thread was busy in one go and the longest wait of a key sent
//          at any moment of the show (goal for both: under 16 ms), against a
//          load done wholly on the main thread;
//  panzoom a photo panned and zoomed (PanZoom, 30 % extra zoom) in a window of
//          the screen's size for five seconds after its transition: the
//          frames drawn per second and the processor time of the whole
//          process against the wall time (goal: at least 30 frames a second
//          with at most one core busy);
//  memory  resident memory of a 1920 x 1080 show of five photos after 50 and
//          after 1,000 transitions, beside an empty window of the same size
//          measured in the same run (goal: at most eight screen-sized bitmaps
//          more, and no growth from 50 to 1,000).
// Run under an X server of the size to measure, for instance:
//   xvfb-run -a -s "-screen 0 3840x2160x24" build/linux/bench/show/bench_show
#include <gdk/gdk.h>
#include <glib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "package/Package.h"
#include "platform/EventLoop.h"
#include "platform/Service.h"
#include "platform/Window.h"
#include "platform/linux/LinuxPlatform.h"
#include "MemoryCopy.h"
#include "settings/SaverSettings.h"
#include "show/PicturePrefetch.h"
#include "show/RunDovrascreen.h"
#include "show/ShowForm.h"
#include "transitions/PanZoom.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

bool Make(const std::string& path, const std::string& args) {
  if (fs::exists(path)) return true;
  std::string cmd = "convert " + args + " '" + path + "'";
  return std::system(cmd.c_str()) == 0;
}

platform::EventLoop& Loop() { return platform::Service<platform::EventLoop>::Get(); }
platform::Windows& Win() { return platform::Service<platform::Windows>::Get(); }

// Waits on the main loop for `ms` milliseconds.
void Wait(std::uint32_t ms) {
  platform::TimerId t = Loop().SetTimer(ms, [] { Loop().Quit(); });
  Loop().Run();
  Loop().KillTimer(t);
}

// Runs one transition of the runner's next picture and waits for its end.
void PlayOne(show::TRunDovrascreen& runner) {
  runner.ShowNext();
  runner.StartNext();
  runner.PictureTimer.SetEnabled(false);
  if (!runner.Display->Busy()) return;
  Loop().Run();
}

// --- The main thread's busy stretches: the time from one return of the
// main context's poll to its next call is time the main thread spent on
// work, during which no key could be handled.
// Wall time counts what a key waits; processor time is the main thread's
// own work (on a busy machine the wall time also holds the time the thread
// waited for a processor).
GPollFunc gSystemPoll = nullptr;
gint64 gPollLeft = 0;
double gPollLeftCpu = 0;
double gLongestBusyMs = 0, gLongestBusyCpuMs = 0;
bool gMeasureBusy = false;

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

gint MeasuringPoll(GPollFD* fds, guint count, gint timeout) {
  const gint64 now = g_get_monotonic_time();
  const double cpu = ThreadCpuMs();
  if (gMeasureBusy && gPollLeft) {
    gLongestBusyMs = std::max(gLongestBusyMs, double(now - gPollLeft) / 1000.0);
    gLongestBusyCpuMs = std::max(gLongestBusyCpuMs, cpu - gPollLeftCpu);
  }
  const gint result = gSystemPoll(fds, count, timeout);
  gPollLeft = g_get_monotonic_time();
  gPollLeftCpu = ThreadCpuMs();
  return result;
}

// A thread standing for the keyboard: every few milliseconds it hands the
// main thread a message and notes how long it waited to be handled.
class KeyProbe {
 public:
  KeyProbe() : thread_([this] { Body(); }) {}
  ~KeyProbe() {
    stop_ = true;
    thread_.join();
  }
  double LongestMs() const { return longest_->load(); }

 private:
  void Body() {
    while (!stop_) {
      auto handled = std::make_shared<std::atomic<bool>>(false);
      // The message holds what it needs: it may run after the probe is gone.
      Loop().PostToMainThread([longest = longest_, handled, sent = Clock::now()] {
        const double waited = Ms(Clock::now() - sent);
        double seen = longest->load();
        while (waited > seen && !longest->compare_exchange_weak(seen, waited)) {
        }
        *handled = true;
      });
      while (!*handled && !stop_) std::this_thread::sleep_for(std::chrono::microseconds(500));
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  }
  std::atomic<bool> stop_{false};
  std::shared_ptr<std::atomic<double>> longest_ = std::make_shared<std::atomic<double>>(0);
  std::thread thread_;
};

settings::TSaverSetting& S() { return settings::SaverSettings; }

void BasicSettings() {
  auto& s = S();
  s.ImageSequence = 0;
  s.ImageInterval = 3;
  s.EffectSpeed2 = 3;
  s.CaptionPosition = 0;
  package::IsPackaged = false;
}

std::string Picture(const fs::path& dir, const std::string& name, const std::string& args) {
  const std::string path = (dir / name).string();
  if (!Make(path, args)) {
    std::fprintf(stderr, "could not make %s (ImageMagick's convert)\n", path.c_str());
    std::exit(2);
  }
  return path;
}

// --- pace
int Pace(const fs::path& dir) {
  const gfx::Rect screen = Win().Monitors().front().bounds;
  const std::string size = std::to_string(screen.Width()) + "x" + std::to_string(screen.Height());
  const std::string a = Picture(dir, "pace-a-" + size + ".jpg",
                                "-size " + size + " gradient:'#203060'-'#c08040' -quality 90");
  const std::string b = Picture(dir, "pace-b-" + size + ".jpg",
                                "-size " + size + " plasma:fractal -seed 7 -quality 90");
  BasicSettings();
  S().PictureList = {"(File) " + a, "(File) " + b};
  platform::WindowOptions o;
  o.title = "bench";
  o.bounds = screen;
  show::TShowForm form(o);
  form.Show();
  show::TRunDovrascreen runner(form);
  runner.PictureTimer.SetEnabled(false);
  std::vector<Clock::time_point> steps;
  runner.Display->OnProgress = [&](transitions::TCustomDovrascreen&) { steps.push_back(Clock::now()); };
  auto done = runner.Display->OnComplete;
  runner.Display->OnComplete = [&, done](transitions::TCustomDovrascreen& d) {
    done(d);
    Loop().Quit();
  };
  const int delay = runner.Display->Delay();
  std::printf("Pace on %d x %d, EffectSpeed2 3 (Step %d, Delay %d ms): mean and worst step interval / Delay\n",
              screen.Width(), screen.Height(), runner.Display->Step(), delay);
  std::printf("  style  steps  mean/Delay  worst/Delay   style  steps  mean/Delay  worst/Delay\n");
  // One transition first, so that no style pays for what the first one
  // sets up (fonts, the window's image, the worker).
  S().UseEffects.reset();
  S().UseEffects.set(1);
  PlayOne(runner);
  double worstMean = 0;
  int worstStyle = 0, over = 0;
  std::string overList;
  const double goal = 1.1;
  for (int style = 1; style <= 172; ++style) {
    S().UseEffects.reset();
    S().UseEffects.set(std::size_t(style));
    steps.clear();
    PlayOne(runner);
    if (steps.size() < 2) {
      std::printf("  %5d  no steps%s", style, style % 2 ? "              " : "\n");
      continue;
    }
    double worst = 0, sum = 0;
    for (std::size_t i = 1; i < steps.size(); ++i) {
      double d = Ms(steps[i] - steps[i - 1]);
      worst = std::max(worst, d);
      sum += d;
    }
    const double mean = sum / double(steps.size() - 1) / delay;
    if (mean > worstMean) {
      worstMean = mean;
      worstStyle = style;
    }
    if (mean > goal) {
      ++over;
      overList += " " + std::to_string(style);
    }
    std::printf("  %5d  %5zu  %10.2f  %11.2f%s", style, steps.size(), mean, worst / delay,
                style % 2 ? "   " : "\n");
  }
  std::printf("\n  worst style: %d at %.2f x Delay; %d styles over %.1f:%s\n\n", worstStyle, worstMean, over, goal,
              overList.empty() ? " none" : overList.c_str());
  return 0;
}

// --- present
// A show window whose host side times every repaint it is asked for: the
// paint, the conversion and the X server's acknowledgement of the frame.
class TimedForm : public show::TShowForm {
 public:
  using TShowForm::TShowForm;
  void UpdateNow() override {
    const auto t0 = Clock::now();
    TShowForm::UpdateNow();
    const auto t1 = Clock::now();
    gdk_display_sync(gdk_display_get_default());
    const auto t2 = Clock::now();
    clientMs += Ms(t1 - t0);
    presentMs += Ms(t2 - t0);
  }
  double presentMs = 0;  // all of it
  double clientMs = 0;   // the part in this process (the paint and the conversion)
};

int Present(const fs::path& dir) {
  const gfx::Rect screen = Win().Monitors().front().bounds;
  const std::string size = std::to_string(screen.Width()) + "x" + std::to_string(screen.Height());
  const std::string a = Picture(dir, "pace-a-" + size + ".jpg",
                                "-size " + size + " gradient:'#203060'-'#c08040' -quality 90");
  const std::string b = Picture(dir, "pace-b-" + size + ".jpg",
                                "-size " + size + " plasma:fractal -seed 7 -quality 90");
  BasicSettings();
  S().PictureList = {"(File) " + a, "(File) " + b};
  platform::WindowOptions o;
  o.title = "bench";
  o.bounds = screen;
  TimedForm form(o);
  form.Show();
  show::TRunDovrascreen runner(form);
  runner.PictureTimer.SetEnabled(false);
  auto done = runner.Display->OnComplete;
  runner.Display->OnComplete = [&, done](transitions::TCustomDovrascreen& d) {
    done(d);
    Loop().Quit();
  };
  S().UseEffects.reset();
  S().UseEffects.set(1);
  PlayOne(runner);  // the first transition sets up what every later one finds
  Wait(300);
  bench::MemoryCopy copy(std::size_t(gfx::Bitmap::StrideFor(screen.Width())) * std::size_t(screen.Height()));
  auto copyMs = [&copy] {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
      const auto t0 = Clock::now();
      copy.Copy();
      best = std::min(best, Ms(Clock::now() - t0));
    }
    return best;
  };
  std::printf("Draw and present on %d x %d, EffectSpeed2 3 (Step %d), per frame (best of 3 runs of each style;\n"
              "a copy: one full frame to memory, %.0f MB pools, the best of 3 before each run)\n",
              screen.Width(), screen.Height(), runner.Display->Step(), double(copy.PoolBytes()) / 1048576.0);
  std::printf("  (in brackets: the part of present/copy spent in this process, the rest is the X server's)\n");
  std::printf("  style  draw ms  present ms  present/draw  present/copy"
              "        style  draw ms  present ms  present/draw  present/copy\n");
  double worst = 0, sumRatio = 0, sumClient = 0, worstClient = 0;
  int worstStyle = 0, over = 0, styles = 0;
  std::string overList;
  for (int style = 1; style <= 172; ++style) {
    S().UseEffects.reset();
    S().UseEffects.set(std::size_t(style));
    double bestDraw = 1e9, bestPresent = 1e9, bestCopy = 1e9, bestRatio = 1e9, bestClient = 1e9;
    for (int run = 0; run < 3; ++run) {
      runner.ShowNext();
      runner.Display->SetManual(true);
      runner.StartNext();
      runner.PictureTimer.SetEnabled(false);
      if (!runner.Display->Busy()) break;
      const double c = copyMs();
      double draw = 0, present = 0, client = 0;
      int frames = 0;
      const int step = runner.Display->Step();
      for (int p = step; p <= 100 + step - 1; p += step, ++frames) {
        form.presentMs = form.clientMs = 0;
        const auto t0 = Clock::now();
        runner.Display->SetProgress(p);
        const double inside = form.presentMs;  // the classic styles' own push to the screen
        draw += Ms(Clock::now() - t0) - inside;
        form.UpdateNow();  // what is left to paint (all of a procedure style's frame)
        present += form.presentMs;
        client += form.clientMs;
      }
      runner.Display->SetManual(false);
      runner.Display->StopTransition();
      if (frames == 0) break;
      draw /= frames;
      present /= frames;
      client /= frames;
      bestClient = std::min(bestClient, client / c);
      bestDraw = std::min(bestDraw, draw);
      bestPresent = std::min(bestPresent, present);
      bestCopy = std::min(bestCopy, c);
      bestRatio = std::min(bestRatio, present / c);
    }
    if (bestDraw >= 1e9) {
      std::printf("  %5d  no frames%s", style, style % 2 ? "                                   " : "\n");
      continue;
    }
    ++styles;
    sumRatio += bestRatio;
    sumClient += bestClient;
    worstClient = std::max(worstClient, bestClient);
    if (bestRatio > worst) {
      worst = bestRatio;
      worstStyle = style;
    }
    if (bestRatio > 1.0) {
      ++over;
      overList += " " + std::to_string(style);
    }
    if (over > 20) overList = " (too many to list)";
    std::printf("  %5d  %7.2f  %10.2f  %12.2f  %5.2f (%5.2f)%s", style, bestDraw, bestPresent,
                bestPresent / bestDraw, bestRatio, bestClient, style % 2 ? "     " : "\n");
  }
  std::printf("\n  present/copy: mean %.2f, worst style %d at %.2f; %d of %d styles over 1.0:%s\n",
              styles ? sumRatio / styles : 0.0, worstStyle, worst, over, styles,
              overList.empty() ? " none" : overList.c_str());
  std::printf("  the part in this process: mean %.2f, worst %.2f copies\n\n", styles ? sumClient / styles : 0.0,
              worstClient);
  return 0;
}

// --- main
int MainThread(const fs::path& dir) {
  std::vector<std::string> photos;
  const char* tints[] = {"'#103050'-'#e0a040'", "'#402010'-'#60c0e0'", "'#205020'-'#f0e0a0'"};
  for (int i = 0; i < 3; ++i) {
    photos.push_back(Picture(dir, "camera-24mp-" + std::to_string(i + 1) + ".jpg",
                             std::string("-size 6000x4000 gradient:") + tints[i] +
                                 " -attenuate 0.4 +noise Gaussian -quality 90"));
  }
  BasicSettings();
  S().ImageInterval = 1;
  S().CaptionPosition = 1;  // captions below the pictures
  S().PictureList.clear();
  for (auto& p : photos) S().PictureList.push_back("(File) " + p);
  S().UseEffects = settings::ParseEffectSet(settings::kDefaultUseEffects);

  platform::WindowOptions o;
  o.title = "bench";
  o.bounds = {0, 0, 1920, 1080};
  show::TShowForm form(o);
  form.Show();

  // The load of one photo wholly on the main thread, as without the worker.
  double onMain = 0;
  {
    show::TRunDovrascreen runner(form);
    runner.PictureTimer.SetEnabled(false);
    auto t0 = Clock::now();
    runner.Display->LoadPicture(photos[0]);
    onMain = Ms(Clock::now() - t0);
  }

  show::TRunDovrascreen runner(form);  // its timer plays the show
  runner.Display->SetThreaded(true);
  int transitions = 0;
  const int kTransitions = 9;
  double keyWait = 0;
  std::unique_ptr<KeyProbe> probe;
  auto done = runner.Display->OnComplete;
  runner.Display->OnComplete = [&, done](transitions::TCustomDovrascreen& d) {
    done(d);
    ++transitions;
    // The first picture comes without a prepared one: measure from the
    // end of its transition on.
    if (transitions == 1) {
      gMeasureBusy = true;
      gLongestBusyMs = gLongestBusyCpuMs = 0;
      probe = std::make_unique<KeyProbe>();
    }
    if (transitions == kTransitions) Loop().Quit();
  };
  // The picture changes themselves: the runner's timer tick, which loads
  // the next picture and starts its transition.
  double longestTick = 0, longestTickCpu = 0;
  auto tick = runner.PictureTimer.OnTimer;
  runner.PictureTimer.OnTimer = [&, tick] {
    const auto t0 = Clock::now();
    const double c0 = ThreadCpuMs();
    tick();
    if (gMeasureBusy) {
      longestTick = std::max(longestTick, Ms(Clock::now() - t0));
      longestTickCpu = std::max(longestTickCpu, ThreadCpuMs() - c0);
    }
  };
  gSystemPoll = g_main_context_get_poll_func(nullptr);
  g_main_context_set_poll_func(nullptr, &MeasuringPoll);
  Loop().Run();
  gMeasureBusy = false;
  if (probe) keyWait = probe->LongestMs();
  probe.reset();
  g_main_context_set_poll_func(nullptr, gSystemPoll);
  std::printf("Show of 24-megapixel photos on 1920 x 1080 with captions, %d picture changes\n", kTransitions - 1);
  std::printf("  one load wholly on the main thread (the wait without the worker): %7.1f ms\n", onMain);
  std::printf("  longest picture change (load and start) on the main thread   : %7.1f ms (processor time %.1f ms)\n",
              longestTick, longestTickCpu);
  std::printf("  longest time the main thread was busy in one go                : %7.1f ms (goal < 16; processor time %.1f ms)\n",
              gLongestBusyMs, gLongestBusyCpuMs);
  std::printf("  longest wait of a key sent during the show                      : %7.1f ms (goal < 16)\n\n",
              keyWait);
  return 0;
}

// --- panzoom
double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

int PanZoom(const fs::path& dir) {
  const gfx::Rect screen = Win().Monitors().front().bounds;
  const std::string size = std::to_string(screen.Width()) + "x" + std::to_string(screen.Height());
  const std::string a = Picture(dir, "pace-a-" + size + ".jpg",
                                "-size " + size + " gradient:'#203060'-'#c08040' -quality 90");
  const std::string b = Picture(dir, "pace-b-" + size + ".jpg",
                                "-size " + size + " plasma:fractal -seed 7 -quality 90");
  // A camera's portrait photo, larger than the screen: it pans from its top
  // to its bottom over its blurred fill, drawn from more pixels than it covers.
  const std::string tall = std::to_string(screen.Height() * 3 / 2 * 2 / 3) + "x" + std::to_string(screen.Height() * 3 / 2);
  const std::string c = Picture(dir, "panzoom-portrait-" + tall + ".jpg",
                                "-size " + tall + " gradient:'#c04020'-'#2040c0' -quality 90");
  BasicSettings();
  S().ImageInterval = 60;  // the motion outlasts the measurement
  S().PanZoom = true;
  S().PanZoomAmount = 30;
  S().BackgroundFill = 1;
  S().PictureList = {"(File) " + a, "(File) " + b, "(File) " + c};
  S().UseEffects.reset();
  S().UseEffects.set(1);
  platform::WindowOptions o;
  o.title = "bench";
  o.bounds = screen;
  show::TShowForm form(o);
  form.Show();
  show::TRunDovrascreen runner(form);
  runner.PictureTimer.SetEnabled(false);
  auto done = runner.Display->OnComplete;
  runner.Display->OnComplete = [&, done](transitions::TCustomDovrascreen& d) {
    done(d);
    Loop().Quit();
  };
  std::printf("Pan and zoom on %d x %d (30 %% extra zoom), 5 s after each transition:\n", screen.Width(),
              screen.Height());
  // Two transitions first, so that no round pays for what the first ones
  // set up (the first picture comes in without the motion, the second may
  // still be on the worker when it is asked for).
  PlayOne(runner);
  PlayOne(runner);
  for (int round = 0; round < 6; ++round) {
    PlayOne(runner);  // the transition; the motion starts when it ends
    Wait(300);        // its first frames
    const std::uint64_t frames = transitions::PanZoomFramesDrawn();
    const double cpu = ProcessCpuMs();
    const auto start = Clock::now();
    Wait(5000);
    const double wall = Ms(Clock::now() - start);
    const double drawn = double(transitions::PanZoomFramesDrawn() - frames);
    const double busy = (ProcessCpuMs() - cpu) / wall;
    if (drawn == 0) {
      // The picture was still on the worker: its transition ran during the
      // wait and ended it.
      std::printf("  round %d: no motion yet (the picture came late)\n", round + 1);
      continue;
    }
    const auto& layers = runner.Display->MotionLayers;
    const std::string what = layers ? "photo " + std::to_string(layers->Photo.Width()) + "x" +
                                          std::to_string(layers->Photo.Height())
                                    : std::string("composed picture");
    std::printf("  round %d (%s): %.1f frames/s, process busy %.2f cores, %.1f ms processor time a frame "
                "(goal: >= 30 frames/s, <= 1 core)\n",
                round + 1, what.c_str(), drawn * 1000.0 / wall, busy, (ProcessCpuMs() - cpu) / std::max(drawn, 1.0));
  }
  std::printf("\n");
  return 0;
}


// --- memory
// An empty toolkit window of the show's size: the program's resident memory
// once it is on screen (run as a child process, so that it starts fresh).
int EmptyWindow() {
  platform::linuxos::Install();
  platform::WindowOptions o;
  o.title = "bench";
  o.bounds = {0, 0, 1920, 1080};
  platform::WindowId w = Win().Create(o);
  Win().Show(w);
  Wait(1500);
  std::printf("%ld\n", ResidentKb());
  Win().Destroy(w);
  return 0;
}

long EmptyWindowKb() {
  std::string cmd = "'" + fs::read_symlink("/proc/self/exe").string() + "' --empty-window";
  FILE* child = popen(cmd.c_str(), "r");
  if (!child) return 0;
  long kb = 0;
  if (std::fscanf(child, "%ld", &kb) != 1) kb = 0;
  pclose(child);
  return kb;
}

int Memory(const fs::path& dir) {
  const long emptyKb = EmptyWindowKb();
  std::vector<std::string> photos = {
      Picture(dir, "memory-1.jpg", "-size 1920x1080 gradient:'#203060'-'#c08040' -quality 90"),
      Picture(dir, "memory-2.jpg", "-size 1920x1080 plasma:fractal -seed 7 -quality 90"),
      Picture(dir, "memory-3.jpg", "-size 4000x3000 plasma:fractal -seed 11 -quality 90"),
      Picture(dir, "memory-4.png", "-size 1600x1200 gradient:'#a02030'-'#30c080'"),
      Picture(dir, "memory-5.jpg", "-size 1024x768 gradient:'#000000'-'#ffffff' -quality 90"),
  };
  BasicSettings();
  S().EffectSpeed2 = 1;  // fastest pace
  S().CaptionPosition = 1;
  S().PictureList.clear();
  for (auto& p : photos) S().PictureList.push_back("(File) " + p);
  S().UseEffects = settings::ParseEffectSet(settings::kDefaultUseEffects);
  platform::WindowOptions o;
  o.title = "bench";
  o.bounds = {0, 0, 1920, 1080};
  show::TShowForm form(o);
  form.Show();
  show::TRunDovrascreen runner(form);
  runner.PictureTimer.SetEnabled(false);
  auto done = runner.Display->OnComplete;
  runner.Display->OnComplete = [&, done](transitions::TCustomDovrascreen& d) {
    done(d);
    Loop().Quit();
  };
  // Measured one second into the interval after a transition (the shortest
  // interval the settings offer), as a viewer's show stands most of the
  // time: the next picture has been prepared meanwhile.
  auto settled = [] {
    Wait(1000);
    return ResidentKb();
  };
  long after50 = 0;
  for (int i = 1; i <= 1000; ++i) {
    PlayOne(runner);
    if (i == 50) after50 = settled();
  }
  const long after1000 = settled();
  const double screenMb = 1920.0 * 1080 * 3 / 1048576.0;
  std::printf("Resident memory, show of 5 photos on 1920 x 1080 with captions (EffectSpeed2 1)\n");
  std::printf("  empty window of the same size: %7.1f MB\n", emptyKb / 1024.0);
  std::printf("  after 50 transitions         : %7.1f MB (%.1f screen-sized bitmaps more than the empty window)\n",
              after50 / 1024.0, (after50 - emptyKb) / 1024.0 / screenMb);
  std::printf("  after 1,000 transitions      : %7.1f MB (%.1f screen-sized bitmaps more; %.3f of the figure after 50)\n",
              after1000 / 1024.0, (after1000 - emptyKb) / 1024.0 / screenMb, double(after1000) / double(after50));
  std::printf("  goal: at most 8 screen-sized bitmaps (%.0f MB) more, no growth from 50 to 1,000\n", 8 * screenMb);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "bench_show needs an X display: xvfb-run -a -s \"-screen 0 3840x2160x24\" %s\n",
                 "bench_show");
    return 2;
  }
  std::set<std::string> sections;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--empty-window") == 0) return EmptyWindow();
    sections.insert(argv[i]);
  }
  for (const auto& name : sections) {
    if (name != "pace" && name != "main" && name != "memory" && name != "present" && name != "panzoom") {
      std::fprintf(stderr, "usage: bench_show [present] [pace] [main] [memory] [panzoom]\n");
      return 2;
    }
  }
  auto wanted = [&](const char* name) { return sections.empty() || sections.count(name) != 0; };
  platform::linuxos::Install();
  const fs::path dir = fs::temp_directory_path() / "imagesaver-bench-show";
  fs::create_directories(dir);
  // Memory first, while the process is fresh; then the rest.
  if (wanted("memory") && Memory(dir) != 0) return 1;
  if (wanted("main") && MainThread(dir) != 0) return 1;
  if (wanted("present") && Present(dir) != 0) return 1;
  if (wanted("pace") && Pace(dir) != 0) return 1;
  if (wanted("panzoom") && PanZoom(dir) != 0) return 1;
  return 0;
}
