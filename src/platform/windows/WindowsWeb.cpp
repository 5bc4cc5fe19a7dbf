// The browser cache on Windows.
//
// The cache is the system's internet cache (WinINet's URL cache), the one
// the WebBrowser control loads into: FindCachedFile walks its entries from
// the first and takes the local file of the first entry whose source
// address is the one asked for, letter case counting. The control fills the
// cache by itself, so Store keeps nothing.
#include "platform/windows/Win32.h"

#include <wininet.h>

#include <memory>
#include <vector>

#include "platform/BrowserCache.h"
#include "platform/windows/WindowsText.h"

namespace platform::windows {

namespace {

class UrlCache : public BrowserCache {
 public:
  std::string FindCachedFile(const std::string& url) override {
    const std::wstring wanted = Widen(url);
    std::vector<BYTE> buffer(4096);
    auto entry = [&] { return reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(buffer.data()); };
    DWORD size = DWORD(buffer.size());
    HANDLE find = FindFirstUrlCacheEntryW(nullptr, entry(), &size);
    if (!find && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
      buffer.resize(size);
      find = FindFirstUrlCacheEntryW(nullptr, entry(), &size);
    }
    if (!find) return "";
    std::string result;
    for (;;) {
      if (entry()->lpszSourceUrlName && wanted == entry()->lpszSourceUrlName) {
        if (entry()->lpszLocalFileName) result = Narrow(entry()->lpszLocalFileName);
        break;
      }
      size = DWORD(buffer.size());
      if (!FindNextUrlCacheEntryW(find, entry(), &size)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
        buffer.resize(size);
        if (!FindNextUrlCacheEntryW(find, entry(), &size)) break;
      }
    }
    FindCloseUrlCache(find);
    return result;
  }

  void Store(const std::string&, const std::string&, const std::string&) override {}
};

}  // namespace

std::unique_ptr<BrowserCache> MakeBrowserCache() { return std::make_unique<UrlCache>(); }

}  // namespace platform::windows
