// Pictures taken from web pages.
//
// The picture list may name web addresses: a picture's address, or a page
// whose pictures join the show. Before its first picture change the runner
// calls PrepareWebPictures: picture addresses the browser cache holds become
// their cached files at once; every other address is queued for the hidden
// harvester window (TWebImageForm), which loads the pages one by one and,
// after each, adds the page's cached pictures that pass the size rule to the
// picture list and wakes the runner. What a page gave is remembered in the
// registry (per page, under "HttpImages"), so that the next show starts with
// those pictures before any page loads.
//
// Nothing is fetched here: the browser loads, the cache keeps, and this part
// only reads the cache. Everything runs on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gfx/Bitmap.h"
#include "gfx/Geometry.h"
#include "platform/EventLoop.h"
#include "platform/WebBrowser.h"
#include "platform/Window.h"

namespace webpics {

// What PrepareWebPictures needs of the runner that calls it.
struct HarvestRunner {
  // Identifies the runner, so that a runner going away can be forgotten.
  const void* id = nullptr;
  // The preview (no page is queued for it).
  bool previewMode = false;
  // Switches the runner's picture timer on (a runner that ran out of
  // pictures goes on).
  std::function<void()> wake;
  // Shows the message in the show window's status panel and marks the panel
  // with the harvest tag; empty when there is no show window.
  std::function<void(const std::string& caption)> showStatus;
};

// The status panel tag that marks the harvest message.
constexpr int kHarvestPanelTag = 100;
constexpr const char* kHarvestCaption = "Downloading images....";
// Below HKEY_CURRENT_USER; the page address follows as written.
constexpr const char* kHttpImagesKey = "\\Software\\Brenvaltek\\HttpImages\\";

void PrepareWebPictures(const HarvestRunner& runner);
// Appends to `found` the remembered pictures of the page that pass the size
// rule and are neither in the picture list nor in `found` yet.
void AddKnownPictures(const std::string& page, std::vector<std::string>& found);
void ShowHarvester();
void QueueHarvestPage(const std::string& page);
// Empties the harvest queue (the show window closes).
void ClearHarvestQueue();
// Forgets the runner with this id when it is the one remembered.
void ForgetRunner(const void* id);
// The cached file of the address; "" when the cache has none.
std::string FindCachedFile(const std::string& url);
// The file exists and is larger than WebImageMinSize kilobytes.
bool QualifiesBySize(const std::string& file);
// The picture addresses of the view's document, each once, in document order.
void CollectImageUrls(platform::WebView* browser, std::vector<std::string>& list);

// The harvester window: a borderless window of ours at the top-left corner
// with the browser as its child and, below it, the log box. Normally it is
// 1 x 1 and fully transparent; held Shift or Escape at the start of a
// harvest shows it at its design size.
class TWebImageForm {
 public:
  // Design sizes.
  static constexpr int kClientWidth = 697, kClientHeight = 882;
  // The browser and the log box in the client area. The log box reaches
  // below the client area; its lines are kept in the part that shows.
  static constexpr gfx::Rect kWebBounds{3, 8, 3 + 682, 8 + 589};
  static constexpr gfx::Rect kMemoBounds{4, 616, 4 + 685, 616 + 309};
  static constexpr gfx::Color kFaceColor = gfx::RGB(240, 240, 240);
  static constexpr gfx::Color kMemoBorderColor = gfx::RGB(130, 135, 144);
  static constexpr std::uint32_t kTickMs = 100;
  static constexpr int kReleaseTicks = 200;

  TWebImageForm();
  ~TWebImageForm();
  TWebImageForm(const TWebImageForm&) = delete;
  TWebImageForm& operator=(const TWebImageForm&) = delete;

  std::vector<std::string> HarvestQueue;
  std::string CurrentPageUrl;
  int PageState = 0;  // 0 idle, 1 loading, 2 loaded
  // Milliseconds of the event loop's clock at the last document completion;
  // -1 for none since the last navigation.
  std::int64_t DocCompleteTime = -1;
  std::string FirstDocumentUrl;
  int TimerTag = 0;
  // Pictures of the current page handed to the cache, at most
  // kMaxStoredPerPage.
  int StoredForPage = 0;
  static constexpr int kMaxStoredPerPage = 1000;
  // The log lines, oldest first, drawn in the log box.
  std::vector<std::string> Log;

  // The browser; null where no HTML engine can be had.
  platform::WebView* Web() { return web_.get(); }
  // The window; 0 where none can be had (the browser then has a window of
  // its own).
  platform::WindowId Handle() const { return handle_; }
  // The client image (the browser's area is covered by the browser).
  const gfx::Bitmap& Paint(const gfx::Rect& area);
  // The part of the log box's text area that the client area shows.
  gfx::Rect LogTextArea() const;
  bool Visible() const { return visible_; }
  bool TimerEnabled() const { return timer_ != 0; }
  void SetTimerEnabled(bool on);
  // Places and sizes the window and shows it: with `full` at the design
  // size with the log, otherwise 1 x 1 and fully transparent.
  void Show(bool full, bool silent);

  void Timer1Timer();
  void WebNavigateComplete(const std::string& url);
  void WebDocumentComplete(const std::string& url);
  void WebDownloadComplete();
  void WebResourceLoaded(const std::string& url, const std::string& mimeType, const std::string& bytes);
  void HarvestPictures();

 private:
  std::int64_t Now();
  void AddLog(const std::string& text);
  void DrawLog(gfx::Bitmap& canvas);
  gfx::Point ClientSize() const;

  platform::WindowId handle_ = 0;
  gfx::Bitmap canvas_;
  std::unique_ptr<platform::WebView> web_;
  platform::TimerId timer_ = 0;
  bool visible_ = false;
  std::uint32_t lastTick_ = 0;
  std::int64_t clock_ = 0;
};

// The harvester window of the process; null before the first page is queued.
TWebImageForm* WebImageForm();
// Frees the harvester window (the process ends, or a test starts afresh).
void FreeWebImageForm();

}  // namespace webpics
