// The embedded browser: HTML views that load a web page or a page of our own
// in a window (a hidden one of their own, or inside a given window), report
// their loading through events, and can be scrolled and photographed.
//
// Used by the picture harvester (a hidden view that loads the pages of the
// picture list and reads which pictures they loaded) and by the feed windows
// (views of our own article and list pages, drawn over the show).
//
// Every call and every event happens on the main thread. Web addresses are
// loaded only when they are http or https; any other scheme is refused by
// Navigate (our own pages come through LoadLocalPage).
//
// Backends: WebKitGTK on Linux, the WebBrowser control on Windows (absent
// where no HTML engine is registered, as under Wine), recorded views on the
// headless backend that tests drive.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/Bitmap.h"
#include "gfx/Geometry.h"
#include "platform/Window.h"

namespace platform {

struct WebViewOptions {
  // 0: the view gets a borderless top-level window of its own; otherwise it
  // lives as a child in that window, at `bounds` of its client area.
  WindowId parent = 0;
  gfx::Rect bounds{0, 0, 1, 1};
  bool visible = false;
  // Invisible while shown: 0 keeps the window on the desktop, loading and
  // rendering, without anything of it reaching the screen.
  std::uint8_t alpha = 255;
  bool scripts = true;
  bool plugins = false;
  // A page's request for a new window is refused unless this is on.
  bool popups = false;
  // No dialog boxes and no sound from the page.
  bool silent = true;
  // For our own pages: any navigation away from the page loaded last (a
  // click on a link, a script changing the location) is refused.
  bool blockNavigationAway = false;
};

struct WebViewEvents {
  // The view has committed to this address (the first data came in).
  std::function<void(const std::string& url)> navigateComplete;
  // The document and everything it loaded on its own is there; the size of
  // the body as it scrolls, in pixels.
  std::function<void(const std::string& url, int scrollWidth, int scrollHeight)> documentComplete;
  // A download of the view ended (the document or any resource, also one a
  // script asked for after the document was complete).
  std::function<void()> downloadComplete;
  // A resource of the page was loaded whole: its source address, the type
  // the server named and its bytes.
  std::function<void(const std::string& url, const std::string& mimeType, const std::string& bytes)> resourceLoaded;
};

class WebView {
 public:
  virtual ~WebView() = default;
  // Starts loading a web address; false (and nothing loads) unless it is an
  // http or https address.
  virtual bool Navigate(const std::string& url) = 0;
  // Loads a page file of our own.
  virtual void LoadLocalPage(const std::string& path) = 0;
  // Changes the options of an existing view (parent excepted).
  virtual void SetOptions(const WebViewOptions& options) = 0;
  // True once a document is loaded (also one that is still completing).
  virtual bool HasDocument() = 0;
  // The absolute addresses of the document's images, in document order as
  // the document holds them now (duplicates kept); empty without a document.
  virtual std::vector<std::string> ImageUrls() = 0;
  virtual void ScrollTo(int x, int y) = 0;
  // What the view shows now, client size; false when it cannot be taken.
  virtual bool Snapshot(gfx::Bitmap& out) = 0;
  // The window the view draws in (its own, or the child in the parent).
  virtual WindowId Window() const = 0;
};

class WebBrowsers {
 public:
  virtual ~WebBrowsers() = default;
  // Null when no HTML engine can be had here.
  virtual std::unique_ptr<WebView> Create(const WebViewOptions& options, WebViewEvents events) = 0;
};

// True for "http://" and "https://" addresses (scheme in any case).
bool IsWebAddress(std::string_view url);

}  // namespace platform
