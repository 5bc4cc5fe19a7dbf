// How long loading a large data file takes, compared with reading its
// bytes once, both measured in this run on the same file.
//
// The file describes 20,000 packaged pictures: [Pictures], [notzip] and
// [zippos] (two keys each), plus a [Set] section: 100,000 lines. Loading
// means reading the file and indexing every section and key. A second
// figure looks up every item's three keys afterwards, as extraction does.
// The goal is a load ratio of at most 20.
//
// A third figure shuffles the list of the 20,000 pictures (a shuffled
// show's start), against copying that list; a fourth puts the 20,000 at
// random places of a list in the folder listing's batches of 256 (a folder
// saver shuffled once), against the same copy.
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "package/FolderItems.h"
#include "package/MediaLists.h"
#include "util/Files.h"
#include "util/IniDocument.h"

#include "BenchClock.h"

int main() {
  const int items = 20000;
  std::string text = "[Set]\r\nScrName=Benchmark\r\nImageInterval=5\r\nImageSequence=2\r\n\r\n[Pictures]\r\n";
  for (int i = 0; i < items; ++i) text += "holiday picture " + std::to_string(i) + ".jpg=1\r\n";
  text += "\r\n[notzip]\r\n";
  for (int i = 0; i < items; ++i) text += "holiday picture " + std::to_string(i) + ".jpg=1\r\n";
  text += "\r\n[zippos]\r\n";
  long long offset = 1200000;
  for (int i = 0; i < items; ++i) {
    std::string key = "holiday picture " + std::to_string(i) + ".jpg";
    text += key + "_1=" + std::to_string(offset) + "\r\n";
    offset += 150000 + i;
    text += key + "_2=" + std::to_string(offset) + "\r\n";
  }
  const std::string path = (std::filesystem::temp_directory_path() / "imagesaver-bench-datafile.002").string();
  util::WriteFileBytes(path, text);

  std::vector<double> read, load, lookup, copy, shuffle, scatter;
  package::MediaList pictures;
  for (int i = 0; i < items; ++i) pictures.push_back("(File) /home/me/Pictures/holiday picture " + std::to_string(i) + ".jpg");
  long long checksum = 0;
  for (int round = 0; round < 31; ++round) {
    read.push_back(bench::ProcessorMs([&] {
      std::string bytes;
      util::ReadFileBytes(path, bytes);
      checksum += bytes.size();
    }));
    util::IniDocument doc;
    load.push_back(bench::ProcessorMs([&] { doc.LoadFromFile(path); }));
    lookup.push_back(bench::ProcessorMs([&] {
      for (int i = 0; i < items; ++i) {
        std::string key = "holiday picture " + std::to_string(i) + ".jpg";
        checksum += doc.ReadInteger("zippos", key + "_1", 0) + doc.ReadInteger("zippos", key + "_2", 0) +
                    doc.ReadBool("notzip", key, false);
      }
    }));
    package::MediaList list;
    copy.push_back(bench::ProcessorMs([&] { list = pictures; }));
    shuffle.push_back(bench::ProcessorMs([&] { package::ShuffleList(list); }));
    checksum += list.front().size();
    package::MediaList listed{"(File) /home/me/Pictures/"};
    scatter.push_back(bench::ProcessorMs([&] {
      for (std::size_t at = 0; at < pictures.size(); at += 256) {
        const auto end = pictures.begin() + std::ptrdiff_t(std::min(pictures.size(), at + 256));
        package::InsertAtRandomPlaces(listed, std::vector<std::string>(pictures.begin() + std::ptrdiff_t(at), end));
      }
    }));
    checksum += listed.size();
  }
  std::filesystem::remove(path);

  double r = bench::Median(read), l = bench::Median(load), k = bench::Median(lookup);
  std::printf("data file: %d items, %zu bytes, %d rounds (medians of processor time)\n", items, text.size(), int(read.size()));
  std::printf("  reading its bytes once      %8.3f ms  (reference)\n", r);
  std::printf("  loading the data file       %8.3f ms  ratio %.1f (goal <= 20)\n", l, l / r);
  std::printf("  60,000 key lookups after    %8.3f ms  ratio %.1f\n", k, k / r);
  const double c = bench::Median(copy), h = bench::Median(shuffle);
  std::printf("picture list: %d pictures\n", items);
  std::printf("  copying the list            %8.3f ms  (reference)\n", c);
  std::printf("  shuffling it                %8.3f ms  ratio %.1f\n", h, h / c);
  const double g = bench::Median(scatter);
  std::printf("  joining at random places    %8.3f ms  ratio %.1f (batches of 256, as a folder listing)\n", g, g / c);
  std::printf("(checksum %lld)\n", checksum);
  return 0;
}
