// The news feeds during a show: the feed engine, the feed list window and
// the article window, created on the first StartFeeds and kept until the
// process ends; their pictures are blended by the show window over its
// frames, and the show window's status panel carries their status texts.
#pragma once

#include <functional>
#include <memory>

#include "gfx/Geometry.h"
#include "rss/FeedOverlay.h"
#include "rss/FeedParser.h"

namespace rss {
class TFeedListForm;
class TRSSFontForm;
}  // namespace rss

namespace show {

// What the article window needs from the show.
struct ArticleWindowHost {
  // The show window's client size and whether it is visible now.
  std::function<gfx::Point()> showSize;
  std::function<bool()> showVisible;
  // The right edge of the feed list window on the show window.
  std::function<int()> listRightEdge;
  // The feed whose items are shown (the engine's last parsed feed).
  std::function<const rss::ParsedFeed&()> feed;
  // Asks the show window to repaint an area of its overlay (at once when
  // `now`: a blocking fade serves no messages).
  std::function<void(const gfx::Rect& area, bool now)> changed;
};

// The article window of the show (settings are read from the global
// settings record).
std::unique_ptr<rss::ArticleWindow> MakeArticleWindow(const ArticleWindowHost& host);

// The feed windows while they exist (null before the first StartFeeds with
// feeds).
rss::TFeedListForm* FeedListWindow();
rss::TRSSFontForm* FeedEngine();
// Frees the feed windows; the next StartFeeds makes new ones (tests that
// install a fresh backend call it first, while the old one is installed).
void DropFeedWindows();

}  // namespace show
