// The folder cache is private to the user: the folder 0700, files 0600.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/FolderUrlCache.h"
#include "platform/Paths.h"
#include "platform/Service.h"
#include "util/Files.h"

namespace {

int ModeOf(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return -1;
  return int(st.st_mode & 07777);
}

TEST(FolderUrlCachePosix, FolderAndFilesArePrivate) {
  const std::string folder = platform::Service<platform::Paths>::Get().TempDir() + "urlcache-private";
  std::filesystem::remove_all(folder);
  ::umask(022);
  {
    platform::FolderUrlCache cache(folder, 1 << 20);
    cache.Store("http://h/p.jpg", "image/jpeg", "picture");
    EXPECT_EQ(ModeOf(folder), 0700);
    EXPECT_EQ(ModeOf(cache.FindCachedFile("http://h/p.jpg")), 0600);
    EXPECT_EQ(ModeOf(folder + "/index"), 0600);
  }
  // A folder left open to others is closed again.
  ::chmod(folder.c_str(), 0777);
  platform::FolderUrlCache again(folder, 1 << 20);
  EXPECT_EQ(ModeOf(folder), 0700);
  std::filesystem::remove_all(folder);
}

}  // namespace
