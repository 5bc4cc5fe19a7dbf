/*
 * Passes the show's window, key and waiting needs on to the platform services and builds window
 * titles from the saver's settings.
 */
#include "show/ShowHelpers.h"

#include "platform/EventLoop.h"
#include "platform/Service.h"
#include "show/ShowSettings.h"
#include "util/Text.h"

namespace show {

std::string SurfaceTitle(const std::string& role) {
  std::string title(util::Trim(cfg::Settings().ScrName));
  if (title.empty()) title = "Image Saver";
  return role.empty() ? title : title + " " + role;
}

void SetTopmost(platform::WindowId window, bool on) {
  platform::Service<platform::Windows>::Get().SetTopmost(window, on);
}

bool IsKeyDown(int virtualKey) { return platform::Service<platform::Windows>::Get().IsKeyDown(virtualKey); }

void WaitProcessingMessages(std::uint32_t ms) {
  auto& loop = platform::Service<platform::EventLoop>::Get();
  // The unsigned difference in the loop survives a wrap: a start of 0xFFFFFFF0 and a later count
  // of 0x10 give 32 ms.
  const std::uint32_t start = loop.TickCount();
  do {
    loop.ProcessMessages();
  } while (std::uint32_t(loop.TickCount() - start) < ms);
}

}  // namespace show
