// The last step of the entry: the one window the run mode needs, the
// message loop until it closes, and the focus given back after a show.
#pragma once

#include <cstdint>

#include "platform/Window.h"

namespace app {

// Creates the window for `saverMode` (or the show at once for a packaged
// saver named *.exe), runs the message loop until that window closes and,
// after a show started by the mode, gives the focus back to
// `previousForeground`. Returns the process exit code.
int DispatchMode(int saverMode, platform::WindowId parentWindow, platform::WindowId previousForeground);

// Plays the show full-screen until it ends (modes 3 and direct play).
void RunShow(platform::WindowId parentWindow);

}  // namespace app
