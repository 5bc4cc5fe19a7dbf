// The feed engine of the feed window: it walks the enabled feeds, downloads
// one feed at a time (the platform's HTTP client, off the main thread),
// parses it and steps through its items on a one-second tick. Everything
// here runs on the main thread; download events reach it through the event
// loop.
//
// What an item looks like on screen is not decided here: the engine calls
// its FeedWindow at fixed points (show an item, fade the window, the item
// change) and writes the download's status texts into the show window's
// status panel through FeedStatus.
#pragma once

#include <memory>
#include <string>

#include "platform/EventLoop.h"
#include "platform/HttpClient.h"
#include "rss/FeedParser.h"

namespace rss {

// The show window's status line as the feed engine uses it.
class FeedStatus {
 public:
  virtual ~FeedStatus() = default;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual int Tag() const = 0;
  virtual void SetTag(int tag) = 0;
  virtual void SetVisible(bool visible) = 0;
};

// The drawing side of the feed window and the article window.
class FeedWindow {
 public:
  virtual ~FeedWindow() = default;
  // The item at `index` (already in range) is the current one: draw the
  // list and its article.
  virtual void ShowItem(int index) = 0;
  // Fade out (blocking), or put the window back at its place, transparent,
  // with its fade-in started.
  virtual void FadeFeedWindow(bool fadeOut) = 0;
  // The steps before a tick's next item: fade the article out, bring the
  // windows to the front, the list to its blend target, the list visible.
  virtual void PrepareItemChange() = 0;
  // StopFeeds: hide both windows.
  virtual void Hide() = 0;
};

// Set by the space bar; the show window's exit rules read it.
extern bool FeedsPaused;
// Set by StopFeeds, cleared by StartFeeds.
extern bool FeedsStopped;
// The article was placed right of the list; cleared by every successful load.
extern bool ArticleRightOfList;

class TRSSFontForm {
 public:
  TRSSFontForm(FeedWindow& window, FeedStatus& status);
  ~TRSSFontForm();

  // Starts the feeds after `firstDelaySeconds` (the show window gives 2);
  // nothing happens when UseFeed is off or no feed is enabled.
  void StartFeeds(int firstDelaySeconds);
  void StopFeeds();
  // Downloads the feed at `index` (the last one for -1, the first one past
  // the end), cancelling a download still running.
  void LoadFeed(int index);
  // The tick (also called by tests).
  void Timer1Timer();
  // Makes the item at `index` current (the last one for -1, the first one
  // past the end) and has the window show it; nothing without items.
  void ShowItem(int index);
  void NextItem() { ShowItem(ItemIndex + 1); }
  void PreviousItem() { ShowItem(ItemIndex - 1); }

  // State, as the feed window and the tests see it.
  int FeedIndex = 0;
  int ItemIndex = 0;
  int TickCount = 0;
  bool FeedLoading = false;
  std::string CurrentFeedName;
  ParsedFeed RSS;  // the last feed parsed (kept when a later load fails)
  int Timer1Tag = 0;
  bool Timer1Enabled() const { return timer_ != 0; }
  std::uint32_t Timer1Interval() const { return interval_; }
  bool Connected() const { return http_ && http_->Connected(); }

 private:
  void ResetFeedCycle();
  void SetTimer(std::uint32_t intervalMs);
  void KillTimer();
  void NextFeed();
  void Loaded(platform::HttpResult result);

  FeedWindow& window_;
  FeedStatus& status_;
  std::unique_ptr<platform::HttpConnection> http_;
  platform::TimerId timer_ = 0;
  std::uint32_t interval_ = 2000;
};

}  // namespace rss
