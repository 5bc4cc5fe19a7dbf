#include "platform/linux/LinuxPlatform.h"

#include "platform/linux/GlibEventLoop.h"

#include <memory>

#include "platform/Service.h"
#include "platform/PortableIniProfile.h"
#include "platform/linux/LinuxFoundation.h"
#include "platform/linux/LinuxPictureDecoder.h"
#include "platform/linux/PangoTextRenderer.h"

namespace platform::linuxos {

void InstallWindows();

void Install() {
  // Each service of this backend installs itself here.
  Service<Paths>::Install(MakePaths());
  Service<Registry>::Install(MakeRegistry());
  Service<IniProfile>::Install(std::make_unique<PortableIniProfile>());
  Service<NamedMutex>::Install(MakeNamedMutex());
  Service<ShellDisplayName>::Install(MakeShellDisplayName());
  Service<EventLoop>::Install(MakeEventLoop());
  Service<PictureDecoder>::Install(MakePictureDecoder());
  Service<TextRenderer>::Install(MakeTextRenderer());
  InstallWindows();
}

}  // namespace platform::linuxos
