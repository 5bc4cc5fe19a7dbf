#include "platform/headless/HeadlessPlatform.h"

namespace platform::headless {

void Install() {
  // Each service of this backend installs itself here.
}

}  // namespace platform::headless
