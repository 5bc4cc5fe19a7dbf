// What reading a news feed costs the engine.
//
// 1. Parsing a feed of 10,000 items (RSS 2.0; titles with entities,
//    descriptions with markup, RFC 822 dates) against reading its bytes once,
//    both in processor time, medians of this run.
// 2. Resident memory over 1,000 loads of a 200-item feed, each parsed and
//    each item's title turned into its list line as the feed list does:
//    after the first 50 loads and after all 1,000. The goal is flat (the
//    growth stays within a few pages of the allocator).
// 3. With an X display: the show's step pacing with the news on screen (the
//    list's and an article's overlays at their design sizes, blended over
//    every frame) against without (ratio of the mean step intervals; goal
//    within 10 %):
//      xvfb-run -s "-screen 0 1280x720x24" build/linux/bench/feeds/bench_feeds
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Memory.h"
#include "platform/Service.h"
#include "platform/XmlReader.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/LinuxXml.h"
#include "rss/FeedDates.h"
#include "rss/FeedParser.h"
#include "rss/FeedOverlay.h"
#include "rss/HtmlToText.h"
#include "settings/SaverSettings.h"
#include "show/ShowForm.h"
#include "show/RunDovrascreen.h"
#include "util/Files.h"

#include "BenchClock.h"
#include "ShowPace.h"

namespace {

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

std::string Feed(int items) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel>"
      "<title>Benchmark &amp; news</title><description>Ten thousand items</description>\n";
  for (int i = 0; i < items; ++i) {
    const std::string n = std::to_string(i);
    xml += "<item><title>Item " + n + ": caf&#233; &amp; the &lt;weekly&gt; report</title>"
           "<link>https://news.example.com/items/" + n + "</link>"
           "<description>&lt;p&gt;Paragraph &lt;b&gt;" + n +
           "&lt;/b&gt; with a &lt;a href=&quot;https://example.com&quot;&gt;link&lt;/a&gt; and more text "
           "to make a description of an ordinary length.&lt;/p&gt;</description>"
           "<pubDate>Tue, 10 Jun 2003 04:" + std::to_string(10 + i % 50) + ":00 GMT</pubDate></item>\n";
  }
  return xml + "</channel></rss>\n";
}

}  // namespace

int main() {
  platform::Service<platform::XmlReaders>::Install(platform::linuxos::MakeXmlReaders());
  const double now = rss::NowUtc();

  const std::string big = Feed(10000);
  const std::string path = (std::filesystem::temp_directory_path() / "imagesaver-bench-feed.xml").string();
  util::WriteFileBytes(path, big);
  std::vector<double> read, parse;
  std::size_t checksum = 0;
  for (int round = 0; round < 11; ++round) {
    std::string bytes;
    read.push_back(bench::ProcessorMs([&] {
      util::ReadFileBytes(path, bytes);
      checksum += bytes.size();
    }));
    parse.push_back(bench::ProcessorMs([&] { checksum += rss::ParseFeed(bytes, now).Items.size(); }));
  }
  std::filesystem::remove(path);
  const double r = bench::Median(read), p = bench::Median(parse);
  std::printf("feed parsing: 10,000 items, %zu bytes, %zu rounds (medians of processor time)\n", big.size(),
              read.size());
  std::printf("  reading its bytes once      %8.3f ms  (reference)\n", r);
  std::printf("  parsing the feed            %8.3f ms  ratio %.1f\n", p, p / r);

  const std::string small = Feed(200);
  auto load = [&] {
    rss::ParsedFeed feed = rss::ParseFeed(small, now);
    for (const rss::FeedItem& item : feed.Items) checksum += rss::HtmlToText(item.Title).size();
  };
  long after50 = 0;
  for (int i = 1; i <= 1000; ++i) {
    load();
    if (i == 50) {
      platform::ReleaseFreeMemory();
      after50 = ResidentKb();
    }
  }
  platform::ReleaseFreeMemory();
  const long after1000 = ResidentKb();
  std::printf("memory over feed loads (200 items each), resident:\n");
  std::printf("  after 50 loads              %8ld KB\n", after50);
  std::printf("  after 1,000 loads           %8ld KB  growth %+ld KB (goal: flat)\n", after1000,
              after1000 - after50);
  std::printf("(checksum %zu)\n", checksum);

  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "the pacing needs an X display: xvfb-run -s \"-screen 0 1280x720x24\" bench_feeds\n");
    return 0;
  }
  platform::linuxos::Install();
  const auto dir = std::filesystem::temp_directory_path() / "imagesaver-bench-feeds";
  bench::PaceShow pace(dir);
  show::TShowForm& form = pace.form;
  show::TRunDovrascreen& runner = *pace.runner;

  const double quiet = bench::MeanStepMs(runner);
  // The list at its place and design size, an ordinary article right of it.
  auto overlay = [](gfx::Rect bounds, gfx::Color color) {
    rss::FeedOverlay v;
    v.bounds = bounds;
    v.image = gfx::Bitmap(bounds.Width(), bounds.Height(), color);
    v.alpha = 200;
    v.visible = true;
    return v;
  };
  const rss::FeedOverlay list = overlay({12, 12, 12 + 429, 12 + 289}, 0x00202020);
  const rss::FeedOverlay article = overlay({460, 140, 460 + 533, 140 + 284}, 0x001B1B1B);
  form.SetOverlays({&list, &article});
  const double news = bench::MeanStepMs(runner);
  form.SetOverlays({});
  std::printf("\nStep pacing on 1280 x 720, EffectSpeed2 3 (Delay %d ms), 12 transitions each\n",
              runner.Display->Delay());
  std::printf("  mean step without news         : %6.2f ms\n", quiet);
  std::printf("  with the list and an article   : %6.2f ms\n", news);
  std::printf("  ratio                          : %6.3f (goal <= 1.10)\n", news / quiet);
  std::filesystem::remove_all(dir);
  return 0;
}
