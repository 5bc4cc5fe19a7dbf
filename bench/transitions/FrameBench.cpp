/*
 * Turns command-line options into a benchmark run and prints the measured cost of a list of frame
 * callbacks as multiples of a plain frame copy. The options are parsed first, and the run relies
 * on the non-empty progress list that parsing insists on. For each frame size the run builds its
 * own bitmaps, then alternates between timing copies and timing frames, keeping the lowest ratios
 * per case. Those ratios are gathered for all sizes before the table is printed, because one table
 * row spans every size.
 */
#include "FrameBench.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "MemoryCopy.h"

namespace bench {
namespace {

double Now(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}
// This clock adds up the time of all threads in the process, so with helper threads it can advance
// faster than Wall().
double Cpu() { return Now(CLOCK_PROCESS_CPUTIME_ID); }
double Wall() { return Now(CLOCK_MONOTONIC); }

// One full-frame memory copy, the best of `times` (processor time and wall
// time).
void CopyCost(gfx::Bitmap& dst, const gfx::Bitmap& src, double& cpu, double& wall, int times) {
  // Any real measurement is below 1e9 seconds, so the first pass always replaces it.
  cpu = wall = 1e9;
  for (int i = 0; i < times; ++i) {
    // The wall readings sit inside the processor readings, here and in RunFrameBench, so the wall
    // figure leaves out the calls that read the processor clock.
    const double c0 = Cpu(), w0 = Wall();
    std::memcpy(dst.Data(), src.Data(), src.SizeBytes());
    const double w1 = Wall(), c1 = Cpu();
    // The two minima are kept separately and may come from different passes.
    cpu = std::min(cpu, c1 - c0);
    wall = std::min(wall, w1 - w0);
  }
}

// One frame-sized copy that goes to memory (MemoryCopy), the best of
// `times` in processor time.
double MemoryCopyCost(MemoryCopy& copy, int times) {
  double best = 1e9;
  for (int i = 0; i < times; ++i) {
    const double c0 = Cpu();
    copy.Copy();
    best = std::min(best, Cpu() - c0);
  }
  return best;
}

// Holds seconds when it describes a copy and ratios when it describes a style's result.
struct Figures {
  double cpu = 0, wall = 0;
  double memory = 0;  // processor time against a copy that goes to memory
};

}  // namespace

gfx::Bitmap SamplePicture(int width, int height, int salt) {
  gfx::Bitmap b(width, height);
  // The same picture at every size, scaled: sizes differ only in pixels.
  const int sx = std::max(1, width / 1920), sy = std::max(1, height / 1080);
  // At 3840 x 2160 both steps are 2, so pixel (200, 100) gets the colour that (100, 50) has at
  // 1920 x 1080. Below 1920 x 1080 the steps stay at 1 and the picture is cropped rather than
  // shrunk.
  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = b.Row(y);
    const int v = y / sy;
    for (int x = 0; x < width; ++x, p += 3) {
      const int u = x / sx;
      // The casts wrap at 256, which adds hard edges: with salt 2, u = 1919 gives 239 + 80 = 319,
      // stored as 63.
      p[0] = std::uint8_t(u / 8 + salt * 40);
      p[1] = std::uint8_t(v / 5 + ((u / 64 + v / 64) % 2) * 90);
      p[2] = std::uint8_t((u + v) / 12 + salt * 90);
    }
  }
  b.SetSeed(0x5EEDu + std::uint32_t(salt));
  return b;
}

// An option given last without its value matches no branch and ends in the usage message.
bool ParseBenchOptions(int argc, char** argv, BenchOptions& options) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--rounds" && i + 1 < argc) {
      options.rounds = std::max(1, std::atoi(argv[++i]));
    } else if ((a == "--progress" || a == "--styles") && i + 1 < argc) {
      std::vector<int>& list = a == "--progress" ? options.progress : options.only;
      // The given list replaces the defaults instead of adding to them.
      list.clear();
      std::stringstream ss(argv[++i]);
      std::string item;
      while (std::getline(ss, item, ',')) list.push_back(std::atoi(item.c_str()));
    } else if (a == "--size" && i + 1 < argc) {
      FrameSize s{};
      if (std::sscanf(argv[++i], "%dx%d", &s.width, &s.height) != 2 || s.width < 16 ||
          s.height < 16)
        return false;
      options.sizes = {s};
    } else {
      std::fprintf(stderr,
                   "usage: %s [--rounds N] [--progress a,b,c] [--styles a,b,c] [--size WxH]\n",
                   argv[0]);
      return false;
    }
  }
  // RunFrameBench divides by the number of progress values, so an empty list is refused here. An
  // empty style list is fine and means all styles.
  return !options.progress.empty();
}

