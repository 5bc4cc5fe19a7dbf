#include "platform/windows/WindowsPlatform.h"

#include "platform/Service.h"
#include "platform/windows/WindowsFoundation.h"
#include "platform/windows/WindowsServices.h"

namespace platform::windows {

void InstallProcess();
void InstallConfigDialog();

void Install() {
  // Each service of this backend installs itself here.
  Service<Paths>::Install(MakePaths());
  Service<Registry>::Install(MakeRegistry());
  Service<IniProfile>::Install(MakeIniProfile());
  Service<NamedMutex>::Install(MakeNamedMutex());
  Service<ShellDisplayName>::Install(MakeShellDisplayName());
  Service<EventLoop>::Install(MakeEventLoop());
  Service<PictureDecoder>::Install(MakePictureDecoder());
  Service<TextRenderer>::Install(MakeTextRenderer());
  Service<Windows>::Install(MakeWindows());
  InstallProcess();
  InstallConfigDialog();
}

}  // namespace platform::windows
