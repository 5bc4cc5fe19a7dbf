/*
 * Runs the feed show as a small state machine driven by one timer. StartFeeds arms the timer, the
 * first tick loads a feed, and later ticks count up to the next item or, after the last item, the
 * next feed. LoadFeed starts a download whose completion arrives in Loaded, which parses the body,
 * shows the first item and fades the window in. FeedLoading links the two halves: it is set before
 * the request and holds the ticks back until Loaded clears it.
 */
#include "rss/RSSFontForm.h"

#include "package/Package.h"
#include "platform/Service.h"
#include "rss/FeedDates.h"
#include "settings/SaverSettings.h"
#include "settings/Settings.h"
#include "util/IniDocument.h"
#include "util/Random.h"

namespace rss {

bool FeedsPaused = false;
bool FeedsStopped = false;
bool ArticleRightOfList = false;

namespace {

const settings::TSaverSetting& Settings() { return settings::SaverSettings; }
int FeedCount() { return int(settings::SaverSettings.FeedList.size()); }

}  // namespace

TRSSFontForm::TRSSFontForm(FeedWindow& window, FeedStatus& status) : window_(window), status_(status) {}

// The timer and the download events hold a bare `this`, so both must be ended before the object
// goes away.
TRSSFontForm::~TRSSFontForm() {
  KillTimer();
  if (http_) http_->Disconnect();
}

void TRSSFontForm::SetTimer(std::uint32_t intervalMs) {
  // At most one timer runs: a change of interval replaces the old timer, which would otherwise
  // keep ticking beside the new one.
  KillTimer();
  interval_ = intervalMs;
  timer_ = platform::Service<platform::EventLoop>::Get().SetTimer(intervalMs, [this] { Timer1Timer(); });
}

void TRSSFontForm::KillTimer() {
  if (timer_) platform::Service<platform::EventLoop>::Get().KillTimer(timer_);
  timer_ = 0;
}

void TRSSFontForm::ResetFeedCycle() {
  FeedIndex = 0;
  ItemIndex = 0;
  TickCount = 0;
  FeedLoading = false;
  settings::BuildFeedList();
  // Zero marks the next tick as the loading one. The timer is armed last, with the interval
  // StartFeeds has just stored.
  Timer1Tag = 0;
  SetTimer(interval_);
}

void TRSSFontForm::StartFeeds(int firstDelaySeconds) {
  if (!Settings().UseFeed || Settings().FeedList.empty()) return;
  FeedsStopped = false;
  interval_ = std::uint32_t(firstDelaySeconds > 0 ? firstDelaySeconds : 0) * 1000u;
  ResetFeedCycle();
}

void TRSSFontForm::StopFeeds() {
  FeedsStopped = true;
  // A feed still on its way would otherwise arrive after the show closed and
  // write its item's page again; the next StartFeeds loads afresh.
  if (http_) http_->Disconnect();
  KillTimer();
  window_.Hide();
}

void TRSSFontForm::Timer1Timer() {
  // Time spent downloading is not counted, so a slow feed does not shorten the display of its
  // first item.
  if (FeedLoading) return;
  if (FeedsPaused) {
    // Keeps the count full while paused, so that with items loaded the first tick after the pause
    // moves on at once.
    TickCount = Settings().BlogInterval;
    return;
  }
  if (Timer1Tag == 0) {
    Timer1Tag = 1;
    // The start delay is over; from here a tick is one second, which makes TickCount and
    // BlogInterval seconds.
    SetTimer(1000);
    if (FeedCount() > 0) LoadFeed(Settings().RandomFeed ? util::SharedRandom::Next(FeedCount()) : 0);
    return;
  }
  TickCount += 1;
  const int items = int(RSS.Items.size());
  // With a BlogInterval of 10 and three items, the second item comes at the 10th counted tick, the
  // third at the 20th and the next feed at the 30th.
  if (items > 0 && TickCount >= Settings().BlogInterval && FeedCount() > 0) {
    TickCount = 0;
    if (ItemIndex < items - 1) {
      window_.PrepareItemChange();
      ShowItem(ItemIndex + 1);
      return;
    }
    NextFeed();
    return;
  }
  // A feed without items gets three ticks before the next one is tried.
  if (FeedCount() > 0 && items == 0 && TickCount > 2) NextFeed();
}

void TRSSFontForm::NextFeed() {
  TickCount = 0;
  window_.FadeFeedWindow(true);
  const int count = FeedCount();
  if (Settings().RandomFeed) LoadFeed(util::SharedRandom::Next(count));
  else LoadFeed(FeedIndex < count - 1 ? FeedIndex + 1 : 0);
}

void TRSSFontForm::LoadFeed(int index) {
  const int count = FeedCount();
  if (count == 0) return;
  // FeedIndex moves before the download starts, so after a failure NextFeed goes on from the
  // failed feed instead of repeating it.
  if (index >= count) FeedIndex = 0;
  else if (index == -1) FeedIndex = count - 1;
  else FeedIndex = index < 0 ? 0 : index;
  if (!http_) http_ = platform::Service<platform::HttpClient>::Get().CreateConnection();
  // A download that an earlier call still waits for ends here; it reports
  // nothing more.
  if (http_->Connected()) http_->Disconnect();
  try {
    const std::string name = Settings().FeedList[std::size_t(FeedIndex)];
    const std::string url = package::SaverDataFile().ReadString("feeds", name, "");
    CurrentFeedName = name;
    if (!url.empty()) {
      FeedLoading = true;
      platform::HttpEvents events;
      events.onStatus = [this](const std::string& text) {
        status_.SetCaption("  [" + platform::StripControlCharacters(CurrentFeedName) + "] " +
                           platform::StripControlCharacters(text));
      };
      events.onWorkBegin = [this](std::int64_t expected) {
        // The tag is an int that holds the expected size for the progress text below; larger sizes
        // are capped to fit.
        status_.SetTag(int(expected > 0x7FFFFFFF ? 0x7FFFFFFF : expected));
      };
      events.onWork = [this](std::int64_t received) {
        status_.SetCaption("  Progress: " + std::to_string(received) + " of " + std::to_string(status_.Tag()));
      };
      events.onWorkEnd = [this] {
        if (!FeedsPaused) status_.SetVisible(false);
      };
      events.onDone = [this](platform::HttpResult result) { Loaded(std::move(result)); };
      http_->Get(url, std::move(events));
      return;  // the rest follows when the download completes
    }
  } catch (...) {
    // A failed load is swallowed; the state stays as it was.
  }
  // Reached when the feed has no address or starting the request threw. Clearing the flag lets the
  // ticks go on.
  FeedLoading = false;
}

void TRSSFontForm::Loaded(platform::HttpResult result) {
  try {
    if (result.ok) {
      try {
        RSS = ParseFeed(result.body, NowUtc(), nullptr, result.contentType);
      } catch (const NotAFeedError&) {
        RSS = ParsedFeed{};  // another document element: no items
        // Leaves through the outer handler, skipping the display. Since the item list is now
        // empty, the tick soon moves to the next feed.
        throw;
      }
      ArticleRightOfList = false;
      // The item is drawn before the fade-in starts, so the window does not reappear with the
      // previous feed's picture.
      ShowItem(0);
      FeedLoading = false;
      window_.FadeFeedWindow(false);
    }
  } catch (...) {
    // Unreadable XML keeps the previous feed's items.
  }
  FeedLoading = false;
}

void TRSSFontForm::ShowItem(int index) {
  const int items = int(RSS.Items.size());
  if (items == 0) return;
  try {
    if (index >= items) ItemIndex = 0;
    else if (index == -1) ItemIndex = items - 1;
    else ItemIndex = index < 0 ? 0 : index;
    window_.ShowItem(ItemIndex);
  } catch (...) {
    // What was drawn stays; the failure ends the call.
  }
}

}  // namespace rss
