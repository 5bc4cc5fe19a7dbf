// Plays the show in a real window and reports:
//  - per transition style: steps drawn, mean and worst interval between
//    steps, against the control's Delay (the pace the show asks for);
//  - how long a key waits while the next 24-megapixel picture loads, against
//    the time the load itself takes on the main thread (the wait without
//    the worker thread);
//  - resident memory after 50 and after 1,000 transitions.
// Run under an X server of at least 1920 x 1080, for instance:
//   xvfb-run -s "-screen 0 1920x1080x24" build/linux/bench/show/bench_show
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "package/Package.h"
#include "platform/EventLoop.h"
#include "platform/Service.h"
#include "platform/linux/LinuxPlatform.h"
#include "settings/SaverSettings.h"
#include "show/FullscreenFormP.h"
#include "show/PicturePrefetch.h"
#include "show/RunDovrascreen.h"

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

// Runs one transition of the runner's next picture and waits for its end.
void PlayOne(show::TRunDovrascreen& runner, bool& done) {
  done = false;
  runner.ShowNext();
  runner.StartNext();
  runner.PictureTimer.SetEnabled(false);
  if (!runner.Display->Busy()) return;
  Loop().Run();
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "bench_show needs an X display: xvfb-run -s \"-screen 0 1920x1080x24\" %s\n",
                 "bench_show");
    return 2;
  }
  platform::linuxos::Install();
  const fs::path dir = fs::temp_directory_path() / "imagesaver-bench-show";
  fs::create_directories(dir);
  const std::string a = (dir / "a.jpg").string(), b = (dir / "b.jpg").string(),
                    big = (dir / "camera-24mp.jpg").string();
  if (!Make(a, "-size 1920x1080 gradient:'#203060'-'#c08040' -quality 90") ||
      !Make(b, "-size 1920x1080 plasma:fractal -seed 7 -quality 90") ||
      !Make(big, "-size 6000x4000 gradient:'#103050'-'#e0a040' -attenuate 0.4 +noise Gaussian -quality 90")) {
    std::fprintf(stderr, "could not make the pictures (ImageMagick's convert)\n");
    return 2;
  }

  auto& s = settings::SaverSettings;
  s.ImageSequence = 0;
  s.ImageInterval = 3;
  s.EffectSpeed2 = 3;
  s.PictureList = {"(File) " + a, "(File) " + b};
  package::IsPackaged = false;

  platform::WindowOptions o;
  o.title = "bench";
  o.bounds = {0, 0, 1920, 1080};
  show::TShowForm form(o);
  form.Show();
  show::TRunDovrascreen runner(form);
  runner.PictureTimer.SetEnabled(false);
  bool done = false;
  std::vector<Clock::time_point> steps;
  runner.Display->OnProgress = [&](transitions::TCustomDovrascreen&) { steps.push_back(Clock::now()); };
  runner.Display->OnComplete = [&](transitions::TCustomDovrascreen&) {
    done = true;
    Loop().Quit();
  };
  const int delay = runner.Display->Delay();

  std::printf("Transitions on 1920 x 1080, EffectSpeed2 3 (Step %d, Delay %d ms)\n", runner.Display->Step(), delay);
  std::printf("  style  steps  mean ms  worst ms  mean/Delay  worst/Delay  total ms\n");
  for (int style : {1, 6, 22, 59, 82, 101, 113, 118, 123, 128, 131, 140, 150, 160, 172}) {
    s.UseEffects.reset();
    s.UseEffects.set(std::size_t(style));
    steps.clear();
    PlayOne(runner, done);
    if (steps.size() < 2) continue;
    double worst = 0, sum = 0;
    for (std::size_t i = 1; i < steps.size(); ++i) {
      double d = Ms(steps[i] - steps[i - 1]);
      worst = std::max(worst, d);
      sum += d;
    }
    double mean = sum / double(steps.size() - 1);
    std::printf("  %5d  %5zu  %7.1f  %8.1f  %10.2f  %11.2f  %8.0f\n", style, steps.size(), mean, worst, mean / delay,
                worst / delay, Ms(steps.back() - steps.front()));
  }

  // A key while the next picture (24 megapixels) loads.
  s.UseEffects.reset();
  s.UseEffects.set(101);
  auto t0 = Clock::now();
  runner.Display->LoadPicture(big);
  const double onMain = Ms(Clock::now() - t0);
  show::PicturePrefetch::Instance().Start(big);
  Clock::time_point posted = Clock::now(), answered{};
  Loop().PostToMainThread([&] {
    answered = Clock::now();
    Loop().Quit();
  });
  Loop().Run();
  const double keyWait = Ms(answered - posted);
  // The interval passes (the worker finishes meanwhile), then the tick loads.
  platform::TimerId interval = Loop().SetTimer(3000, [] { Loop().Quit(); });
  Loop().Run();
  Loop().KillTimer(interval);
  t0 = Clock::now();
  runner.Display->LoadPicture(big);  // takes the decoded picture
  const double afterPrefetch = Ms(Clock::now() - t0);
  std::printf("\n24-megapixel picture\n");
  std::printf("  load on the main thread (what a key would wait without the worker): %7.1f ms\n", onMain);
  std::printf("  a key sent while the worker decodes it waits                      : %7.1f ms (%.3f of the load)\n",
              keyWait, keyWait / onMain);
  std::printf("  the load on the main thread once the worker has decoded it        : %7.1f ms\n", afterPrefetch);

  // Memory over a long show: fastest pace.
  s.EffectSpeed2 = 1;
  runner.ApplySettings();
  s.UseEffects = settings::ParseEffectSet(settings::kDefaultUseEffects);
  long after50 = 0;
  for (int i = 1; i <= 1000; ++i) {
    PlayOne(runner, done);
    if (i == 50) after50 = ResidentKb();
  }
  long after1000 = ResidentKb();
  std::printf("\nResident memory (EffectSpeed2 1, 1920 x 1080)\n");
  std::printf("  after 50 transitions   : %7.1f MB\n", after50 / 1024.0);
  std::printf("  after 1,000 transitions: %7.1f MB (%.3f of the figure after 50)\n", after1000 / 1024.0,
              double(after1000) / double(after50));
  return 0;
}
