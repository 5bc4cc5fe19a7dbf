// The article window: the current feed item as a small HTML page, at a
// random place on the show window right of the feed list, fitted to its
// document once that has loaded, fading in to its blend value.
//
// The page is written into the working folder and loaded by an off-screen
// HTML view of the platform (scripts, plugins, pop-ups, dialogs and any
// navigation away from the page off: the page holds text that strangers put
// in a feed). The view's snapshot at the window's size is the picture the
// show window blends over its frames (FeedOverlay). Where no HTML engine
// exists (Windows without one registered, as under Wine, or a view that
// cannot be photographed) the article is drawn as text in the colours of the
// built-in page instead, so articles show everywhere.
//
// Main thread only. Settings are read from the run's settings record as
// they are when used (BlogShow, BlogBlendValue, RssTemplatePath), the page
// goes to package::WorkDir, and FeedsPaused is the feed engine's flag.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "gfx/Bitmap.h"
#include "gfx/Geometry.h"
#include "platform/EventLoop.h"
#include "platform/WebBrowser.h"
#include "rss/FeedOverlay.h"
#include "rss/FeedParser.h"

namespace rss {

// The size the last fitted article took, shared with the feed engine (which
// clears ArticleRightOfList on every load) and reused by the next placement.
extern int LastArticleHeight;
extern int LastArticleWidth;

// What the article window asks of the show and of the feed list.
struct ArticleHost {
  // The feed whose items are shown (the feed engine's parsed feed).
  std::function<const ParsedFeed&()> feed;
  // False only while the show window exists and is hidden (the article
  // then hides too); empty counts as true.
  std::function<bool()> showVisible;
  // The show window's client size (SW, SH).
  std::function<gfx::Point()> showSize;
  // The feed list window's right edge (its left + its width), LR.
  std::function<int()> listRight;
  // The overlay's picture, place or alpha changed: the show window should
  // present it (also called during the blocking fade-out). May be empty.
  std::function<void()> overlayChanged;
};

// The article page of an item. With a template (its whole text), the first
// "##title##", then the first "##description##", then the first "##time##"
// are replaced, each once and case-sensitive; without one the built-in page.
std::string BuildArticlePage(const std::string* templateText, const std::string& title,
                             const std::string& description, const std::string& time);
// True for a page that gets a large window: 1000 characters or more, or a
// picture ("<img" in any letter case).
bool IsLargeArticle(const std::string& page);
// How many steps of `step` pixels scroll a document of `scrollHeight` in a
// view `viewHeight` high to its end; 0 when that is less than 20 pixels.
int ScrollSteps(int scrollHeight, int viewHeight, int step);
// Deletes WorkDir + "tmp.htm" when present (the feed window's close and the
// end of the show); failures are ignored.
void DeleteArticlePage(const std::string& workDir);

class TRssIEForm : public ArticleWindow {
 public:
  explicit TRssIEForm(ArticleHost host);
  ~TRssIEForm() override;
  TRssIEForm(const TRssIEForm&) = delete;
  TRssIEForm& operator=(const TRssIEForm&) = delete;

  // ArticleWindow.
  void ShowArticle(int index) override;
  void ScrollToEnd() override { ScrollDocument(1, 10); }
  // Blocking: the alpha drops by 3 every 3 ms until it is 2 or less.
  void FadeOut() override;
  // Hides the window, stops its fade-in and deletes the page file.
  void Hide() override;
  std::string Link() const override { return link_; }
  const FeedOverlay& Overlay() const override { return overlay_; }

  // The document-complete handler: fits the window to the document's scroll
  // size (any failure leaves the window as placed).
  void FitArticleWindow(int docWidth, int docHeight);
  // Scrolls the document down by `step` pixels every `delayMs` (serving the
  // main thread's messages meanwhile) until its end shows; nothing when less
  // than 20 pixels lie beyond the view.
  void ScrollDocument(int step, std::uint32_t delayMs);
  // The fade-in tick (every 2 ms while the fade runs).
  void Timer1Timer();

  // State, as the feed list and the tests see it.
  bool Created() const { return created_; }
  // Left, top, width and height of the window in show-window coordinates.
  gfx::Rect Bounds() const { return {left_, top_, left_ + width_, top_ + height_}; }
  int Alpha() const { return alpha_; }
  int ArticleBlendTarget() const { return blendTarget_; }
  bool FadingIn() const { return timer_ != 0; }
  bool UsesTemplate() const { return usesTemplate_; }
  // Null where no HTML engine exists: the article is then drawn as text.
  platform::WebView* Web() const { return web_.get(); }
  int ScrollTop() const { return scrollY_; }

 private:
  void Create();
  void Place(bool large);
  void SetBounds(int left, int top, int width, int height);
  void SetAlpha(int alpha);
  void StopTimer();
  void Changed();
  int Inset() const { return usesTemplate_ ? 0 : 1; }
  void DocumentComplete(int docWidth, int docHeight);
  // Renders the overlay's picture anew at the window's size: the view's
  // snapshot, or the article as text.
  void Repaint();
  void RepaintSoon();
  void DrawAsText(gfx::Bitmap& target);
  int TextDocumentHeight(int width);
  void DrawBevel(gfx::Bitmap& image) const;

  ArticleHost host_;
  FeedOverlay overlay_;
  std::unique_ptr<platform::WebView> web_;
  bool created_ = false;
  bool usesTemplate_ = false;
  int left_ = 0, top_ = 0, width_ = 533, height_ = 284;
  int alpha_ = 0;
  int blendTarget_ = 0;
  platform::TimerId timer_ = 0;
  platform::TimerId repaintTimer_ = 0;
  int repaintTries_ = 0;
  std::string link_;
  // The shown item as text, for the text drawing.
  std::string title_, text_, time_;
  int docWidth_ = 0, docHeight_ = 0;
  int scrollY_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace rss
