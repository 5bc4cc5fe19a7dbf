// The feed list window: the current feed's name, time tag and item count
// above a numbered list of its item titles with the current item
// highlighted, in the top-left corner of the show. It is drawn either as
// anti-aliased text in named font styles, or (when the saver carries a
// list template and asks for it) as that HTML page filled in and shown
// through an embedded browser whose picture is taken.
//
// The window's picture, place and alpha live in an rss::FeedOverlay that
// the show window blends over its frames. The list also owns the fades of
// that window and the keys and mouse actions that step through items and
// feeds; the article beside it is an rss::ArticleWindow.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/EventLoop.h"
#include "platform/WebBrowser.h"
#include "platform/Window.h"
#include "rss/FeedOverlay.h"
#include "rss/RSSFontForm.h"
#include "rss/StyledText.h"

namespace rss {

// The text of the space bar's pause.
extern const char* const PauseText;

class TFeedListForm : public FeedWindow {
 public:
  // The window as designed: 429 x 289 client, the header and the list
  // blocks inside it.
  static constexpr int DesignWidth = 429;
  static constexpr int DesignHeight = 289;
  static constexpr int WindowLeft = 12;
  static constexpr int WindowTop = 12;

  TFeedListForm(ArticleWindow& article, FeedStatus& status);
  ~TFeedListForm() override;
  TFeedListForm(const TFeedListForm&) = delete;
  TFeedListForm& operator=(const TFeedListForm&) = delete;

  // The feed engine whose items and indexes this window shows (set once,
  // right after both exist).
  void Attach(TRSSFontForm& engine) { engine_ = &engine; }

  // FeedWindow
  void ShowItem(int index) override;
  void FadeFeedWindow(bool fadeOut) override;
  void PrepareItemChange() override;
  void Hide() override;

  // The window's width (BlogListWidth at StartFeeds).
  void SetWidth(int width);
  int Width() const { return width_; }
  // The right edge of the window on the show window (the article is placed
  // right of it).
  int RightEdge() const { return overlay_.bounds.Left + width_; }

  // A key or button message the show window did not take; true when it was
  // a feed action.
  bool HandleFeedInput(const platform::Message& message);
  // Stop the list's scrolling, then the next or previous item.
  void NextItem();
  void PreviousItem();

  // One list line's title text.
  std::string ItemLineText(const std::string& title) const;

  // The fade-in tick (2 ms while fading in).
  void FormShowTimerTimer();
  bool FormShowTimerEnabled() const { return fadeTimer_ != 0; }
  int ListBlendTarget = 0;

  // The page files of the feed windows go when the show ends.
  void DeletePageFiles();

  const FeedOverlay& Overlay() const { return overlay_; }
  // Runs when the picture, place, alpha or visibility of the overlay
  // changed; `now` asks for the screen to follow at once (the blocking
  // fade-out, which serves no messages).
  std::function<void(const gfx::Rect& area, bool now)> OnChanged;
  // The sleep of the blocking fade-out (tests replace it).
  std::function<void(std::uint32_t ms)> Sleep;

  // What the window shows, for the tests.
  bool HtmlMode() const { return htmlMode_; }
  const std::vector<std::string>& HeaderLines() const { return header_.lines; }
  const std::vector<std::string>& ListLines() const { return list_.lines; }
  bool ListActive() const { return list_.active; }
  // The list block's width (the window's width less its margins).
  int ListWidth() const { return list_.bounds.Width(); }
  // The rows the HTML mode wrote into the list page last.
  const std::string& HtmlRows() const { return htmlRows_; }
  // Whether the article window was asked to show anything yet.
  bool ArticleShown() const { return articleShown_; }

 private:
  void ShowArticle(int index);
  void SetAlpha(int alpha);
  void SetVisible(bool visible);
  void Changed(bool now = false);
  void Redraw();
  void StartScrolling();
  void StopScrolling();
  void ShowPage(const std::string& path);
  // False when the wait ended early because the show is ending.
  bool WaitProcessingMessages(std::uint32_t ms);

  ArticleWindow& article_;
  FeedStatus& status_;
  TRSSFontForm* engine_ = nullptr;
  FeedOverlay overlay_;
  int width_ = DesignWidth;
  StyledTextBlock header_;
  StyledTextBlock list_;
  bool htmlMode_ = false;
  std::string htmlRows_;
  bool articleShown_ = false;
  platform::TimerId fadeTimer_ = 0;
  platform::TimerId scrollTimer_ = 0;
  std::unique_ptr<platform::WebView> web2_;
  bool web2Refused_ = false;
  gfx::Bitmap webPicture_;
  // Guards the callbacks of a window being destroyed.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace rss
