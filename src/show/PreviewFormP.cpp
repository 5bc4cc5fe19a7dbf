/*
 * Puts a window into a foreign preview area and fills it with a running show or one still picture.
 * The base constructor creates the window at its design size, measures its frame and moves it
 * through PlaceInParent. The derived FormShow then makes it visible and adds the content.
 */
#include "show/PreviewFormP.h"

#include "package/FolderItems.h"
#include "platform/Service.h"
#include "show/ShowHelpers.h"
#include "show/ShowSettings.h"
#include "transitions/PictureComposer.h"

namespace show {

gfx::Rect PlaceInParent(int width, int height, int clientWidth, int clientHeight, const gfx::Rect& parent) {
  // Both offsets are the frame's size made negative: outer 527 x 422 with client 517 x 392 gives
  // left -10 and top -30. A 152 x 112 parent then yields {-10, -30, 162, 122}, 10 past its right
  // and bottom edges.
  const int top = clientHeight - height;
  const int left = clientWidth - width;
  const int w = parent.Width() - left + 10;
  const int h = parent.Height() - top + 10;
  return {left, top, left + w, top + h};
}

namespace {
platform::WindowOptions PreviewOptions(platform::WindowId parent, const std::string& caption, int w, int h) {
  platform::WindowOptions o;
  o.title = caption;
  o.borderless = false;
  o.parent = parent;
  o.bounds = {0, 0, w, h};
  o.color = 0;
  return o;
}
}  // namespace

TPreviewBase::TPreviewBase(platform::WindowId parentWindow, const std::string& caption, int designWidth,
                           int designHeight)
    : TShowForm(PreviewOptions(parentWindow, caption, designWidth, designHeight)), parentWindow_(parentWindow) {
  PlaceInParentWindow();
}

void TPreviewBase::PlaceInParentWindow() {
  if (parentWindow_ == 0) return;
  auto& win = platform::Service<platform::Windows>::Get();
  gfx::Rect outer = win.Bounds(Handle());
  gfx::Point client = win.ClientSize(Handle());
  gfx::Rect area = win.ScreenRect(parentWindow_);
  win.SetBounds(Handle(), PlaceInParent(outer.Width(), outer.Height(), client.x, client.y, area));
}

TPreviewForm::TPreviewForm(platform::WindowId parentWindow) : TPreviewBase(parentWindow, SurfaceTitle("preview"), 517, 392) {}

TPreviewForm::~TPreviewForm() { Runner.reset(); }

void TPreviewForm::FormShow() {
  Show();
  package::StartFolderListing(cfg::PictureList(), cfg::Settings().ImageSequence);
  // Preview mode makes the runner leave out captions, the background picture and pan and zoom.
  Runner = std::make_unique<TRunDovrascreen>(*this, true);
}

TCommercePreviewForm::TCommercePreviewForm(platform::WindowId parentWindow, std::string staticImage)
    : TPreviewBase(parentWindow, SurfaceTitle("preview"), 696, 480), staticImage_(std::move(staticImage)) {}

void TCommercePreviewForm::FormShow() {
  Show();
  try {
    gfx::Bitmap picture;
    if (transitions::LoadPictureFile(Color, picture, staticImage_)) SetImage(&picture, Image1Box);
  } catch (...) {
  }
}

}  // namespace show
