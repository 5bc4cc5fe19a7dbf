#include "platform/headless/HeadlessPlatform.h"

#include <memory>

#include "platform/headless/HeadlessEventLoop.h"

#include "platform/linux/LinuxPictureDecoder.h"
#include "platform/linux/PangoTextRenderer.h"

namespace platform::headless {

void InstallWindows();

void Install() {
  // Each service of this backend installs itself here.
  Service<EventLoop>::Install(std::make_unique<HeadlessEventLoop>());
  Service<PictureDecoder>::Install(linuxos::MakePictureDecoder());
  Service<TextRenderer>::Install(linuxos::MakeTextRenderer());
  InstallWindows();
}

}  // namespace platform::headless
