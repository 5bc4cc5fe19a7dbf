// The show's step pacing, shared by the benchmarks that compare it with and
// without something else going on (music, the news windows): the mean
// interval between the display control's steps over a fixed run of
// transitions, in wall time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "package/Package.h"
#include "platform/EventLoop.h"
#include "platform/Service.h"
#include "platform/Window.h"
#include "settings/SaverSettings.h"
#include "show/RunDovrascreen.h"
#include "show/ShowForm.h"

namespace bench {

inline double MeanStepMs(show::TRunDovrascreen& runner) {
  using Clock = std::chrono::steady_clock;
  auto& loop = platform::Service<platform::EventLoop>::Get();
  std::vector<Clock::time_point> steps;
  double sum = 0;
  int count = 0;
  runner.Display->OnProgress = [&](transitions::TCustomDovrascreen&) { steps.push_back(Clock::now()); };
  runner.Display->OnComplete = [&](transitions::TCustomDovrascreen&) { loop.Quit(); };
  for (int style : {1, 22, 59, 101, 131, 160, 1, 22, 59, 101, 131, 160}) {
    auto& s = settings::SaverSettings;
    s.UseEffects.reset();
    s.UseEffects.set(std::size_t(style));
    steps.clear();
    runner.ShowNext();
    runner.StartNext();
    runner.PictureTimer.SetEnabled(false);
    if (runner.Display->Busy()) loop.Run();
    for (std::size_t i = 1; i < steps.size(); ++i, ++count)
      sum += std::chrono::duration<double, std::milli>(steps[i] - steps[i - 1]).count();
  }
  runner.Display->OnProgress = nullptr;
  runner.Display->OnComplete = nullptr;
  return count ? sum / count : 0;
}

// A show of two 1280 x 720 pictures (made in `dir` with ImageMagick) at
// EffectSpeed2 3, in a window of that size, its picture timer off: the
// transitions run only when MeanStepMs asks for them.
class PaceShow {
 public:
  explicit PaceShow(const std::filesystem::path& dir) : form(Window(dir)) {
    form.Show();
    runner = std::make_unique<show::TRunDovrascreen>(form);
    runner->PictureTimer.SetEnabled(false);
  }

  show::TShowForm form;
  std::unique_ptr<show::TRunDovrascreen> runner;

 private:
  static platform::WindowOptions Window(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    const std::string a = (dir / "a.png").string(), b = (dir / "b.png").string();
    std::system(("convert -size 1280x720 gradient:'#203060'-'#c08040' '" + a + "'").c_str());
    std::system(("convert -size 1280x720 plasma:fractal -seed 7 '" + b + "'").c_str());
    auto& s = settings::SaverSettings;
    s.ImageSequence = 0;
    s.EffectSpeed2 = 3;
    s.PictureList = {"(File) " + a, "(File) " + b};
    package::IsPackaged = false;
    platform::WindowOptions o;
    o.title = "bench";
    o.bounds = {0, 0, 1280, 720};
    return o;
  }
};

}  // namespace bench
