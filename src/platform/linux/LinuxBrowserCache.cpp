// The harvester's picture cache on Linux: a FolderUrlCache in
// $XDG_CACHE_HOME/imagesaver/web (~/.cache when the variable is unset or
// not absolute). The folder is made at the first picture kept, and used
// only when it is a real folder owned by the user; otherwise nothing is kept
// and nothing is found.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/FolderUrlCache.h"
#include "util/Files.h"

namespace platform::linuxos {

namespace {

std::string CacheHome() {
  const char* v = std::getenv("XDG_CACHE_HOME");
  if (v && *v == '/') return v;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.cache";
}

bool OwnedFolder(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

}  // namespace

class LazyFolderCache : public BrowserCache {
 public:
  std::string FindCachedFile(const std::string& url) override {
    FolderUrlCache* cache = Open(false);
    return cache ? cache->FindCachedFile(url) : "";
  }
  void Store(const std::string& url, const std::string& mimeType, const std::string& bytes) override {
    if (FolderUrlCache* cache = Open(true)) cache->Store(url, mimeType, bytes);
  }
  void SetFilesInUse(std::function<bool(const std::string& file)> inUse) override {
    inUse_ = std::move(inUse);
    if (cache_) cache_->SetFilesInUse(inUse_);
  }

 private:
  FolderUrlCache* Open(bool create) {
    const std::string folder = CacheHome() + "/imagesaver/web";
    if (cache_ && cache_->Folder() != util::IncludeTrailingDelimiter(folder)) cache_.reset();
    if (!util::DirectoryExists(folder)) {
      cache_.reset();
      if (!create) return nullptr;
      std::string parent = util::ExtractFilePath(folder);
      if (!util::DirectoryExists(parent)) util::ForceDirectories(parent);
      mkdir(folder.c_str(), 0700);
    }
    if (!OwnedFolder(folder)) {
      cache_.reset();
      return nullptr;
    }
    if (!cache_) {
      cache_ = std::make_unique<FolderUrlCache>(folder, kLimitBytes);
      cache_->SetFilesInUse(inUse_);
    }
    return cache_.get();
  }

  static constexpr std::uint64_t kLimitBytes = std::uint64_t(200) << 20;
  std::unique_ptr<FolderUrlCache> cache_;
  std::function<bool(const std::string& file)> inUse_;
};

std::unique_ptr<BrowserCache> MakeBrowserCache() { return std::make_unique<LazyFolderCache>(); }

}  // namespace platform::linuxos
