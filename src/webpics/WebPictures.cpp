/*
 * Turns web addresses in the show's picture list into picture files. PrepareWebPictures() swaps
 * addresses of cached pictures for their files and queues the rest as pages for a browser window.
 * The window's timer loads one queued page at a time, and browser events store the pictures that
 * arrive and harvest the page. A harvest appends files to the same picture list and wakes the
 * runner remembered from the last call that queued pages. Missing services and failed calls are
 * mostly passed over, so that the show goes on without web pictures.
 */
#include "webpics/WebPictures.h"

#include <algorithm>
#include <ctime>

#include "package/MediaLists.h"
#include "platform/BrowserCache.h"
#include "platform/FolderUrlCache.h"
#include "platform/Registry.h"
#include "platform/Service.h"
#include "platform/TextRenderer.h"
#include "platform/Window.h"
#include "settings/SaverSettings.h"
#include "util/Files.h"
#include "util/Random.h"
#include "util/Text.h"

namespace webpics {

namespace {

// Lives until the process ends and is then left to the system: destroying
// a browser view while the process is being torn down (after the toolkit
// has gone) is not safe.
TWebImageForm* form = nullptr;
// The runner whose wake() is called when a harvest adds pictures. ForgetRunner() must clear it
// before that runner goes away, or a later harvest would call into it.
HarvestRunner remembered;

package::MediaList& PictureList() { return settings::SaverSettings.PictureList; }

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Each page has a key of its own whose value names are the paths of picture files found there. The
// result may be null, which callers check.
std::unique_ptr<platform::RegistryKey> PageKey(const std::string& page, bool create) {
  return platform::Service<platform::Registry>::Get().OpenKey(platform::RegistryRoot::CurrentUser,
                                                               std::string(kHttpImagesKey) + page, create);
}

std::string TimeOfDayText() {
  const std::tm local = util::LocalTime(std::time(nullptr));
  char buf[64];
  return std::strftime(buf, sizeof buf, "%X", &local) ? std::string(buf) : std::string();
}

}  // namespace

// A missing cache service, a failure and a picture that is not cached all give an empty string, so
// callers need one test only.
std::string FindCachedFile(const std::string& url) {
  if (!platform::Service<platform::BrowserCache>::Installed()) return "";
  try {
    return platform::Service<platform::BrowserCache>::Get().FindCachedFile(url);
  } catch (...) {
    return "";
  }
}

bool QualifiesBySize(const std::string& file) {
  if (file.empty() || !util::FileExists(file)) return false;
  // The limit is in units of 1024 bytes and must be exceeded: with a minimum of 10, a file of
  // 10240 bytes fails and one of 10241 passes.
  return std::int64_t(util::FileSizeOf(file)) > std::int64_t(settings::SaverSettings.WebImageMinSize) * 1024;
}

// The list is emptied first, so a null browser or one without a document gives an empty list.
// Repeated addresses keep their first place.
void CollectImageUrls(platform::WebView* browser, std::vector<std::string>& list) {
  list.clear();
  if (!browser || !browser->HasDocument()) return;
  for (const std::string& url : browser->ImageUrls())
    if (!Contains(list, url)) list.push_back(url);
}

// Brings back pictures that earlier harvests recorded for the page, so the show has them before
// the page is loaded again. Files that are gone or too small by the present setting are left out.
void AddKnownPictures(const std::string& page, std::vector<std::string>& found) {
  auto key = PageKey(page, false);
  if (!key) return;
  for (const std::string& file : key->ValueNames())
    if (QualifiesBySize(file) && !Contains(PictureList(), file) && !Contains(found, file)) found.push_back(file);
}

// The in-use callback looks at the picture list each time it is asked, so it also covers files
// that harvests add later.
void PrepareWebPictures(const HarvestRunner& runner) {
  auto& list = PictureList();
  // The cache never gives up a picture the show lists.
  if (platform::Service<platform::BrowserCache>::Installed())
    platform::Service<platform::BrowserCache>::Get().SetFilesInUse(
        [](const std::string& file) { return Contains(PictureList(), file); });
  std::vector<std::string> pages, found;
  std::vector<bool> blanked(list.size(), false);
  for (std::size_t i = 0; i < list.size(); ++i) {
    // A copy, because list[i] is overwritten or cleared below while the entry is still needed.
    const std::string entry = list[i];
    // Only entries with "//" are taken as web addresses; the others stay as they are.
    if (entry.find("//") == std::string::npos) continue;
    if (package::IsImageFileName(entry)) {
      std::string file = FindCachedFile(entry);
      if (!file.empty() && util::FileExists(file)) {
        // A picture already in the cache takes the place of its address, so the order of the show
        // is kept.
        list[i] = file;
        continue;
      }
    }
    pages.push_back(entry);
    list[i].clear();
    // Entries are only marked here and erased after the loop, from the back, so that the indexes
    // still to be visited stay right. The flag also tells them from entries that were empty
    // before.
    blanked[i] = true;
  }
  // In preview mode no page is queued, yet the page addresses still leave the list, as they are
  // not files the show could open.
  if (!pages.empty() && !runner.previewMode) {
    if (settings::SaverSettings.ImageSequence != 0) {
      // Pages are drawn at random without repetition: each one drawn is erased and the next index
      // is drawn from those left.
      int a = util::SharedRandom::Next(int(pages.size()));
      while (!pages.empty()) {
        AddKnownPictures(pages[a], found);
        QueueHarvestPage(pages[a]);
        pages.erase(pages.begin() + a);
        // No draw is made for an empty list, since it would still advance the shared generator.
        if (!pages.empty()) a = util::SharedRandom::Next(int(pages.size()));
      }
    } else {
      for (const std::string& page : pages) {
        AddKnownPictures(page, found);
        QueueHarvestPage(page);
      }
    }
    if (runner.showStatus) runner.showStatus(kHarvestCaption);
    remembered = runner;
  }
  for (std::size_t i = blanked.size(); i-- > 0;)
    if (blanked[i]) list.erase(list.begin() + std::ptrdiff_t(i));
  list.insert(list.end(), found.begin(), found.end());
}

void ShowHarvester() {
  if (!form) form = new TWebImageForm();
  bool full = false;
  if (platform::Service<platform::Windows>::Installed()) {
    auto& windows = platform::Service<platform::Windows>::Get();
    // Holding Shift or Escape shows the harvester at full size; otherwise it stays a transparent
    // window of one pixel.
    full = windows.IsKeyDown(platform::vk::Shift) || windows.IsKeyDown(platform::vk::Escape);
  }
  // -1 means that no document has completed, so WebDownloadComplete() does not harvest until one
  // has.
  form->DocCompleteTime = -1;
  form->Show(full, settings::SaverSettings.WebImageSilentMode);
}

void QueueHarvestPage(const std::string& page) {
  // Must come first, as it creates the form used below. The page is only queued here; the timer
  // loads it later.
  ShowHarvester();
  form->HarvestQueue.push_back(page);
  form->SetTimerEnabled(true);
}

void ClearHarvestQueue() {
  // A page already being loaded is not stopped.
  if (form) form->HarvestQueue.clear();
}

void ForgetRunner(const void* id) {
  // Another runner's registration stays untouched, and a null id matches nothing.
  if (id && remembered.id == id) remembered = HarvestRunner{};
}

TWebImageForm* WebImageForm() { return form; }

void FreeWebImageForm() {
  delete form;
  // With the pointer cleared, the next ShowHarvester() creates a new form.
  form = nullptr;
  remembered = HarvestRunner{};
}

// --- the harvester window ---

TWebImageForm::TWebImageForm() {
  // Now() adds up tick differences, so the count has to start from the present tick.
  if (platform::Service<platform::EventLoop>::Installed())
    lastTick_ = platform::Service<platform::EventLoop>::Get().TickCount();
  if (platform::Service<platform::Windows>::Installed()) {
    auto& windows = platform::Service<platform::Windows>::Get();
    platform::WindowOptions window;
    window.bounds = {0, 0, 1, 1};
    window.borderless = true;
    window.color = kFaceColor;
    window.alpha = 0;
    // Beside the show: the keys stay with the show window.
    window.takesFocus = false;
    try {
      handle_ = windows.Create(window);
      windows.SetPainter(handle_, [this](const gfx::Rect& area) -> const gfx::Bitmap& { return Paint(area); });
    } catch (...) {
      // Later code takes a handle of 0 as "no window": it skips the window calls and sizes the
      // browser itself.
      handle_ = 0;  // no display: the browser goes on in a window of its own
    }
  }
  // From here on web_ may stay null, so the other methods check it before use.
  if (!platform::Service<platform::WebBrowsers>::Installed()) return;
  platform::WebViewOptions options;
  options.parent = handle_;
  options.bounds = handle_ ? kWebBounds : gfx::Rect{0, 0, kClientWidth, kClientHeight};
  options.visible = handle_ != 0;  // a child shows with its window
  options.alpha = handle_ ? 255 : 0;
  options.silent = true;
  options.plugins = false;
  options.popups = false;
  platform::WebViewEvents events;
  // The callbacks hold this, so the browser must not outlive the form; the destructor resets web_
  // for that reason.
  events.navigateComplete = [this](const std::string& url) { WebNavigateComplete(url); };
  events.documentComplete = [this](const std::string& url, int, int) { WebDocumentComplete(url); };
  events.downloadComplete = [this] { WebDownloadComplete(); };
  events.resourceLoaded = [this](const std::string& url, const std::string& type, const std::string& bytes) {
    WebResourceLoaded(url, type, bytes);
  };
  try {
    web_ = platform::Service<platform::WebBrowsers>::Get().Create(options, std::move(events));
  } catch (...) {
    web_.reset();
  }
  if (!web_) AddLog("page harvesting is unavailable: no HTML engine");
}

TWebImageForm::~TWebImageForm() {
  // The timer callback holds this too and has to stop before the members go.
  SetTimerEnabled(false);
  web_.reset();  // the child before its window
  if (handle_ && platform::Service<platform::Windows>::Installed())
    platform::Service<platform::Windows>::Get().Destroy(handle_);
}

void TWebImageForm::SetTimerEnabled(bool on) {
  if (!platform::Service<platform::EventLoop>::Installed()) return;
  auto& loop = platform::Service<platform::EventLoop>::Get();
  // A timer_ of 0 means that no timer runs. Repeated calls with the same value do nothing, so each
  // queued page can switch the timer on.
  if (on && !timer_) {
    timer_ = loop.SetTimer(kTickMs, [this] { Timer1Timer(); });
  } else if (!on && timer_) {
    loop.KillTimer(timer_);
    timer_ = 0;
  }
}

void TWebImageForm::Show(bool full, bool silent) {
  visible_ = full;
  const gfx::Rect bounds = full ? gfx::Rect{0, 0, kClientWidth, kClientHeight} : gfx::Rect{0, 0, 1, 1};
  if (handle_) {
    auto& windows = platform::Service<platform::Windows>::Get();
    windows.SetBounds(handle_, bounds);
    windows.SetAlpha(handle_, full ? 255 : 0);
    // Shown over the show window, which is topmost itself.
    windows.SetTopmost(handle_, full);
    windows.Show(handle_);
    windows.InvalidateAll(handle_);
  }
  if (!web_) return;
  platform::WebViewOptions options;
  if (handle_) {
    // The child keeps its place; the window clips it.
    options.bounds = kWebBounds;
    options.alpha = 255;
  } else {
    options.bounds = bounds;
    options.alpha = full ? 255 : 0;
  }
  options.visible = true;
  // Pictures are always loaded; silent mode keeps plug-ins, dialogs and
  // sound away. New windows are refused either way.
  options.silent = silent;
  options.plugins = !silent;
  options.popups = false;
  options.scripts = true;
  web_->SetOptions(options);
}

gfx::Point TWebImageForm::ClientSize() const {
  if (!handle_ || !platform::Service<platform::Windows>::Installed()) return {};
  return platform::Service<platform::Windows>::Get().ClientSize(handle_);
}

gfx::Rect TWebImageForm::LogTextArea() const {
  // Inside the box's line and a margin as an edit box keeps.
  const gfx::Rect text{kMemoBounds.Left + 3, kMemoBounds.Top + 2, kMemoBounds.Right - 3, kMemoBounds.Bottom - 2};
  const gfx::Point c = ClientSize();
  return text.Intersect({0, 0, c.x, c.y - 2});
}

const gfx::Bitmap& TWebImageForm::Paint(const gfx::Rect& area) {
  const gfx::Point c = ClientSize();
  // The client size is 0 by 0 without a window; the bitmap is kept at least one pixel in each
  // direction.
  const int w = gfx::IntMax(1, c.x), h = gfx::IntMax(1, c.y);
  if (canvas_.Width() != w || canvas_.Height() != h) canvas_ = gfx::Bitmap(w, h, kFaceColor);
  (void)area;  // the whole image is composed: it is small and changes seldom
  canvas_.FillRect(canvas_.Bounds(), kFaceColor);
  const gfx::Rect box = kMemoBounds.Intersect(canvas_.Bounds());
  if (!box.IsEmpty()) {
    canvas_.FillRect(box, kMemoBorderColor);
    // Derived from the whole box and not from its clipped part, so a box cut off by the window
    // gets no border along the cut.
    const gfx::Rect inner{kMemoBounds.Left + 1, kMemoBounds.Top + 1, kMemoBounds.Right - 1, kMemoBounds.Bottom - 1};
    canvas_.FillRect(inner.Intersect(canvas_.Bounds()), gfx::RGB(255, 255, 255));
    DrawLog(canvas_);
  }
  return canvas_;
}

void TWebImageForm::DrawLog(gfx::Bitmap& canvas) {
  if (Log.empty() || !platform::Service<platform::TextRenderer>::Installed()) return;
  const gfx::Rect text = LogTextArea();
  if (text.IsEmpty()) return;
  auto& renderer = platform::Service<platform::TextRenderer>::Get();
  const platform::TextFont font;  // black, the default face and size
  // A lower bound for lines whose text measures as having no height, so that they still take up a
  // row.
  const int minLine = gfx::IntMax(1, renderer.Measure(font, "Ag").height);
  // The newest lines that fit, as a box scrolled to its end shows them.
  std::vector<int> heights;
  int used = 0;
  std::size_t first = Log.size();
  while (first > 0) {
    const int lineHeight = gfx::IntMax(minLine, renderer.Measure(font, Log[first - 1], text.Width()).height);
    // The newest line is taken even if it alone is too tall. With a height of 50 and lines of 20,
    // two lines fit and the third would make 60.
    if (used + lineHeight > text.Height() && first < Log.size()) break;
    used += lineHeight;
    // Inserted at the front because the loop runs backwards: heights[0] then belongs to
    // Log[first].
    heights.insert(heights.begin(), lineHeight);
    --first;
  }
  int y = text.Top;
  for (std::size_t i = first; i < Log.size(); ++i) {
    renderer.Draw(canvas, text.Left, y, font, Log[i], text.Width(), &text);
    y += heights[i - first];
  }
}

std::int64_t TWebImageForm::Now() {
  if (platform::Service<platform::EventLoop>::Installed()) {
    std::uint32_t tick = platform::Service<platform::EventLoop>::Get().TickCount();
    // Unsigned subtraction stays right when the 32-bit tick count wraps: from 0xFFFFFFF0 to 0x10
    // it gives 32. The sum is 64 bits wide and does not jump back.
    clock_ += std::uint32_t(tick - lastTick_);
    lastTick_ = tick;
  }
  return clock_;
}

void TWebImageForm::AddLog(const std::string& text) {
  Log.push_back(TimeOfDayText() + text);
  if (handle_ && platform::Service<platform::Windows>::Installed())
    platform::Service<platform::Windows>::Get().Invalidate(handle_, kMemoBounds);
}

void TWebImageForm::Timer1Timer() {
  if (HarvestQueue.empty()) return;
  // Counts ticks while pages wait. Past kReleaseTicks the state is freed, so a page that does not
  // complete cannot hold up the queue for good.
  if (++TimerTag > kReleaseTicks) {
    TimerTag = 0;
    PageState = 0;
  }
  // State 1 means that a page is loading; 0 and 2 let the next one start.
  if (PageState == 0 || PageState == 2) {
    CurrentPageUrl = HarvestQueue.front();
    HarvestQueue.erase(HarvestQueue.begin());
    // Reset before navigating, so that downloads of the new page are not measured against the
    // completion time of the old one.
    DocCompleteTime = -1;
    PageState = 1;
    StoredForPage = 0;
    if (web_ && !web_->Navigate(CurrentPageUrl)) AddLog(" not loaded (not a web address): " + CurrentPageUrl);
  }
}

void TWebImageForm::WebNavigateComplete(const std::string& url) {
  if (FirstDocumentUrl.empty()) FirstDocumentUrl = url;
}

void TWebImageForm::WebDocumentComplete(const std::string& url) {
  DocCompleteTime = Now();
  PageState = 1;
  HarvestPictures();
  if (url == FirstDocumentUrl) PageState = 2;
  if (visible_) AddLog(" doc complete: " + url);
}

void TWebImageForm::WebDownloadComplete() {
  // Pictures may arrive after the document is complete, so each later download harvests again.
  // Before completion there is nothing to harvest yet.
  if (DocCompleteTime != -1 && Now() > DocCompleteTime) HarvestPictures();
  if (visible_) AddLog(" download complete");
}

void TWebImageForm::WebResourceLoaded(const std::string& url, const std::string& mimeType, const std::string& bytes) {
  if (!platform::Service<platform::BrowserCache>::Installed()) return;
  // One page adds a bounded number of pictures to the cache: a page of
  // thousands would otherwise fill it with pictures the show never gets to.
  if (platform::CachedPictureExtension(url, mimeType).empty()) return;
  // Resources that are not pictures have returned above and do not use up the page's allowance. A
  // failed store still counts, as the counter goes up first.
  if (StoredForPage >= kMaxStoredPerPage) return;
  ++StoredForPage;
  try {
    platform::Service<platform::BrowserCache>::Get().Store(url, mimeType, bytes);
  } catch (...) {
  }
}

void TWebImageForm::HarvestPictures() {
  // Runs inside browser events, so exceptions end here. Files appended to the list before a
  // failure stay there.
  try {
    auto key = PageKey(CurrentPageUrl, true);
    auto& list = PictureList();
    bool added = false;
    // The address may itself be a picture. Its file then goes straight into the list, without
    // being recorded under the page's key.
    if (package::IsImageFileName(CurrentPageUrl)) {
      std::string file = FindCachedFile(CurrentPageUrl);
      if (QualifiesBySize(file) && !Contains(list, file)) {
        list.push_back(file);
        added = true;
      }
    } else {
      std::vector<std::string> urls;
      CollectImageUrls(web_.get(), urls);
      // The page's pictures go to the store in one write at the end (one
      // read, change and replace of the store for the whole harvest), and
      // only those it does not hold yet: a page whose scripts keep loading
      // is harvested again on every download.
      std::vector<std::pair<std::string, std::int32_t>> writes;
      std::vector<std::string> known;
      if (key) known = key->ValueNames();
      for (const std::string& url : urls) {
        // Only pictures that have reached the cache count; one still on its way is picked up by a
        // later harvest.
        std::string file = FindCachedFile(url);
        if (file.empty() || !util::FileExists(file)) continue;
        // Such addresses name resources inside a program module, not pictures from the web.
        if (url.find("res://") != std::string::npos) continue;
        if (!QualifiesBySize(file)) continue;
        // Registry value names ignore letter case, so the comparison does too.
        const bool stored = std::any_of(known.begin(), known.end(),
                                        [&](const std::string& name) { return util::EqualsNoCase(name, file); });
        if (key && !stored) {
          writes.emplace_back(file, 1);
          // Noted at once, so that two addresses leading to the same file cause one write.
          known.push_back(file);
        }
        // Kept apart from the store check: a file recorded by an earlier harvest may still be
        // missing from the present list.
        if (!file.empty() && !Contains(list, file)) {
          list.push_back(file);
          added = true;
        }
      }
      if (key && !writes.empty()) key->WriteIntegers(writes);
    }
    // Called once per harvest, however many pictures were added, and not at all when nothing is
    // new.
    if (added && remembered.wake) remembered.wake();
  } catch (...) {
  }
}

}  // namespace webpics
