// The show's step pacing, shared by the benchmarks that compare it with and
// without something else going on (music, the news windows): the mean
// interval between the display control's steps over a fixed run of
// transitions, in wall time.
#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

#include "platform/EventLoop.h"
#include "platform/Service.h"
#include "settings/SaverSettings.h"
#include "show/RunDovrascreen.h"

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

}  // namespace bench
