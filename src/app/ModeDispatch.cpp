#include "app/ModeDispatch.h"

#include <iostream>
#include <memory>

#include "package/MediaLists.h"
#include "package/Package.h"
#include "platform/EventLoop.h"
#include "platform/Service.h"
#include "settings/SaverSettings.h"
#include "show/FullscreenFormP.h"
#include "show/PreviewFormP.h"
#include "app/CreatedImageSaver.h"
#include "app/InstallCommand.h"
#include "platform/ConfigDialog.h"
#include "settings/ImageConfigFormP.h"
#include "show/HostedFormP.h"

namespace app {

namespace {

platform::EventLoop& Loop() { return platform::Service<platform::EventLoop>::Get(); }

// The mode's window has ended: the loop ends, and so does an extraction
// under way (which may be what the loop is waiting in).
void QuitMode() {
  ModeEnding = true;
  Loop().Quit();
}

// Sets EndCurrentMode for the lifetime of a mode's window.
struct EndOfMode {
  explicit EndOfMode(std::function<void()> end) { EndCurrentMode = std::move(end); }
  ~EndOfMode() { EndCurrentMode = nullptr; }
  EndOfMode(const EndOfMode&) = delete;
  EndOfMode& operator=(const EndOfMode&) = delete;
};

void RunPreview(platform::WindowId parentWindow) {
  // The preview area went away before the preview started (the settings
  // page closed): nothing to play in, and no window to leave behind.
  if (parentWindow != 0 && platform::Service<platform::Windows>::Get().ScreenRect(parentWindow).IsEmpty()) {
    std::cerr << "imagesaver: the preview's window " << parentWindow << " does not exist\n";
    return;
  }
  auto& s = settings::SaverSettings;
  std::string still = s.Build_StaticImage;
  ModeEnding = false;
  EndOfMode end(QuitMode);
  if (s.Build_UseStaticPreview && package::ResolveMediaItem(still)) {
    s.Build_StaticImage = still;
    show::TCommercePreviewForm form(parentWindow, still);
    form.OnClosed = QuitMode;
    form.FormShow();
    Loop().Run();
  } else {
    show::TPreviewForm form(parentWindow);
    form.OnClosed = QuitMode;
    form.FormShow();
    Loop().Run();
  }
}

}  // namespace

void RunShow(platform::WindowId parentWindow) {
  ModeEnding = false;
  show::TFullscreenForm form(parentWindow);
  form.OnCloseDone = QuitMode;
  EndOfMode end([&form] {
    if (!form.IsClosed()) form.TryExit();
  });
  form.FormShow();
  if (!form.IsClosed()) Loop().Run();
}

void RunHosted(platform::WindowId host, bool previewPlay) {
  // A window that does not exist (any more) has nothing to play in.
  if (platform::Service<platform::Windows>::Get().ScreenRect(host).IsEmpty()) return;
  ModeEnding = false;
  show::THostedForm form(host, previewPlay);
  bool ended = false;
  auto end = [&ended] {
    ended = true;
    QuitMode();
  };
  form.OnClosed = end;  // the host window went away
  EndOfMode endOfMode(end);
  form.FormShow();
  if (!ended) Loop().Run();
  form.FormClose();
}

int DispatchMode(int saverMode, platform::WindowId parentWindow, platform::WindowId previousForeground) {
  // A window handed over by XScreenSaver comes first: the run plays in it,
  // whatever the program's name.
  if (HostWindow != 0) {
    RunHosted(HostWindow, HostIsPreview);
    return 0;
  }
  if (package::DirectPlay) {
    RunShow(parentWindow);
    return 0;
  }
  if (saverMode == 5 && parentWindow != 0) {
    ChangePassword();
    return 0;
  }
  switch (saverMode) {
    case 1:
    case 2: {
      settings::TDistributeConfigForm form;
      EndOfMode end([] { platform::Service<platform::ConfigDialog>::Get().CloseWindow(); });
      form.FormShow();
      form.ShowModal();
      break;
    }
    case 3:
      RunShow(parentWindow);
      if (previousForeground != 0) {
        platform::Service<platform::Windows>::Get().SetForegroundWindow(previousForeground);
      }
      break;
    case 4:
      RunPreview(parentWindow);
      break;
    default:
      break;  // mode 5 without a window: nothing to do
  }
  return 0;
}

}  // namespace app
