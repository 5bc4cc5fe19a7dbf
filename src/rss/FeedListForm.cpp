/*
 * Turns the engine's current feed into the picture of the list window and steps that window
 * through items and feeds. ShowItem is the centre: it settles the item index, builds the lines,
 * draws them into the overlay image, reports the change through OnChanged and then hands the item
 * to the article window. Keys and mouse actions go to the engine and not straight to ShowItem.
 * ShowItem does nothing until Attach has set the engine, and input is ignored until a first
 * article was shown. Timers, browser events and the page-turn wait can outlast the window, so they
 * check the shared alive_ flag before they touch it.
 */
#include "rss/FeedListForm.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "gfx/Blit.h"
#include "package/WorkingFolders.h"
#include "platform/Process.h"
#include "platform/Service.h"
#include "rss/FeedDates.h"
#include "rss/HtmlToText.h"
#include "settings/SaverSettings.h"
#include "util/Files.h"
#include "util/Random.h"
#include "util/Text.h"

namespace rss {

const char* const PauseText =
    "  Pause scrolling: press spacebar to continue.  [UP key: Previous item;  DOWN: Next item; LEFT: Previous "
    "RSS feed; RIGHT: Next RSS feed]";

namespace {

const settings::TSaverSetting& Settings() { return settings::SaverSettings; }
platform::EventLoop& Loop() { return platform::Service<platform::EventLoop>::Get(); }

// The header and list blocks at the design size; both grow with the
// window's width.
constexpr gfx::Rect kHeaderDesign{7, -4, 7 + 415, -4 + 63};
constexpr gfx::Rect kListDesign{7, 51, 7 + 415, 51 + 235};
// How long ShowItem lets the list scroll, in milliseconds, before it lists the items after a
// finished block of ten.
constexpr std::uint32_t kPageTurnMs = 7050;
// The list holds the lines that can come into view: the block of ten of the
// current item and the two blocks after it (the page turn scrolls the next
// block in). Lines past them are never seen, and building and measuring
// them for a feed of many thousand items would stall every item change.
constexpr int kListLinesKept = 30;

// Links Enter may hand to the desktop: web and mail addresses only, without
// control characters (a feed's javascript:, file: or a local path is never
// opened).
bool IsOpenableLink(const std::string& link) {
  // The whole link is checked for control characters, not just its scheme.
  for (unsigned char c : link)
    if (c < 0x20 || c == 0x7F) return false;
  const std::string lower = util::LowerCase(link.substr(0, 8));
  return util::StartsWith(lower, "http://") || util::StartsWith(lower, "https://") ||
         util::StartsWith(lower, "mailto:");
}

// The first `count` characters (not bytes) of UTF-8 text.
std::string FirstChars(const std::string& text, int count) {
  // Each round steps over one lead byte and the continuation bytes (10xxxxxx) after it, so the cut
  // never splits a character. Text shorter than `count` comes back whole.
  std::size_t i = 0;
  for (int n = 0; n < count && i < text.size(); ++n) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return text.substr(0, i);
}

// Counts the bytes that are not UTF-8 continuation bytes, which gives one per character: "é" is
// two bytes and counts as 1.
int CharCount(const std::string& text) {
  int n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

void ReplaceFirst(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
}

}  // namespace

// SetWidth comes last because it lays out both blocks and draws. OnChanged is still empty then, so
// the first drawing is reported to nobody.
TFeedListForm::TFeedListForm(ArticleWindow& article, FeedStatus& status)
    : article_(article), status_(status), header_(HeaderStyles()), list_(ListStyles()) {
  Sleep = [](std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  overlay_.bounds = {WindowLeft, WindowTop, WindowLeft + DesignWidth, WindowTop + DesignHeight};
  overlay_.alpha = 0;
  overlay_.visible = false;
  SetWidth(DesignWidth);
}

// Clearing the flag first turns callbacks that still hold a weak reference into no-ops. The event
// loop may already be gone at shutdown, so the timers are killed only while it is installed.
TFeedListForm::~TFeedListForm() {
  *alive_ = false;
  if (platform::Service<platform::EventLoop>::Installed()) {
    Loop().KillTimer(fadeTimer_);
    Loop().KillTimer(scrollTimer_);
  }
}

// Only the right edges move, by the difference from the design width: at 529 the window grows by
// 100 and the list block goes from 415 to 515 wide. A narrower window gives a negative difference,
// and a width below 1 is taken as 1.
void TFeedListForm::SetWidth(int width) {
  width_ = std::max(1, width);
  const int grow = width_ - DesignWidth;
  header_.bounds = {kHeaderDesign.Left, kHeaderDesign.Top, kHeaderDesign.Right + grow, kHeaderDesign.Bottom};
  list_.bounds = {kListDesign.Left, kListDesign.Top, kListDesign.Right + grow, kListDesign.Bottom};
  overlay_.bounds.Right = overlay_.bounds.Left + width_;
  overlay_.bounds.Bottom = overlay_.bounds.Top + DesignHeight;
  Redraw();
  Changed();
}

void TFeedListForm::Changed(bool now) {
  // The handler is copied before the call, so it stays valid even if OnChanged is replaced while
  // it runs.
  if (auto changed = OnChanged) changed(overlay_.bounds, now);
}

void TFeedListForm::SetAlpha(int alpha) {
  // Clamped before the narrowing, since -1 would otherwise become 255, fully opaque.
  const std::uint8_t a = std::uint8_t(std::clamp(alpha, 0, 255));
  if (a == overlay_.alpha) return;
  overlay_.alpha = a;
  Changed();
}

void TFeedListForm::SetVisible(bool visible) {
  if (overlay_.visible == visible) return;
  overlay_.visible = visible;
  Changed();
}

void TFeedListForm::Redraw() {
  gfx::Bitmap& image = overlay_.image;
  // The bitmap is kept while the size stays the same, but it must be cleared, or the new text
  // would be drawn over the old.
  if (image.Width() != width_ || image.Height() != DesignHeight) {
    image = gfx::Bitmap(width_, DesignHeight, 0);
  } else {
    image.Fill(0);
  }
  if (htmlMode_) {
    if (!webPicture_.Empty()) gfx::CopyRect(image, 0, 0, webPicture_, webPicture_.Bounds());
    return;
  }
  header_.Draw(image);
  list_.Draw(image);
}

// Handlers run from here may change the feed or destroy the window. The wait itself uses no member
// of the window, but its caller must check alive_ before going on.
bool TFeedListForm::WaitProcessingMessages(std::uint32_t ms) {
  auto& loop = Loop();
  const std::uint32_t start = loop.TickCount();
  // A show that is ending (Esc, a signal, the window closing: the feeds are
  // stopped, or an end was asked from outside) is not kept waiting.
  const auto ending = [&loop] { return FeedsStopped || loop.EndRequested(); };
  // Messages are served at least once, even for 0 ms. The unsigned difference stays right when the
  // tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
  do {
    loop.ProcessMessages();
    if (ending()) return false;
  } while (std::uint32_t(loop.TickCount() - start) < ms);
  return true;
}

std::string TFeedListForm::ItemLineText(const std::string& title) const {
  std::string text = HtmlToText(title);
  if (!htmlMode_) {
    // The limit grows with the list's width: 70 at the design width of 415. A title of more than
    // 68 characters is then cut to 65 plus "...", 68 again. HTML mode keeps the full title.
    const int max = gfx::RoundHalfEven(double(list_.bounds.Width()) / 415.0 * 70.0);
    if (CharCount(text) > max - 2) text = FirstChars(text, std::max(0, max - 5)) + "...";
  }
  return text;
}

void TFeedListForm::ShowArticle(int index) {
  // This flag also opens HandleFeedInput and lets PrepareItemChange fade the article.
  articleShown_ = true;
  article_.ShowArticle(index);
}

void TFeedListForm::ShowItem(int index) {
  if (!engine_ || engine_->RSS.Items.empty()) return;
  // The copy keeps the flag readable after the window itself is destroyed during one of the calls
  // below.
  const std::shared_ptr<bool> alive = alive_;
  try {
    const auto& s = Settings();
    if (s.BlogAutoScroll && articleShown_) article_.ScrollToEnd();
    // Checked again because the window or the feed may have changed while the article scrolled to
    // its end.
    if (!*alive || engine_->RSS.Items.empty()) return;
    const ParsedFeed& feed = engine_->RSS;
    const int count = int(feed.Items.size());
    // With 25 items, 25 wraps to 0 and -1 to 24; other negative indexes become 0.
    const int item = index >= count ? 0 : index == -1 ? count - 1 : std::max(index, 0);
    engine_->ItemIndex = item;

    // An HTML engine is needed for the list page; without one the list is
    // drawn as text.
    htmlMode_ = s.BlogListCustomized && util::FileExists(settings::RssListPath);
    // The browser is created once and kept for later items. A refusal is remembered, so it is not
    // asked for again at every item.
    if (htmlMode_ && !web2_ && !web2Refused_ && platform::Service<platform::WebBrowsers>::Installed()) {
      const platform::WebViewOptions o = OverlayPageOptions(width_, DesignHeight);
      platform::WebViewEvents events;
      std::weak_ptr<bool> weak = alive_;
      // The page finishes loading at a time of the browser's choosing, so its picture is taken
      // here and the window redrawn then.
      events.documentComplete = [this, weak](const std::string&, int, int) {
        auto live = weak.lock();
        if (!live || !*live || !web2_) return;
        gfx::Bitmap picture;
        if (web2_->Snapshot(picture)) {
          webPicture_ = std::move(picture);
          Redraw();
          Changed();
        }
      };
      web2_ = platform::Service<platform::WebBrowsers>::Get().Create(o, std::move(events));
      if (!web2_) web2Refused_ = true;
    }
    if (htmlMode_ && !web2_) htmlMode_ = false;

    const std::string feedName = feed.Title.empty() ? "No Title" : feed.Title;
    // The time is that of the feed's first item, whichever item is current.
    std::string timeTag = ItemTimeText(feed.Items[0].PubDate);
    if (!feed.Description.empty()) timeTag += ", " + feed.Description;
    timeTag += ", " + std::to_string(count) + " Posts";
    if (!htmlMode_) header_.SetLines({"<Title1>" + feedName, "<Text2> - " + timeTag, "<line>"});

    // The list starts at the block of ten that holds the item: with 25 items, item 23 starts it at
    // 20 and item 9 still at 0.
    const int first = (item >= 9 && count > 10) ? (item / 10) * 10 : 0;
    std::vector<std::string> lines;
    const int last = std::min(count, first + kListLinesKept);
    for (int i = first; i < last; ++i) {
      try {
        lines.push_back(std::to_string(i + 1) + ". " + ItemLineText(feed.Items[std::size_t(i)].Title));
      } catch (...) {
        // The line is left out.
      }
    }
    const int current = item % 10;

    if (!htmlMode_) {
      for (std::size_t j = 0; j < lines.size(); ++j)
        lines[j] = (int(j) == current ? "<text3>" : "<text1>") + lines[j];
      list_.SetLines(std::move(lines));
      Redraw();
      Changed();
      // With 25 items this holds for items 9 and 19, but not for 24, which ends no block.
      if (current == 9 && item + 1 < count) {
        // The last line of a block of ten is current and more follow: the
        // list scrolls up while the article shows, then lists the rest.
        ShowArticle(item);
        if (!*alive) return;
        StartScrolling();
        const bool waited = WaitProcessingMessages(kPageTurnMs);
        // The flag is tested first, as no member may be used once the window is gone.
        if (!*alive || !waited) return;
        StopScrolling();
        // Items or the whole feed may have changed during the wait.
        const ParsedFeed& now = engine_->RSS;
        // The list now starts right after the engine's current item, read afresh, and no line is
        // highlighted. If the feed has become empty, the list does too.
        std::vector<std::string> rest;
        const int restEnd = std::min(int(now.Items.size()), engine_->ItemIndex + 1 + kListLinesKept);
        for (int i = engine_->ItemIndex + 1; i < restEnd; ++i)
          rest.push_back("<text1>" + std::to_string(i + 1) + ". " + ItemLineText(now.Items[std::size_t(i)].Title));
        list_.SetLines(std::move(rest));
        Redraw();
        Changed();
        return;
      }
    } else {
      std::string rows;
      for (std::size_t j = 0; j < lines.size(); ++j) {
        if (int(j) == current)
          rows += "<tr height=\"24\"><td nowrap><b>" + lines[j] + "</font></b>" + "</td></tr>";
        else
          rows += "<tr height=\"24\"><td nowrap>" + lines[j] + "</td></tr>";
        rows += "\r\n";
      }
      // Kept so that HtmlRows can return what went into the page.
      htmlRows_ = rows;
      std::string page;
      util::ReadFileBytes(settings::RssListPath, page);
      ReplaceFirst(page, "##BlogName##", feedName);
      ReplaceFirst(page, "##TimeTag##", timeTag);
      ReplaceFirst(page, "##BlogList##", rows);
      const std::string path = package::WorkDir + "tmp2.htm";
      // The page is loaded only after it was written, so a failed write does not show an older
      // file.
      if (!package::WorkDir.empty() && util::WriteFileBytes(path, page) && util::FileExists(path)) ShowPage(path);
      // Until documentComplete has delivered the new page's picture, this draws the previous one,
      // or nothing if there was none.
      Redraw();
      Changed();
    }
    ShowArticle(item);
  } catch (...) {
    // What was drawn stays.
  }
}

void TFeedListForm::ShowPage(const std::string& path) {
  if (!web2_) return;
  // Set again before each load, as the width may have changed since the browser was created.
  web2_->SetOptions(OverlayPageOptions(width_, DesignHeight));
  web2_->LoadLocalPage(path);
}

void TFeedListForm::StartScrolling() {
  list_.active = true;
  // A running timer is kept; a second one would scroll at double speed and its id would be lost to
  // StopScrolling.
  if (scrollTimer_) return;
  std::weak_ptr<bool> weak = alive_;
  scrollTimer_ = Loop().SetTimer(StyledTextBlock::ScrollDelayMs, [this, weak] {
    auto live = weak.lock();
    if (!live || !*live) return;
    list_.ScrollStep();
    Redraw();
    Changed();
  });
}

void TFeedListForm::StopScrolling() {
  list_.active = false;
  if (scrollTimer_) Loop().KillTimer(scrollTimer_);
  scrollTimer_ = 0;
}

void TFeedListForm::NextItem() {
  // Ends a page turn's scrolling, which would otherwise go on over the next item's list.
  StopScrolling();
  if (engine_) engine_->NextItem();
}

void TFeedListForm::PreviousItem() {
  StopScrolling();
  if (engine_) engine_->PreviousItem();
}

// Fading out blocks until it is done; fading in only starts a timer and returns.
void TFeedListForm::FadeFeedWindow(bool fadeOut) {
  if (!FeedsStopped) SetVisible(true);
  if (fadeOut) {
    // Blocking: no messages are served meanwhile, so the screen is asked
    // to follow each step at once.
    while (overlay_.alpha > 2) {
      // Stopping at 2 or less keeps the value from going below 0: 255 ends at 0 after 85 steps,
      // 200 ends at 2 after 66.
      SetAlpha(overlay_.alpha - 3);
      Changed(true);
      if (Sleep) Sleep(4);
    }
    return;
  }
  SetAlpha(0);
  const gfx::Rect old = overlay_.bounds;
  overlay_.bounds = {WindowLeft, WindowTop, WindowLeft + width_, WindowTop + DesignHeight};
  if (!(old == overlay_.bounds)) {
    // The place the window left must be redrawn as well as the new one.
    if (auto changed = OnChanged) changed(old, false);
    Changed();
  }
  if (!fadeTimer_) {
    std::weak_ptr<bool> weak = alive_;
    fadeTimer_ = Loop().SetTimer(2, [this, weak] {
      auto live = weak.lock();
      if (live && *live) FormShowTimerTimer();
    });
  }
}

// The settings are read at every tick, so a change takes effect during the fade. It stops within 3
// below the target: for 200 the last step is from 195 to 198, and PrepareItemChange sets the exact
// value later.
void TFeedListForm::FormShowTimerTimer() {
  if (Settings().BlogListShow) {
    ListBlendTarget = std::clamp(int(Settings().BlogListBlendValue), 0, 255);
  } else {
    // With a target of 0 the test below fails at once and the timer is killed.
    ListBlendTarget = 0;
    SetAlpha(0);
  }
  if (overlay_.alpha < ListBlendTarget - 3) {
    SetAlpha(overlay_.alpha + 3);
  } else {
    if (fadeTimer_) Loop().KillTimer(fadeTimer_);
    fadeTimer_ = 0;
  }
}

void TFeedListForm::PrepareItemChange() {
  if (articleShown_) article_.FadeOut();
  if (Settings().BlogListShow) SetAlpha(ListBlendTarget);
  SetVisible(true);
}

void TFeedListForm::Hide() {
  StopScrolling();
  if (fadeTimer_) Loop().KillTimer(fadeTimer_);
  fadeTimer_ = 0;
  SetVisible(false);
  article_.Hide();
}

bool TFeedListForm::HandleFeedInput(const platform::Message& m) {
  // Until the list and the article window exist, nothing is a feed action.
  if (!engine_ || !articleShown_) return false;
  switch (m.message) {
    case platform::msg::MButtonUp:
      engine_->LoadFeed(util::SharedRandom::Next(int(Settings().FeedList.size())));
      return true;
    case platform::msg::MouseWheel: {
      // The wheel turn is signed but travels in an unsigned value: 0xFFFFFF88 is -120, a turn that
      // moves to the next item.
      const std::int32_t turn = std::int32_t(std::uint32_t(m.wParam));
      if (turn > 0) PreviousItem();
      else if (turn < 0) NextItem();
      return true;
    }
    case platform::msg::XButtonUp:
      if (m.wParam == platform::msg::XButton2) engine_->LoadFeed(engine_->FeedIndex + 1);
      else if (m.wParam == platform::msg::XButton1) engine_->LoadFeed(engine_->FeedIndex - 1);
      return true;
    case platform::msg::KeyDown:
    case platform::msg::SysKeyDown:
      break;
    default:
      return false;
  }
  // Only key presses get this far; every other message has returned above.
  switch (int(m.wParam)) {
    case platform::vk::Return: {
      const std::string link = article_.Link();
      if (!link.empty() && IsOpenableLink(link) && platform::Service<platform::Process>::Installed())
        platform::Service<platform::Process>::Get().OpenUrl(link);
      // Enter counts as handled even when the link is empty or of a kind that is not opened.
      return true;
    }
    case platform::vk::Space:
      FeedsPaused = !FeedsPaused;
      status_.SetCaption(PauseText);
      status_.SetVisible(FeedsPaused);
      return true;
    case platform::vk::Left:
      // The fade runs to its end before the other feed is loaded, so the old list is gone from
      // view first.
      FadeFeedWindow(true);
      engine_->LoadFeed(engine_->FeedIndex - 1);
      return true;
    case platform::vk::Up:
      PreviousItem();
      return true;
    case platform::vk::Right:
      FadeFeedWindow(true);
      engine_->LoadFeed(engine_->FeedIndex + 1);
      return true;
    case platform::vk::Down:
      NextItem();
      return true;
    default:
      return false;
  }
}

void TFeedListForm::DeletePageFiles() {
  // Without a work folder the bare names would point into the current directory and could delete
  // files that are not the saver's.
  if (package::WorkDir.empty()) return;
  for (const char* name : {"tmp2.htm", "tmp.htm"}) {
    const std::string path = package::WorkDir + name;
    if (util::FileExists(path)) util::DeleteFileQuiet(path);
  }
}

}  // namespace rss
