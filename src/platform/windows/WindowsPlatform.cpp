#include "platform/windows/WindowsPlatform.h"

namespace platform::windows {

void Install() {
  // Each service of this backend installs itself here.
}

}  // namespace platform::windows
