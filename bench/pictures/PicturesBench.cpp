// Loads a 24-megapixel camera-sized JPEG and fits it to a 1920 x 1080 show
// area in size mode 0, exactly as the display control does, and compares the
// time with vipsthumbnail making the same 1620 x 1080 picture from the same
// file. Both run as separate processes, alternately, several times; the
// report gives the median of each, their ratio (aim: at most 1.0) and the
// peak resident memory of each process (aim for ours: below 100 MB).
//
//   bench_pictures [--runs N] [--keep DIR]
//   bench_pictures --load-once FILE     (the measured child)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/PictureDecoder.h"
#include "platform/Service.h"
#include "platform/linux/LinuxPlatform.h"
#include "transitions/PictureComposer.h"

namespace {

class Control : public transitions::TPictureComposer {
 public:
  gfx::Bitmap picture;

 protected:
  gfx::Bitmap& ComposerPicture() override { return picture; }
  gfx::Color ComposerColor() const override { return 0; }
  int ShowWidth() const override { return 1920; }
  int ShowHeight() const override { return 1080; }
};

int LoadOnce(const char* file) {
  platform::linuxos::Install();
  Control c;
  c.SizeMode = 0;
  c.LoadPicture(file);
  if (c.picture.Width() != 1620 || c.picture.Height() != 1080) {
    std::fprintf(stderr, "unexpected result %d x %d\n", c.picture.Width(), c.picture.Height());
    return 1;
  }
  return 0;
}

struct Run {
  double seconds = 0;
  long maxRssKb = 0;
};

// Runs argv as a child process; wall time and its peak resident set size.
Run Measure(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_pictures: '%s' failed\n", args[0].c_str());
    std::exit(1);
  }
  Run r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.maxRssKb = usage.ru_maxrss;
  return r;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--load-once") return LoadOnce(argv[2]);
  int runs = 7;
  std::string keep;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::string(argv[i]) == "--keep") keep = argv[i + 1];
  }
  if (std::system("vipsthumbnail --help >/dev/null 2>&1") != 0) {
    std::fprintf(stderr, "bench_pictures: vipsthumbnail (libvips-tools) is needed as the reference\n");
    return 1;
  }
  namespace fs = std::filesystem;
  const fs::path dir = keep.empty() ? fs::temp_directory_path() / ("bench-pictures-" + std::to_string(getpid()))
                                    : fs::path(keep);
  fs::create_directories(dir);
  const std::string jpeg = (dir / "camera-24mp.jpg").string();
  if (!fs::exists(jpeg)) {
    // Photo-like: smooth gradients, hard edges and fine grain, 6000 x 4000.
    const std::string make = "convert -size 6000x4000 gradient:'#103050'-'#e0a040' "
                             "-fill '#f0f0e0' -draw 'circle 3000,2000 3000,800' "
                             "-fill '#202020' -draw 'rectangle 400,300 2200,900' "
                             "-attenuate 0.4 +noise Gaussian -quality 90 -sampling-factor 2x2 '" + jpeg + "'";
    std::printf("making %s ...\n", jpeg.c_str());
    if (std::system(make.c_str()) != 0) {
      std::fprintf(stderr, "bench_pictures: convert (ImageMagick) could not make the test picture\n");
      return 1;
    }
  }
  const std::string self = fs::canonical("/proc/self/exe").string();
  const std::string thumb = (dir / "thumb.v").string();

  std::vector<double> ours, vips;
  long oursRss = 0, vipsRss = 0;
  for (int i = 0; i < runs; ++i) {
    const Run a = Measure({self, "--load-once", jpeg});
    const Run b = Measure({"vipsthumbnail", jpeg, "--size", "1920x1080", "-o", thumb});
    ours.push_back(a.seconds);
    vips.push_back(b.seconds);
    oursRss = std::max(oursRss, a.maxRssKb);
    vipsRss = std::max(vipsRss, b.maxRssKb);
  }
  const double o = Median(ours), v = Median(vips);
  std::printf("24-megapixel JPEG to 1620 x 1080 (size mode 0 on 1920 x 1080), median of %d runs\n", runs);
  std::printf("  engine load and fit : %7.1f ms, peak memory %6.1f MB\n", o * 1000, oursRss / 1024.0);
  std::printf("  vipsthumbnail       : %7.1f ms, peak memory %6.1f MB\n", v * 1000, vipsRss / 1024.0);
  std::printf("  time ratio engine / vipsthumbnail: %.2f (aim <= 1.0)\n", o / v);
  std::printf("  peak memory of the load: %.1f MB (aim < 100 MB)\n", oursRss / 1024.0);
  if (keep.empty()) fs::remove_all(dir);
  return 0;
}
