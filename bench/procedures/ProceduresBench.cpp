// Frame cost of the procedure styles 128..172 on 1920 x 1080 and 3840 x 2160
// pictures.
//
// 1. Every procedure, over progress 5, 15, ..., 95, as a ratio to one
//    full-frame memory copy of the same size measured in the same run
//    (processor time of all threads; the wall-time ratio beside it), the
//    best ratio of one round with the copy timed right before. Goals:
//    push styles at most 3 copies, pixel styles (pixelate, dissolve, random
//    bars, channel mix) at most 6, every other (region) style at most 4.
//    Beside it ("frame"), the whole frame as the display control builds it,
//    in copies: the old picture copied first and the procedure, or, for the
//    styles that take the old picture as they go, the procedure alone.
// 2. A cross-fade, a left wipe, a dissolve and a pixelize, frame for frame,
//    against ffmpeg's xfade filter (fade, wipeleft, dissolve, pixelize) on
//    the same size: ours through the display control (each frame includes
//    the control's copy of the old screen, so that both sides produce a
//    whole frame), ffmpeg as the time of a 100-frame xfade run minus the
//    same pipeline without xfade, divided by 100. ffmpeg runs its filters on
//    one thread, as the engine does, in planar 8-bit RGB (3 bytes a pixel,
//    like ours).
//
//   bench_procedures [--rounds N] [--no-ffmpeg] [--style N] [--size WxH]
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gfx/Bitmap.h"
#include "platform/linux/LinuxPlatform.h"
#include "transitions/Dovrascreen.h"
#include "transitions/EffectHelpers.h"
#include "transitions/FrameInputs.h"
#include "transitions/ProcedureStyles.h"
#include "transitions/ShowEffects.h"

namespace {

constexpr int W = 1920, H = 1080;

// Times are processor time of this thread (and, for ffmpeg, of the child
// process and all its threads), so that other load on a shared machine
// stretches neither side.
struct Clock {
  using time_point = double;
  static double now() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec * 1e-9;
  }
};

double Seconds(double a, double b) { return b - a; }

// Photo-like content: gradients and hard edges, different in the two; the
// same picture at every size, scaled.
gfx::Bitmap Sample(int salt, int w = W, int h = H) {
  gfx::Bitmap b(w, h);
  const int sx = std::max(1, w / W), sy = std::max(1, h / H);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* p = b.Row(y);
    const int v = y / sy;
    for (int x = 0; x < w; ++x, p += 3) {
      const int u = x / sx;
      p[0] = std::uint8_t(u / 8 + salt * 40);
      p[1] = std::uint8_t(v / 5 + ((u / 64 + v / 64) % 2) * 90);
      p[2] = std::uint8_t((u + v) / 12 + salt * 90);
    }
  }
  b.SetSeed(0x1234u + salt);
  return b;
}

// Processor time of every thread of this process (work handed to helper
// threads counts in full) and wall time.
double ProcessCpu() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + ts.tv_nsec * 1e-9;
}
double Wall() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// One full-frame memory copy: the best of `times` (processor and wall time).
void CopyCost(gfx::Bitmap& dst, const gfx::Bitmap& src, double& cpu, double& wall, int times) {
  cpu = wall = 1e9;
  for (int i = 0; i < times; ++i) {
    const double c0 = ProcessCpu(), w0 = Wall();
    std::memcpy(dst.Data(), src.Data(), src.SizeBytes());
    const double w1 = Wall(), c1 = ProcessCpu();
    cpu = std::min(cpu, c1 - c0);
    wall = std::min(wall, w1 - w0);
  }
}

int Goal(int style) {
  if (style >= 129 && style <= 136) return 3;
  if (style >= 168) return 6;
  return 4;
}

