/*
 * Fakes the embedded browser by letting each view share a record with the global list. Views log
 * their calls there and answer from its fields, so a test supplies the document, image addresses
 * and snapshot. The record outlives the view, and MakeWebBrowsers starts an empty list.
 */
#include "platform/headless/HeadlessWeb.h"

#include "platform/FolderUrlCache.h"

namespace platform::headless {

namespace {

class RecordedView : public WebView {
 public:
  explicit RecordedView(std::shared_ptr<RecordedWebView> record) : r_(std::move(record)) {}
  ~RecordedView() override { r_->freed = true; }
  bool Navigate(const std::string& url) override {
    // A refused address leaves the current document and its images in place.
    if (!IsWebAddress(url)) {
      r_->calls.push_back("Refused " + url);
      return false;
    }
    r_->calls.push_back("Navigate " + url);
    // The old page is gone at once; the test sets hasDocument again to act out the end of loading.
    r_->hasDocument = false;
    r_->imageUrls.clear();
    return true;
  }
  void LoadLocalPage(const std::string& path) override { r_->calls.push_back("LoadLocalPage " + path); }
  void SetOptions(const WebViewOptions& options) override {
    // The parent given at creation is kept, whatever the new options say.
    WindowId parent = r_->options.parent;
    r_->options = options;
    r_->options.parent = parent;
    r_->calls.push_back("SetOptions");
  }
  bool HasDocument() override { return r_->hasDocument; }
  std::vector<std::string> ImageUrls() override {
    return r_->hasDocument ? r_->imageUrls : std::vector<std::string>{};
  }
  void ScrollTo(int x, int y) override {
    r_->calls.push_back("ScrollTo " + std::to_string(x) + " " + std::to_string(y));
  }
  bool Snapshot(gfx::Bitmap& out) override {
    // On failure the caller's bitmap is left untouched.
    if (r_->snapshot.Empty()) return false;
    out = r_->snapshot;
    return true;
  }
  WindowId Window() const override { return r_->window; }

 private:
  std::shared_ptr<RecordedWebView> r_;
};

class RecordedBrowsers : public WebBrowsers {
 public:
  std::unique_ptr<WebView> Create(const WebViewOptions& options, WebViewEvents events) override {
    if (RecordedWeb().refuse) return nullptr;
    auto record = std::make_shared<RecordedWebView>();
    record->options = options;
    record->events = std::move(events);
    // Taken before the record is added, so the first view gets 0x7000 and the second 0x7001.
    record->window = 0x7000 + RecordedWeb().views.size();
    RecordedWeb().views.push_back(record);
    return std::make_unique<RecordedView>(record);
  }
};

}  // namespace

std::vector<std::string> RecordedWebView::Navigations() const {
  std::vector<std::string> urls;
  // Searching backwards from position 0 is a prefix test, and 9 is the length of "Navigate " with
  // its space. "Refused" entries do not match.
  for (const std::string& call : calls)
    if (call.rfind("Navigate ", 0) == 0) urls.push_back(call.substr(9));
  return urls;
}

RecordedWebBrowsers& RecordedWeb() {
  static RecordedWebBrowsers recorded;
  return recorded;
}

std::unique_ptr<WebBrowsers> MakeWebBrowsers() {
  RecordedWeb() = RecordedWebBrowsers{};
  return std::make_unique<RecordedBrowsers>();
}

std::unique_ptr<BrowserCache> MakeBrowserCache(const std::string& folder) {
  return std::make_unique<FolderUrlCache>(folder, 64u << 20);
}

}  // namespace platform::headless
