// Feeds arbitrary bytes to the picture cache as its index file, then looks
// up and stores through it as the picture harvester does: no crash, every
// entry read names a plain file of the cache folder, and a picture stored
// afterwards is found again under its address.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/FolderUrlCache.h"
#include "util/Files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A folder of this run's own, removed at the end.
  static char made[] = "/tmp/fuzz_cacheindex.XXXXXX";
  static const std::string base = [] {
    if (!mkdtemp(made)) std::abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(made, ec);
    });
    return std::string(made);
  }();
  const std::string folder = base + "/cache/";
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  std::filesystem::create_directories(folder, ec);
  std::string index(reinterpret_cast<const char*>(data), size);
  if (!util::WriteFileBytes(folder + "index", index)) return 0;
  // A few files the index may name.
  for (const char* name : {"1.jpg", "2.png", "a", "index~"}) util::WriteFileBytes(folder + name, "x");

  platform::FolderUrlCache cache(folder, 1 << 16);
  for (const platform::FolderUrlCache::Entry& e : cache.Entries()) {
    if (!util::IsPlainFileName(e.file) || e.file == "index" || e.url.empty()) __builtin_trap();
    std::string found = cache.FindCachedFile(e.url);
    if (!found.empty() && found.rfind(cache.Folder(), 0) != 0) __builtin_trap();  // never outside the folder
  }
  const std::string url = "http://example.test/picture.jpg";
  cache.Store(url, "image/jpeg", std::string(100, 'p'));
  std::string stored = cache.FindCachedFile(url);
  if (stored.empty() || stored.rfind(cache.Folder(), 0) != 0) __builtin_trap();
  std::string bytes;
  if (!util::ReadFileBytes(stored, bytes) || bytes != std::string(100, 'p')) __builtin_trap();
  return 0;
}