void ProcedureTable(int rounds, int only, const std::vector<std::pair<int, int>>& sizes) {
  struct Figures {
    double ms = 0, cpu = 0, wall = 0, frame = 0;
  };
  std::vector<std::vector<Figures>> figures(173, std::vector<Figures>(sizes.size()));
  std::printf("Procedure styles: processor time (all threads) per frame in full-frame copies of\n"
              "the same size, wall-time ratio beside it; progress 5..95, best round of %d\n"
              "(each round against its own copies)\n",
              rounds);
  for (std::size_t s = 0; s < sizes.size(); ++s) {
    const int w = sizes[s].first, h = sizes[s].second;
    const gfx::Bitmap old = Sample(0, w, h), picture = Sample(1, w, h);
    gfx::Bitmap screen = old;
    double copyCpu, copyWall;
    CopyCost(screen, old, copyCpu, copyWall, 40);
    std::printf("  %dx%d: one copy (%.1f MB) = %.3f ms processor, %.3f ms wall\n", w, h,
                double(old.SizeBytes()) / 1e6, copyCpu * 1e3, copyWall * 1e3);
    // The rounds go round all styles in turn, so that each style's rounds
    // are spread over the whole run. Each round times a few copies right
    // before the style's frames, and the style's figure is its best ratio of
    // one round: frames are only compared with copies from the same stretch
    // of time (the machine is shared, and its speed changes over seconds).
    std::vector<double> bestCpu(173, 1e9), bestWall(173, 1e9), bestMs(173, 1e9),
        bestFrame(173, 1e9);
    gfx::Bitmap scratch(w, h);
    for (int r = 0; r < rounds; ++r) {
      for (int style = 128; style <= 172; ++style) {
        if (only && style != only) continue;
        const transitions::TEffect& e = transitions::EffectTable[style];
        double roundCopyCpu, roundCopyWall;
        CopyCost(scratch, old, roundCopyCpu, roundCopyWall, 3);
        double cpu = 0, wall = 0, frameCpu = 0;
        int frames = 0;
        for (int p = 5; p < 100; p += 10) {
          std::memcpy(screen.Data(), old.Data(), old.SizeBytes());
          const transitions::FrameInputs in = transitions::ComputeFrameInputs(w, h, p, 4);
          const double c0 = ProcessCpu(), w0 = Wall();
          e.Proc(screen, picture, w, h, in.X, in.Y, p);
          const double w1 = Wall(), c1 = ProcessCpu();
          cpu += c1 - c0;
          wall += w1 - w0;
          ++frames;
          // The whole frame as the display control builds it: the old
          // picture copied first, or taken by the procedure as it goes.
          const double f0 = ProcessCpu();
          if (transitions::ProcedureTakesOldBeneath(style)) {
            transitions::TOldBeneath beneath(old);
            e.Proc(screen, picture, w, h, in.X, in.Y, p);
            if (!beneath.Taken()) std::memcpy(screen.Data(), old.Data(), old.SizeBytes());
          } else {
            std::memcpy(screen.Data(), old.Data(), old.SizeBytes());
            e.Proc(screen, picture, w, h, in.X, in.Y, p);
          }
          frameCpu += ProcessCpu() - f0;
        }
        const std::size_t k = std::size_t(style);
        bestMs[k] = std::min(bestMs[k], cpu / frames * 1e3);
        bestCpu[k] = std::min(bestCpu[k], cpu / frames / roundCopyCpu);
        bestWall[k] = std::min(bestWall[k], wall / frames / roundCopyWall);
        bestFrame[k] = std::min(bestFrame[k], frameCpu / frames / roundCopyCpu);
      }
    }
    for (int style = 128; style <= 172; ++style) {
      const std::size_t k = std::size_t(style);
      if (!only || style == only) figures[k][s] = {bestMs[k], bestCpu[k], bestWall[k], bestFrame[k]};
    }
  }
  std::printf("\nstyle  name                                      ");
  for (const auto& sz : sizes) std::printf("       %5d x %-4d     ", sz.first, sz.second);
  std::printf("goal\n%-48s", "");
  for (std::size_t s = 0; s < sizes.size(); ++s) std::printf("  %6s %5s %5s %5s", "ms", "cpu", "wall", "frame");
  std::printf("\n");
  std::string over;
  int count = 0, measured = 0;
  for (int style = 128; style <= 172; ++style) {
    if (only && style != only) continue;
    ++measured;
    const transitions::TEffect& e = transitions::EffectTable[style];
    std::printf("%5d  %-40.40s ", style, e.Name);
    bool miss = false;
    for (std::size_t s = 0; s < sizes.size(); ++s) {
      const Figures& f = figures[std::size_t(style)][s];
      std::printf("  %6.3f %5.2f %5.2f %5.2f", f.ms, f.cpu, f.wall, f.frame);
      miss = miss || f.cpu > Goal(style);
    }
    std::printf("  <= %d %s\n", Goal(style), miss ? " OVER" : "");
    if (miss) over += (count++ ? ", " : ": ") + std::to_string(style);
  }
  std::printf("\n%d of %d style(s) over their goal at some size%s\n\n", count, measured,
              over.c_str());
}

// --- Against ffmpeg's xfade

class NoHost : public transitions::TDovrascreenHost {
 public:
  void InvalidateRect(const gfx::Rect&) override {}
  void UpdateNow() override {}
};

