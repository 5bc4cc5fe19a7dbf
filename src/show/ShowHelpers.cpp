#include "show/ShowHelpers.h"

#include "platform/EventLoop.h"
#include "platform/Service.h"

namespace show {

void SetTopmost(platform::WindowId window, bool on) {
  platform::Service<platform::Windows>::Get().SetTopmost(window, on);
}

bool IsKeyDown(int virtualKey) { return platform::Service<platform::Windows>::Get().IsKeyDown(virtualKey); }

void WaitProcessingMessages(std::uint32_t ms) {
  auto& loop = platform::Service<platform::EventLoop>::Get();
  const std::uint32_t start = loop.TickCount();
  do {
    loop.ProcessMessages();
  } while (std::uint32_t(loop.TickCount() - start) < ms);
}

}  // namespace show
