#include "platform/linux/LinuxPlatform.h"

#include "platform/linux/GlibEventLoop.h"

#include "platform/linux/LinuxPictureDecoder.h"
#include "platform/linux/PangoTextRenderer.h"

namespace platform::linuxos {

void InstallWindows();

void Install() {
  // Each service of this backend installs itself here.
  Service<EventLoop>::Install(MakeEventLoop());
  Service<PictureDecoder>::Install(MakePictureDecoder());
  Service<TextRenderer>::Install(MakeTextRenderer());
  InstallWindows();
}

}  // namespace platform::linuxos