// Per-frame time of a whole run (progress 1..99) of `style` through the
// display control, paused (Manual) and stepped by hand.
double ControlFrameCost(int style, const gfx::Bitmap& a, const gfx::Bitmap& b, int rounds) {
  NoHost host;
  double best = 1e9;
  for (int r = 0; r < rounds; ++r) {
    transitions::TDovrascreen c(&host);
    c.SetAutoSize(false);
    c.SetBounds(0, 0, W, H);
    c.SetThreaded(false);
    c.SetManual(true);
    c.NewBitmapSeed = 77;
    c.SetPicture(&a);
    c.SetStyle(0);
    c.StartTransition();
    c.SetProgress(100);
    c.StopTransition();
    c.HandlePaint();
    c.SetPicture(&b);
    c.SetStyle(style);
    c.StartTransition();
    const auto t0 = Clock::now();
    for (int p = 1; p <= 99; ++p) c.SetProgress(p);
    best = std::min(best, Seconds(t0, Clock::now()) / 99);
    c.RenderSuspended = true;
    c.StopTransition();
  }
  return best;
}

// Runs the command through the shell; the processor time (user and
// system) of everything it ran.
double RunShell(const std::string& command) {
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_procedures: failed: %s\n", command.c_str());
    std::exit(1);
  }
  auto sec = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec * 1e-6; };
  return sec(usage.ru_utime) + sec(usage.ru_stime);
}

// Per-frame cost of xfade `transition` over 100 frames at 1920 x 1080.
double XfadeFrameCost(const std::string& transition, int rounds) {
  const std::string inputs =
      "ffmpeg -v error -nostdin -filter_complex_threads 1 -threads 1 "
      "-f lavfi -i testsrc2=size=1920x1080:rate=25:duration=4 "
      "-f lavfi -i color=c=0x3050a0:size=1920x1080:rate=25:duration=4 ";
  const std::string with = inputs + "-filter_complex \"[0]format=gbrp[a];[1]format=gbrp[b];"
                           "[a][b]xfade=transition=" + transition +
                           ":duration=4:offset=0[v]\" -map \"[v]\" -f null - ";
  const std::string without = inputs + "-filter_complex \"[0]format=gbrp[v];[1]format=gbrp,nullsink\" "
                              "-map \"[v]\" -f null - ";
  double bestWith = 1e9, bestWithout = 1e9;
  for (int r = 0; r < rounds; ++r) {
    bestWith = std::min(bestWith, RunShell(with));
    bestWithout = std::min(bestWithout, RunShell(without));
  }
  return std::max(0.0, bestWith - bestWithout) / 100;
}

void AgainstFfmpeg(int rounds) {
  if (std::system("ffmpeg -hide_banner -filters 2>/dev/null | grep -q ' xfade '") != 0) {
    std::printf("ffmpeg with the xfade filter not found: comparison skipped "
                "(install ffmpeg to run it)\n");
    return;
  }
  const gfx::Bitmap a = Sample(0), b = Sample(1);
  struct Pair {
    const char* what;
    int style;
    const char* xfade;
  };
  const Pair pairs[] = {{"cross-fade (118)", 118, "fade"},
                        {"left wipe (5)", 5, "wipeleft"},
                        {"dissolve (169)", 169, "dissolve"},
                        {"pixelize (168)", 168, "pixelize"}};
  std::printf("Against ffmpeg xfade at %d x %d, processor time per frame (ours: whole frame "
              "through the display control; ffmpeg: one filter thread)\n\n",
              W, H);
  std::printf("transition          ours ms  xfade ms  ours/xfade\n");
  for (const Pair& p : pairs) {
    const double ours = ControlFrameCost(p.style, a, b, rounds);
    const double theirs = XfadeFrameCost(p.xfade, std::max(3, rounds / 2));
    std::printf("%-18s %8.3f  %8.3f  %10.2f\n", p.what, ours * 1000, theirs * 1000,
                theirs > 0 ? ours / theirs : 0.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 10;
  bool ffmpeg = true;
  int only = 0;  // --style N: just that procedure style (and no ffmpeg part)
  std::vector<std::pair<int, int>> sizes = {{1920, 1080}, {3840, 2160}};
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--no-ffmpeg")) ffmpeg = false;
    else if (!std::strcmp(argv[i], "--style") && i + 1 < argc) only = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--size") && i + 1 < argc) {
      int w = 0, h = 0;
      if (std::sscanf(argv[++i], "%dx%d", &w, &h) == 2 && w >= 16 && h >= 16) sizes = {{w, h}};
    }
  }
  platform::linuxos::Install();
  ProcedureTable(rounds, only, sizes);
  if (ffmpeg && !only) AgainstFfmpeg(rounds);
  return 0;
}
