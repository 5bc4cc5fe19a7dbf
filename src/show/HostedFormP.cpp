/*
 * Plays the show in a child window of a host's window. FormShow starts the folder listing, music,
 * runner and feeds; FormClose takes the show down in a fixed order, and started_ lets a second
 * call do no more than stop the timer. Between the two, SizeTimer polls the host's size through
 * FollowHostSize.
 */
#include "show/HostedFormP.h"

#include "package/FolderItems.h"
#include "platform/Service.h"
#include "show/ShowHelpers.h"
#include "show/ShowSettings.h"
#include "show/SubsystemCalls.h"

namespace show {

namespace {

platform::Windows& Windows() { return platform::Service<platform::Windows>::Get(); }

platform::WindowOptions HostedOptions(platform::WindowId host) {
  platform::WindowOptions o;
  o.title = SurfaceTitle();
  o.borderless = true;
  o.parent = host;
  gfx::Rect area = Windows().ScreenRect(host);
  // At least 1 x 1, so a host rectangle of 0 x 300 gives a window of 1 x 300.
  o.bounds = {0, 0, gfx::IntMax(1, area.Width()), gfx::IntMax(1, area.Height())};
  o.color = 0;
  return o;
}

}  // namespace

THostedForm::THostedForm(platform::WindowId host, bool previewPlay)
    : TShowForm(HostedOptions(host)), host_(host), previewPlay_(previewPlay) {
  SizeTimer.SetInterval(500);
  SizeTimer.OnTimer = [this] { FollowHostSize(); };
}

THostedForm::~THostedForm() {
  try {
    FormClose();
  } catch (...) {
  }
}

void THostedForm::FormShow() {
  Show();
  // The input goes to the host: no message hook, so no exit rules.
  Windows().SetMessageHook(nullptr);
  package::StartFolderListing(cfg::PictureList(), cfg::Settings().ImageSequence);
  // Set before music, runner and feeds start, so that FormClose still cleans up when one of them
  // throws.
  started_ = true;
  if (!previewPlay_) StartMusic();
  Runner = std::make_unique<TRunDovrascreen>(*this, previewPlay_);
  Runner->Display->SetThreaded(true);
  SizeTimer.SetEnabled(true);
  if (!previewPlay_) StartFeeds(*this, Panel(), 2);
}

void THostedForm::FormClose() {
  SizeTimer.SetEnabled(false);
  if (!started_) return;
  started_ = false;
  try {
    Hide();
  } catch (...) {
  }
  if (!previewPlay_) {
    try {
      StopMusic();
    } catch (...) {
    }
  }
  // The runner is only stopped here and freed after the feeds, so its timer starts no picture
  // while they stop.
  try {
    if (Runner) {
      Runner->PictureTimer.SetEnabled(false);
      Runner->Display->StopTransition();
    }
  } catch (...) {
  }
  try {
    ClearHarvestQueue();
  } catch (...) {
  }
  if (!previewPlay_) {
    try {
      StopFeeds();
    } catch (...) {
    }
  }
  try {
    Runner.reset();
  } catch (...) {
  }
  Runner.reset();
}

void THostedForm::FollowHostSize() {
  gfx::Rect area = Windows().ScreenRect(host_);
  if (area.IsEmpty()) return;  // the host is going away; its end closes us
  gfx::Point client = Windows().ClientSize(Handle());
  if (client.x == area.Width() && client.y == area.Height()) return;
  // The origin stays 0, 0 because a child is placed relative to its host.
  Windows().SetBounds(Handle(), {0, 0, area.Width(), area.Height()});
  Layout();
}

}  // namespace show
