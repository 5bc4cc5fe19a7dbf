// The preview windows: a small show inside the preview area the desktop's
// screensaver settings hand over (a foreign window given by id). Neither
// window starts music, feeds or cover windows, touches the screen-saver
// state or reacts to input.
#pragma once

#include <memory>

#include "platform/Window.h"
#include "show/RunDovrascreen.h"
#include "show/ShowForm.h"

namespace show {

// Where a window of outer size (width, height) and client size
// (clientWidth, clientHeight) goes so that its client area covers `parent`
// (the preview area's desktop rectangle) and reaches 10 pixels beyond its
// right and bottom edges: the frame and caption lie outside the area. The
// result is relative to the parent.
gfx::Rect PlaceInParent(int width, int height, int clientWidth, int clientHeight, const gfx::Rect& parent);

// A preview window: a child of `parentWindow`, placed by PlaceInParent;
// with no parent (0, or a window that does not exist) a top-level window of
// its designed size. OnClosed runs when the preview area goes away.
class TPreviewBase : public TShowForm {
 public:
  TPreviewBase(platform::WindowId parentWindow, const std::string& caption, int designWidth, int designHeight);
  platform::WindowId ParentWindow() const { return parentWindow_; }

 protected:
  void PlaceInParentWindow();
  platform::WindowId parentWindow_;
};

// Plays the slideshow with a runner in preview mode.
class TPreviewForm : public TPreviewBase {
 public:
  explicit TPreviewForm(platform::WindowId parentWindow);
  ~TPreviewForm() override;
  void FormShow();
  std::unique_ptr<TRunDovrascreen> Runner;
};

// Shows one still picture (the resolved Build_StaticImage) at (4, 4),
// stretched to 152 x 112; stays black when it cannot be loaded.
class TCommercePreviewForm : public TPreviewBase {
 public:
  TCommercePreviewForm(platform::WindowId parentWindow, std::string staticImage);
  void FormShow();
  const gfx::Rect Image1Box{4, 4, 4 + 152, 4 + 112};

 private:
  std::string staticImage_;
};

}  // namespace show
