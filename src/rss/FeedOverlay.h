// What the feed list window and the article window put on the screen.
//
// Both are drawn by the show window itself over its picture: each window
// keeps its picture, its place on the show window and its alpha here, and
// the show window blends the visible ones over every frame it presents. So
// the news looks the same on any X server, with or without a compositing
// manager, and inside a window another program gives us.
#pragma once

#include <cstdint>
#include <string>

#include "gfx/Bitmap.h"
#include "gfx/Geometry.h"
#include "platform/WebBrowser.h"

namespace rss {

struct FeedOverlay {
  // In the show window's client coordinates; the image has this size.
  gfx::Rect bounds{0, 0, 0, 0};
  gfx::Bitmap image;
  // 0 (transparent) to 255 (opaque).
  std::uint8_t alpha = 0;
  bool visible = false;
};

// A view that renders one of our own pages for an overlay, `width` x
// `height`: shown, so that it lays out and paints, but far off the desktop,
// since a window's own alpha hides nothing where no compositing manager
// runs. Scripts, plug-ins, pop-ups and navigation away are off: the page's
// text comes from strangers.
inline platform::WebViewOptions OverlayPageOptions(int width, int height) {
  platform::WebViewOptions o;
  o.bounds = {-32000, -32000, -32000 + width, -32000 + height};
  o.visible = true;
  o.alpha = 0;
  o.scripts = false;
  o.plugins = false;
  o.popups = false;
  o.silent = true;
  o.blockNavigationAway = true;
  return o;
}

// The article window as the feed list window drives it.
class ArticleWindow {
 public:
  virtual ~ArticleWindow() = default;
  // Builds, places and shows the article of the current feed's item at
  // `index` (nothing for -1 or past the last item).
  virtual void ShowArticle(int index) = 0;
  // Scrolls the article now shown to its end, a pixel at a time (the list's
  // automatic scrolling before the next item).
  virtual void ScrollToEnd() = 0;
  // The item change: the article fades out.
  virtual void FadeOut() = 0;
  virtual void Hide() = 0;
  // The link of the article shown last (what Enter opens); empty for none.
  virtual std::string Link() const = 0;
  virtual const FeedOverlay& Overlay() const = 0;
};

}  // namespace rss
