// The event loop of Linux: the GLib default main context and main loop.
#pragma once

#include <memory>

#include "platform/EventLoop.h"

namespace platform::linuxos {

std::unique_ptr<EventLoop> MakeEventLoop();

}  // namespace platform::linuxos
