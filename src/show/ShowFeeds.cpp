/*
 * Connects the news feed windows to whichever show window is running. StartFeeds builds the
 * article, list and engine once, points the shared status at the given form and panel, registers
 * the overlays and starts the engine. While attached, changes in the windows come back through
 * callbacks that invalidate areas of that form. StopFeeds detaches the form but keeps the windows
 * for the next start, so a null form in the shared state means no show is attached.
 */
#include "show/ShowFeeds.h"

#include "rss/ArticleForm.h"
#include "rss/FeedListForm.h"
#include "rss/RSSFontForm.h"
#include "settings/SaverSettings.h"
#include "show/SubsystemCalls.h"
#include "show/ShowForm.h"

namespace show {

namespace {

// The show window's status panel as the feeds write into it.
class PanelStatus : public rss::FeedStatus {
 public:
  TShowForm* form = nullptr;
  TPanel* panel = nullptr;
  void SetCaption(const std::string& caption) override {
    if (!panel) return;
    panel->Caption = caption;
    if (form) form->PanelChanged();
  }
  int Tag() const override { return panel ? panel->Tag : 0; }
  void SetTag(int tag) override {
    if (panel) panel->Tag = tag;
  }
  void SetVisible(bool visible) override {
    if (!panel || panel->Visible == visible) return;
    panel->Visible = visible;
    if (form) form->PanelChanged();
  }
};

// The feed windows of the process: made on the first StartFeeds that has
// feeds, kept until the process ends.
struct Feeds {
  // Declaration order matters: list holds a reference to article, and engine one to list. Members
  // are destroyed in reverse, so each user goes before what it refers to.
  PanelStatus status;
  std::unique_ptr<rss::TRssIEForm> article;
  gfx::Rect articleBounds;  // as last painted
  std::unique_ptr<rss::TFeedListForm> list;
  std::unique_ptr<rss::TRSSFontForm> engine;
};

Feeds* TheFeeds = nullptr;

void Repaint(const gfx::Rect& area, bool now) {
  if (!TheFeeds || !TheFeeds->status.form) return;
  TheFeeds->status.form->InvalidateRect(area);
  if (now) TheFeeds->status.form->UpdateNow();
}

Feeds& CreateFeeds() {
  if (TheFeeds) return *TheFeeds;
  // Lives until the process ends (or a test drops it).
  Feeds& feeds = *new Feeds;
  // The callbacks look up TheFeeds when they run instead of capturing the object. Until it is set
  // at the end of this function, and after a drop, they find null and give an empty answer.
  rss::ArticleHost host;
  host.showSize = [] {
    if (!TheFeeds || !TheFeeds->status.form) return gfx::Point{};
    return gfx::Point{TheFeeds->status.form->ClientWidth(), TheFeeds->status.form->ClientHeight()};
  };
  host.showVisible = [] { return TheFeeds && TheFeeds->status.form && TheFeeds->status.form->Visible(); };
  host.listRight = [] { return TheFeeds && TheFeeds->list ? TheFeeds->list->RightEdge() : 0; };
  host.feed = []() -> const rss::ParsedFeed& {
    static const rss::ParsedFeed none;
    return TheFeeds && TheFeeds->engine ? TheFeeds->engine->RSS : none;
  };
  // Where the article was and where it is now; at once, since its fade-out
  // blocks and serves no messages.
  host.overlayChanged = [] {
    if (!TheFeeds || !TheFeeds->article) return;
    const gfx::Rect now = TheFeeds->article->Overlay().bounds;
    const gfx::Rect was = TheFeeds->articleBounds;
    TheFeeds->articleBounds = now;
    // The old area is only marked; the update requested for the new one then paints both together.
    if (!was.IsEmpty()) Repaint(was, false);
    Repaint(now, true);
  };
  feeds.article = std::make_unique<rss::TRssIEForm>(std::move(host));
  feeds.list = std::make_unique<rss::TFeedListForm>(*feeds.article, feeds.status);
  feeds.list->OnChanged = Repaint;
  feeds.engine = std::make_unique<rss::TRSSFontForm>(*feeds.list, feeds.status);
  feeds.list->Attach(*feeds.engine);
  TheFeeds = &feeds;
  return feeds;
}

}  // namespace

void StartFeeds(TShowForm& form, TPanel& panel, int firstDelaySeconds) {
  const auto& s = settings::SaverSettings;
  if (!s.UseFeed || s.FeedList.empty()) return;
  Feeds& feeds = CreateFeeds();
  feeds.status.form = &form;
  feeds.status.panel = &panel;
  feeds.list->SetWidth(s.BlogListWidth);
  // The article comes second, so it is blended over the list where they overlap.
  form.SetOverlays({&feeds.list->Overlay(), &feeds.article->Overlay()});
  feeds.engine->StartFeeds(firstDelaySeconds);
}

void StopFeeds() {
  if (!TheFeeds) return;
  TheFeeds->engine->StopFeeds();
  TheFeeds->list->DeletePageFiles();
  // Must precede clearing the form pointer, which is the only way to reach the window and erase
  // the news from it.
  if (TheFeeds->status.form) TheFeeds->status.form->SetOverlays({});
  TheFeeds->status.form = nullptr;
  TheFeeds->status.panel = nullptr;
}

void DropFeedWindows() {
  Feeds* feeds = TheFeeds;
  if (!feeds) return;
  if (feeds->status.form) feeds->status.form->SetOverlays({});
  // Cleared before the delete, so a callback fired during destruction finds null, not a
  // half-destroyed object.
  TheFeeds = nullptr;
  delete feeds;
}

rss::TFeedListForm* FeedListWindow() { return TheFeeds ? TheFeeds->list.get() : nullptr; }
rss::TRSSFontForm* FeedEngine() { return TheFeeds ? TheFeeds->engine.get() : nullptr; }

bool HandleFeedInput(const platform::Message& message) {
  if (!TheFeeds || !TheFeeds->status.form) return false;
  return TheFeeds->list->HandleFeedInput(message);
}

}  // namespace show
