/*
 * Paints a show window from its parts whenever the platform asks for an area. Setters store a part
 * and invalidate what it covers; the painter installed in the constructor then calls Paint, which
 * brings the layout up to date, lets the display control draw and returns a finished bitmap. That
 * bitmap is the control's own buffer when nothing else is to be seen in the area, otherwise a
 * canvas on which the parts are stacked.
 */
#include "show/ShowForm.h"

#include "gfx/Blit.h"
#include "platform/Service.h"
#include "platform/TextRenderer.h"

namespace show {

TShowForm::TShowForm(const platform::WindowOptions& options) : Color(options.color) {
  handle_ = Win().Create(options);
  Win().SetPainter(handle_, [this](const gfx::Rect& area) -> const gfx::Bitmap& { return Paint(area); });
  Win().SetClosedHandler(handle_, [this] {
    // Runs a copy, so the handler may replace or clear OnClosed while it is executing.
    if (auto closed = OnClosed) closed();
  });
}

TShowForm::~TShowForm() {
  if (platform::Service<platform::Windows>::Installed()) Win().Destroy(handle_);
}

platform::Windows& TShowForm::Win() const { return platform::Service<platform::Windows>::Get(); }

bool TShowForm::Visible() const { return Win().IsVisible(handle_); }
void TShowForm::Show() {
  Win().Show(handle_);
  Layout();
}
void TShowForm::Hide() { Win().Hide(handle_); }
int TShowForm::ClientWidth() const { return Win().ClientSize(handle_).x; }
int TShowForm::ClientHeight() const { return Win().ClientSize(handle_).y; }

void TShowForm::AttachDisplay(transitions::TDovrascreen* display) {
  display_ = display;
  // No client size is -1, so Layout cannot return early and a newly attached display gets its
  // bounds even if the window has not changed size.
  laidOutW_ = laidOutH_ = -1;
  Layout();
}

void TShowForm::SetImage(const gfx::Bitmap* image, const gfx::Rect& box) {
  if (image && !image->Empty()) {
    // Keeps its own copy, so the caller's bitmap need not outlive the call.
    image_ = *image;
  } else {
    image_.reset();
  }
  imageBox_ = box;
  Win().Invalidate(handle_, box);
}

void TShowForm::PanelChanged() {
  Layout();
  gfx::Point c = Win().ClientSize(handle_);
  // Layout does nothing when only the caption changed, so the strip is invalidated here in any
  // case.
  Win().Invalidate(handle_, {0, c.y - panel_.Height, c.x, c.y});
}

void TShowForm::Layout() {
  gfx::Point c = Win().ClientSize(handle_);
  if (c.x == laidOutW_ && c.y == laidOutH_ && panel_.Visible == panelLaidOut_) return;
  laidOutW_ = c.x;
  laidOutH_ = c.y;
  panelLaidOut_ = panel_.Visible;
  if (display_) {
    // With a client height of 600 and a visible panel of 21, the display gets 579; a window lower
    // than the panel gives it 0.
    int h = panel_.Visible ? gfx::IntMax(0, c.y - panel_.Height) : c.y;
    display_->SetBounds(0, 0, c.x, h);
  }
  Win().InvalidateAll(handle_);
}

void TShowForm::SetOverlays(std::vector<const rss::FeedOverlay*> overlays) {
  // Reads the bounds of the outgoing overlays, so they must still exist during this call; the
  // areas they leave are then repainted without them.
  for (const rss::FeedOverlay* o : overlays_) Win().Invalidate(handle_, o->bounds);
  overlays_ = std::move(overlays);
  for (const rss::FeedOverlay* o : overlays_) Win().Invalidate(handle_, o->bounds);
}

bool TShowForm::OverlayTouches(const gfx::Rect& area) const {
  for (const rss::FeedOverlay* o : overlays_) {
    if (o->visible && o->alpha > 0 && !o->image.Empty() && !o->bounds.Intersect(area).IsEmpty()) return true;
  }
  return false;
}

void TShowForm::BlendOverlays(const gfx::Rect& area) {
  for (const rss::FeedOverlay* o : overlays_) {
    if (!o->visible || o->alpha == 0 || o->image.Empty()) continue;
    // Only the part of the overlay inside the area being painted.
    const gfx::Rect part = o->bounds.Intersect(area).Intersect(canvas_.Bounds());
    if (part.IsEmpty()) continue;
    // Turns window coordinates into image coordinates: for an overlay whose left edge is at 100
    // and a part starting at 150, copying starts at column 50 of its image.
    gfx::AlphaBlend(canvas_, part.Left, part.Top, o->image, part.Offset(-o->bounds.Left, -o->bounds.Top), o->alpha);
  }
}

void TShowForm::InvalidateRect(const gfx::Rect& r) { Win().Invalidate(handle_, r); }
void TShowForm::UpdateNow() { Win().Update(handle_); }

const gfx::Bitmap& TShowForm::Paint(const gfx::Rect& area) {
  Layout();
  gfx::Point c = Win().ClientSize(handle_);
  if (display_) display_->HandlePaint();
  // The control alone, filling the window: its own buffer is the image.
  if (display_ && !image_ && !panel_.Visible && !display_->DrawTransparent && display_->Left() == 0 &&
      display_->Top() == 0 && display_->PaintBuffer().Width() == c.x && display_->PaintBuffer().Height() == c.y) {
    if (!OverlayTouches(area)) return display_->PaintBuffer();
    // The news over the picture: only the painted area is copied.
    if (canvas_.Width() != c.x || canvas_.Height() != c.y) canvas_ = gfx::Bitmap(c.x, c.y, Color);
    const gfx::Rect part = area.Intersect(canvas_.Bounds());
    // Blending on a copy leaves the display's buffer untouched; otherwise the news would be
    // blended over itself at each repaint.
    gfx::CopyRect(canvas_, part.Left, part.Top, display_->PaintBuffer(), part);
    BlendOverlays(part);
    return canvas_;
  }
  if (canvas_.Width() != c.x || canvas_.Height() != c.y) {
    canvas_ = gfx::Bitmap(gfx::IntMax(0, c.x), gfx::IntMax(0, c.y), Color);
  } else {
    canvas_.FillRect(area, Color);
  }
  // From here on the order of drawing is the stacking order: display, still image, panel, news.
  if (display_) display_->PresentTo(canvas_);
  if (image_ && !imageBox_.IsEmpty()) {
    gfx::StretchCopy(canvas_, imageBox_, *image_, image_->Bounds());
  }
  if (panel_.Visible) {
    gfx::Rect strip{0, c.y - panel_.Height, c.x, c.y};
    canvas_.FillRect(strip, panel_.Color);
    if (!panel_.Caption.empty() && platform::Service<platform::TextRenderer>::Installed()) {
      platform::TextFont font;
      font.name = panel_.FontName;
      font.size = panel_.FontSize;
      font.color = panel_.FontColor;
      auto& text = platform::Service<platform::TextRenderer>::Get();
      platform::TextExtent e = text.Measure(font, panel_.Caption);
      // Centres the caption vertically: a text 13 high in a panel of 21 starts 4 below the strip's
      // top.
      text.Draw(canvas_, 2, strip.Top + (panel_.Height - e.height) / 2, font, panel_.Caption, 0, &strip);
    }
  }
  BlendOverlays(area);
  return canvas_;
}

}  // namespace show
