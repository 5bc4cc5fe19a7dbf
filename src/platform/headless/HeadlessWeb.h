// The headless backend's embedded browser: recorded views that tests drive.
// Every view created is kept in RecordedWeb() (also after its owner freed
// it), with the options it was given, each call it received, and the
// events to fire as the page would. A test can refuse to create views (as a
// system without an HTML engine does).
//
// The browser cache of this backend is a FolderUrlCache in the sandbox
// ("webcache"), which tests fill with Store.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/BrowserCache.h"
#include "platform/WebBrowser.h"

namespace platform::headless {

struct RecordedWebView {
  WebViewOptions options;
  WebViewEvents events;
  std::vector<std::string> calls;  // "Navigate url", "LoadLocalPage path", "ScrollTo x y", "SetOptions"
  std::vector<std::string> imageUrls;  // what ImageUrls reports
  bool hasDocument = false;
  bool freed = false;
  WindowId window = 0;
  // What Snapshot gives; none (Snapshot fails) while empty.
  gfx::Bitmap snapshot;
  // The addresses asked for with Navigate (http and https only), in order.
  std::vector<std::string> Navigations() const;
};

struct RecordedWebBrowsers {
  std::vector<std::shared_ptr<RecordedWebView>> views;
  bool refuse = false;
};

RecordedWebBrowsers& RecordedWeb();

std::unique_ptr<WebBrowsers> MakeWebBrowsers();
std::unique_ptr<BrowserCache> MakeBrowserCache(const std::string& folder);

}  // namespace platform::headless
