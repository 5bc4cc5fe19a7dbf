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
// Plays inside `host` (a window XScreenSaver hands over) until the host
// window goes away or the process is asked to end; `previewPlay` plays as
// the preview windows do. Nothing when the window does not exist.
void RunHosted(platform::WindowId host, bool previewPlay);

}  // namespace app
