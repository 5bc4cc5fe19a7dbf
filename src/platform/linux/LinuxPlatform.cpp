#include "platform/linux/LinuxPlatform.h"

namespace platform::linuxos {

void Install() {
  // Each service of this backend installs itself here.
}

}  // namespace platform::linuxos
