// What storing a web picture costs as the cache fills.
//
// A cache folder takes 4,000 pictures of 30 KB (no limit reached, then a
// second cache of 1,000 pictures' room that gives up the oldest on every
// store). Reported: the processor time of 200 stores when the cache holds
// 200 pictures, against 200 stores when it holds 3,800 (goal: about 1, the
// cost of a store does not grow with the cache), and the same for the full
// cache that gives one up at every store.
//   build/linux/bench/webpics/bench_webpics
#include <cstdio>
#include <filesystem>
#include <string>

#include "BenchClock.h"
#include "platform/FolderUrlCache.h"

namespace {

double StoreMs(platform::FolderUrlCache& cache, int from, int count, const std::string& bytes) {
  return bench::ProcessorMs([&] {
    for (int i = from; i < from + count; ++i)
      cache.Store("https://pictures.example.com/gallery/" + std::to_string(i) + ".jpg", "image/jpeg", bytes);
  });
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / "imagesaver-bench-webpics";
  fs::remove_all(root);
  const std::string bytes(30 * 1024, 'p');

  platform::FolderUrlCache growing((root / "growing").string(), std::uint64_t(1) << 40);
  StoreMs(growing, 0, 200, bytes);
  const double early = StoreMs(growing, 200, 200, bytes);
  StoreMs(growing, 400, 3400, bytes);
  const double late = StoreMs(growing, 3800, 200, bytes);
  std::printf("200 stores into a cache of 200: %.1f ms; of 3,800: %.1f ms; ratio %.2f (goal about 1)\n", early, late,
              late / early);

  platform::FolderUrlCache full((root / "full").string(), std::uint64_t(1000) * bytes.size());
  StoreMs(full, 0, 1000, bytes);
  const double firstRound = StoreMs(full, 1000, 200, bytes);
  StoreMs(full, 1200, 2600, bytes);
  const double lastRound = StoreMs(full, 3800, 200, bytes);
  std::printf("200 stores into a full cache of 1,000, each giving one up: %.1f ms, later %.1f ms; ratio %.2f\n",
              firstRound, lastRound, lastRound / firstRound);
  fs::remove_all(root);
  return 0;
}
