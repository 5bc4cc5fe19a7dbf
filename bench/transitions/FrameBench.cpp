#include "FrameBench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// One full-frame memory copy, best of many.
double CopyCost(gfx::Bitmap& dst, const gfx::Bitmap& src) {
  double best = 1e9;
  for (int i = 0; i < 60; ++i) {
    auto t0 = Clock::now();
    std::memcpy(dst.Data(), src.Data(), src.SizeBytes());
    auto t1 = Clock::now();
    best = std::min(best, Seconds(t0, t1));
  }
  return best;
}

}  // namespace

gfx::Bitmap SamplePicture(int salt) {
  gfx::Bitmap b(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    std::uint8_t* p = b.Row(y);
    for (int x = 0; x < kWidth; ++x, p += 3) {
      p[0] = std::uint8_t(x / 8 + salt * 40);
      p[1] = std::uint8_t(y / 5 + ((x / 64 + y / 64) % 2) * 90);
      p[2] = std::uint8_t((x + y) / 12 + salt * 90);
    }
  }
  b.SetSeed(0x5EEDu + std::uint32_t(salt));
  return b;
}

bool ParseBenchOptions(int argc, char** argv, BenchOptions& options) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--rounds" && i + 1 < argc) {
      options.rounds = std::max(1, std::atoi(argv[++i]));
    } else if ((a == "--progress" || a == "--styles") && i + 1 < argc) {
      std::vector<int>& list = a == "--progress" ? options.progress : options.only;
      list.clear();
      std::stringstream ss(argv[++i]);
      std::string item;
      while (std::getline(ss, item, ',')) list.push_back(std::atoi(item.c_str()));
    } else {
      std::fprintf(stderr, "usage: %s [--rounds N] [--progress a,b,c] [--styles a,b,c]\n", argv[0]);
      return false;
    }
  }
  return !options.progress.empty();
}

int RunFrameBench(const std::vector<StyleCase>& cases, const BenchOptions& options) {
  FrameContext ctx{gfx::Bitmap(kWidth, kHeight), SamplePicture(1), SamplePicture(2)};
  gfx::Bitmap scratch(kWidth, kHeight);
  const double copy = CopyCost(scratch, ctx.old);
  std::printf("frame %dx%d, one full-frame copy (%.1f MB) = %.3f ms; progress", kWidth, kHeight,
              double(ctx.old.SizeBytes()) / 1e6, copy * 1e3);
  for (int p : options.progress) std::printf(" %d", p);
  std::printf("; best of %d rounds\n\n", options.rounds);
  std::printf("%5s  %-58s %8s %6s  %s\n", "style", "name", "copies", "goal", "");
  int over = 0, measured = 0;
  for (const StyleCase& c : cases) {
    if (!options.only.empty() &&
        std::find(options.only.begin(), options.only.end(), c.style) == options.only.end())
      continue;
    ++measured;
    // Each round times the frames and, right before them, a few copies, so
    // that both figures of a style come from the same stretch of time.
    double best = 1e9, bestCopy = 1e9;
    for (int r = 0; r < options.rounds; ++r) {
      for (int k = 0; k < 4; ++k) {
        auto c0 = Clock::now();
        std::memcpy(scratch.Data(), ctx.old.Data(), ctx.old.SizeBytes());
        bestCopy = std::min(bestCopy, Seconds(c0, Clock::now()));
      }
      auto t0 = Clock::now();
      for (int p : options.progress) c.frame(ctx, c.style, p);
      auto t1 = Clock::now();
      best = std::min(best, Seconds(t0, t1) / double(options.progress.size()));
    }
    const double ratio = best / std::max(bestCopy, copy);
    const bool miss = ratio > c.goal;
    over += miss;
    std::printf("%5d  %-58.58s %8.2f %6.0f  %s\n", c.style, c.name.c_str(), ratio, c.goal,
                miss ? "OVER" : "ok");
  }
  std::printf("\n%d of %d styles over their goal\n", over, measured);
  return over;
}

}  // namespace bench
