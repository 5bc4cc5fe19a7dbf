// THostedForm: the show played inside a window that another program hands
// over, as XScreenSaver does with its hacks. The engine makes a child window
// that fills the host window and follows its size; it has no top-level window
// of its own, covers no other monitor and leaves the screen saver, the cursor
// and all input to the host (the exit rules do not apply: the host ends the
// run). XScreenSaver's own window gets the full show; the preview area of its
// settings program gets the play of the preview windows.
#pragma once

#include <memory>

#include "platform/Window.h"
#include "show/RunDovrascreen.h"
#include "show/ShowForm.h"
#include "show/Timer.h"

namespace show {

class THostedForm : public TShowForm {
 public:
  // A hidden child of `host` at the host's size. `previewPlay`: a runner in
  // preview mode, no music and no feeds.
  THostedForm(platform::WindowId host, bool previewPlay);
  ~THostedForm() override;

  // Shows the window and starts the play (the runner's first picture comes
  // at the runner's first tick), the music and the feeds.
  void FormShow();
  // Stops everything FormShow started; called by the destructor at the latest.
  void FormClose();

  // Sizes the window to the host's client area when that changed; the size
  // timer calls it twice a second.
  void FollowHostSize();

  platform::WindowId HostWindow() const { return host_; }
  bool PreviewPlay() const { return previewPlay_; }
  std::unique_ptr<TRunDovrascreen> Runner;
  TTimer SizeTimer;

 private:
  platform::WindowId host_;
  bool previewPlay_;
  bool started_ = false;
};

}  // namespace show
