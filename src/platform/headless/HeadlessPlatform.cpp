#include "platform/headless/HeadlessPlatform.h"

#include "platform/linux/LinuxPictureDecoder.h"
#include "platform/linux/PangoTextRenderer.h"

namespace platform::headless {

void InstallWindows();

void Install() {
  // Each service of this backend installs itself here.
  Service<PictureDecoder>::Install(linuxos::MakePictureDecoder());
  Service<TextRenderer>::Install(linuxos::MakeTextRenderer());
  InstallWindows();
}

}  // namespace platform::headless
