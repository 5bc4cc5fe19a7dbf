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
#include "app/InstallCommand.h"
#include "settings/ImageConfigFormP.h"

namespace app {

namespace {

platform::EventLoop& Loop() { return platform::Service<platform::EventLoop>::Get(); }

void RunPreview(platform::WindowId parentWindow) {
  auto& s = settings::SaverSettings;
  std::string still = s.Build_StaticImage;
  if (s.Build_UseStaticPreview && package::ResolveMediaItem(still)) {
    s.Build_StaticImage = still;
    show::TCommercePreviewForm form(parentWindow, still);
    form.OnClosed = [] { Loop().Quit(); };
    form.FormShow();
    Loop().Run();
  } else {
    show::TPreviewForm form(parentWindow);
    form.OnClosed = [] { Loop().Quit(); };
    form.FormShow();
    Loop().Run();
  }
}

}  // namespace

void RunShow(platform::WindowId parentWindow) {
  show::TFullscreenForm form(parentWindow);
  form.OnCloseDone = [] { Loop().Quit(); };
  form.FormShow();
  if (!form.IsClosed()) Loop().Run();
}

int DispatchMode(int saverMode, platform::WindowId parentWindow, platform::WindowId previousForeground) {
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
