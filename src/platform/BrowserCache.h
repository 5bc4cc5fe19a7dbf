// The cache that holds what the embedded browser loaded, searched by source
// address.
//
// On Windows it is the system's internet cache, which the browser fills by
// itself; Store does nothing there. On Linux the engine keeps no cache that
// can be searched by address, so the picture harvester hands every picture
// the hidden browser loads to Store, which keeps it in a private per-user
// folder (FolderUrlCache). Headless tests use a folder of their own.
#pragma once

#include <functional>
#include <string>

namespace platform {

class BrowserCache {
 public:
  virtual ~BrowserCache() = default;
  // The local file of the first entry whose source address equals `url`
  // exactly (letter case counts); "" when there is none.
  virtual std::string FindCachedFile(const std::string& url) = 0;
  // Keeps a picture the browser loaded, replacing an older copy of the same
  // address. Does nothing where the browser fills the cache itself.
  virtual void Store(const std::string& url, const std::string& mimeType, const std::string& bytes) = 0;
  // Files the running show lists (`inUse` of a cached file's path): a cache
  // that gives up old entries never gives up those. Empty: none.
  virtual void SetFilesInUse(std::function<bool(const std::string& file)> inUse) { (void)inUse; }
};

}  // namespace platform
