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

// The feed windows while they exist (null before the first StartFeeds with
// feeds).
rss::TFeedListForm* FeedListWindow();
rss::TRSSFontForm* FeedEngine();
// Frees the feed windows; the next StartFeeds makes new ones (tests that
// install a fresh backend call it first, while the old one is installed).
void DropFeedWindows();

}  // namespace show
