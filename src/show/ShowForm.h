// The window every show surface is made of (show window, preview windows,
// cover windows): a platform window painted from its parts, which are a
// display control filling the client area, an optional still image, the
// status panel along the bottom edge, and the news windows blended over
// everything at their alpha.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gfx/Bitmap.h"
#include "platform/Window.h"
#include "rss/FeedOverlay.h"
#include "transitions/Dovrascreen.h"
#include <vector>

namespace show {

// A panel aligned to the bottom of its window, over the display control
// (which gives up that strip while the panel shows).
struct TPanel {
  bool Visible = false;
  int Tag = 0;
  std::string Caption;
  int Height = 21;
  gfx::Color Color = 0;            // black
  gfx::Color FontColor = 0xFFFF00; // aqua
  std::string FontName = "MS Sans Serif";
  int FontSize = 8;
};

class TShowForm : public transitions::TDovrascreenHost {
 public:
  TShowForm(const platform::WindowOptions& options);
  ~TShowForm() override;
  TShowForm(const TShowForm&) = delete;
  TShowForm& operator=(const TShowForm&) = delete;

  platform::WindowId Handle() const { return handle_; }
  bool Visible() const;
  void Show();
  void Hide();
  int ClientWidth() const;
  int ClientHeight() const;
  gfx::Color Color = 0;

  // The display control painted on this window (owned by its runner); it
  // fills the client area above a visible panel.
  void AttachDisplay(transitions::TDovrascreen* display);
  transitions::TDovrascreen* AttachedDisplay() const { return display_; }

  // A picture stretched into `box` (client coordinates); none when empty.
  void SetImage(const gfx::Bitmap* image, const gfx::Rect& box);

  // The news windows drawn over every frame, in this order (each only while
  // visible, at its alpha). The overlays must outlive their registration.
  void SetOverlays(std::vector<const rss::FeedOverlay*> overlays);

  TPanel& Panel() { return panel_; }
  // Call after changing the panel: lays the window out again and repaints.
  void PanelChanged();

  // Runs when the window is closed from outside (the desktop, or a foreign
  // parent that went away).
  std::function<void()> OnClosed;

  // TDovrascreenHost
  void InvalidateRect(const gfx::Rect& r) override;
  void UpdateNow() override;

  // Lays the display out for the current client size.
  void Layout();

 protected:
  platform::Windows& Win() const;

 private:
  const gfx::Bitmap& Paint(const gfx::Rect& area);
  bool OverlayTouches(const gfx::Rect& area) const;
  void BlendOverlays(const gfx::Rect& area);

  platform::WindowId handle_ = 0;
  transitions::TDovrascreen* display_ = nullptr;
  std::optional<gfx::Bitmap> image_;
  gfx::Rect imageBox_{};
  TPanel panel_;
  gfx::Bitmap canvas_;
  int laidOutW_ = -1, laidOutH_ = -1;
  bool panelLaidOut_ = false;
  std::vector<const rss::FeedOverlay*> overlays_;
};

}  // namespace show