int RunFrameBench(const std::vector<StyleCase>& cases, const BenchOptions& options) {
  // These pointers refer into `cases`, which must stay unchanged during the run.
  std::vector<const StyleCase*> chosen;
  for (const StyleCase& c : cases)
    if (options.only.empty() ||
        std::find(options.only.begin(), options.only.end(), c.style) != options.only.end())
      chosen.push_back(&c);
  const std::size_t nSizes = options.sizes.size();
  std::vector<std::vector<Figures>> figures(chosen.size(), std::vector<Figures>(nSizes));

  std::printf("Frame cost per style in full-frame copies of the same size (processor time of\n"
              "all threads / wall time, against a copy the cache may hold; mem: processor time\n"
              "against a copy that goes to memory), progress");
  for (int p : options.progress) std::printf(" %d", p);
  std::printf(", best round of %d (each round against its own copies)\n", options.rounds);
  for (std::size_t s = 0; s < nSizes; ++s) {
    const FrameSize size = options.sizes[s];
    FrameContext ctx{gfx::Bitmap(size.width, size.height), SamplePicture(size.width, size.height, 1),
                     SamplePicture(size.width, size.height, 2)};
    // Copies are timed into a bitmap of their own, so they leave ctx.screen alone.
    gfx::Bitmap scratch(size.width, size.height);
    double copyCpu, copyWall;
    // These 40-pass figures are only printed; the ratios below use the copies timed in each round.
    CopyCost(scratch, ctx.old, copyCpu, copyWall, 40);
    MemoryCopy toMemory(ctx.old.SizeBytes());
    const double memoryCpu = MemoryCopyCost(toMemory, 40);
    std::printf("  %dx%d: one copy (%.1f MB) = %.3f ms processor, %.3f ms wall; one that goes to memory\n"
                "             (pools of %.0f MB, above the %.0f MB last-level cache) = %.3f ms processor\n",
                size.width, size.height, double(ctx.old.SizeBytes()) / 1e6, copyCpu * 1e3, copyWall * 1e3,
                double(toMemory.PoolBytes()) / 1048576.0, double(LastLevelCacheBytes()) / 1048576.0,
                memoryCpu * 1e3);
    // The rounds go round all styles in turn, so that each style's rounds
    // are spread over the whole run. Each round times a style's frames and,
    // right before them, a few copies; the style's figure is the best ratio
    // of one round, so that a frame is only ever compared with a copy from
    // the same stretch of time (the machine is shared: its speed changes
    // over seconds).
    std::vector<Figures> best(chosen.size(), Figures{1e9, 1e9, 1e9});
    // At least one round is needed, or the 1e9 starting values would end up in the table.
    for (int r = 0; r < options.rounds; ++r) {
      for (std::size_t k = 0; k < chosen.size(); ++k) {
        const StyleCase& c = *chosen[k];
        Figures copy;
        CopyCost(scratch, ctx.old, copy.cpu, copy.wall, 3);
        const double memory = MemoryCopyCost(toMemory, 3);
        const double c0 = Cpu(), w0 = Wall();
        for (int p : options.progress) c.frame(ctx, c.style, p);
        const double w1 = Wall(), c1 = Cpu();
        const double n = double(options.progress.size());
        // With three progress values, 30 ms of processor time and a 2 ms copy, the ratio is 30 / 3
        // / 2 = 5 copies per frame. Each of the three figures keeps its own minimum, possibly from
        // different rounds.
        best[k].cpu = std::min(best[k].cpu, (c1 - c0) / n / copy.cpu);
        best[k].wall = std::min(best[k].wall, (w1 - w0) / n / copy.wall);
        best[k].memory = std::min(best[k].memory, (c1 - c0) / n / memory);
      }
    }
    for (std::size_t k = 0; k < chosen.size(); ++k) figures[k][s] = best[k];
  }

  std::printf("\n%5s  %-44s", "style", "name");
  // Each size heading is 19 characters wide, matching the three figure columns printed below it.
  for (const FrameSize& size : options.sizes) std::printf(" %11d x %-4d", size.width, size.height);
  std::printf("  %4s\n%5s  %-44s", "goal", "", "");
  for (std::size_t s = 0; s < nSizes; ++s) std::printf("  %5s %5s %5s", "cpu", "wall", "mem");
  std::printf("\n");
  std::vector<std::string> over;
  std::size_t styles = 0;
  for (std::size_t k = 0; k < chosen.size(); ++k) {
    const StyleCase& c = *chosen[k];
    if (c.reference) continue;
    ++styles;
    std::printf("%5d  %-44.44s", c.style, c.name.c_str());
    bool miss = false;
    for (std::size_t s = 0; s < nSizes; ++s) {
      std::printf("  %5.2f %5.2f %5.2f", figures[k][s].cpu, figures[k][s].wall, figures[k][s].memory);
      // One size above the goal is enough for a miss, and a cost equal to the goal passes. The
      // unrounded ratio is compared, so 4.004 against a goal of 4 prints as 4.00 and still counts
      // as over.
      miss = miss || figures[k][s].cpu > c.goal;
    }
    std::printf("  %4.0f  %s\n", c.goal, miss ? "OVER" : "ok");
    if (miss) over.push_back(std::to_string(c.style));
  }
  std::printf("\n%zu of %zu styles over their goal at some size", over.size(), styles);
  for (std::size_t i = 0; i < over.size(); ++i) std::printf("%s%s", i ? ", " : ": ", over[i].c_str());
  std::printf("\n");
  bool heading = false;
  for (std::size_t k = 0; k < chosen.size(); ++k) {
    const StyleCase& c = *chosen[k];
    if (!c.reference) continue;
    if (!heading) std::printf("\nReferences (no styles, no goal), measured the same way:\n");
    heading = true;
    std::printf("%5s  %-44.44s", "", c.name.c_str());
    for (std::size_t s = 0; s < nSizes; ++s)
      std::printf("  %5.2f %5.2f %5.2f", figures[k][s].cpu, figures[k][s].wall, figures[k][s].memory);
    std::printf("\n");
  }
  return int(over.size());
}

}  // namespace bench
