// Small window helpers of the show and of the parts that run during it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Window.h"

namespace show {

// Puts the window on the topmost layer (on) or off it, without moving,
// resizing or activating it.
void SetTopmost(platform::WindowId window, bool on);
// True when the key is down now.
bool IsKeyDown(int virtualKey);
// Waits `ms` milliseconds while dispatching the main thread's messages, so
// timers and window events run meanwhile. Dispatches at least once and
// never sleeps between passes; a wrap of the tick count is harmless.
void WaitProcessingMessages(std::uint32_t ms);

// The title of a show surface as a user sees it in a task list or a window
// switcher: the saver's title, followed by `role` ("preview", ...) when
// given; "Image Saver" stands in for a saver without a title.
std::string SurfaceTitle(const std::string& role = {});

}  // namespace show
