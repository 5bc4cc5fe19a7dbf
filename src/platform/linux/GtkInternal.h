// Shared by the GTK/X11 files of the Linux window service.
#pragma once

#include <gdk/gdk.h>

#include <string>
#include <vector>

#include "platform/Window.h"

namespace platform::linuxos {

// Initialises GTK once, on the main thread: on Wayland in a Wayland session,
// else on X11; false without a display (DisplayFailure says why).
bool EnsureGtk();
// What a run that plays inside a foreign window says under Wayland.
extern const char kNeedsX11[];
// The reason the display could not be opened ("" while it could).
const std::string& DisplayFailure();
// Before EnsureGtk: this run needs X11 (it plays in a foreign X window).
void RequireX11();
// The toolkit runs on X11 / on Wayland (false both before EnsureGtk).
bool UsesX11();
bool UsesWayland();

// Windows virtual-key code of a key event: keypad keys as the modifier
// state makes them (NumLock on: 96-105 and 110), every other key by its
// unshifted symbol, so that the plus key of the main keyboard is 187 with or
// without Shift. 0xFF for a key without a code.
int VirtualKeyOf(const GdkEventKey* event);
int VirtualKeyOfKey(GdkKeymap* keymap, guint keycode, guint state, gint group);
// The X key symbol that a virtual-key code stands for (0 when none).
unsigned long KeysymOfVirtualKey(int virtualKey);
// True when the key is held down now.
bool X11IsKeyDown(int virtualKey);

// Desktop services over X11.
void X11SetScreenSaverSuspended(bool suspended);
// Keeps the desktop's idle managers (XScreenSaver, the session bus's
// screen saver service) from blanking while a show runs, and releases them.
void SetDesktopIdleInhibited(bool inhibited);
// An idle inhibitor of the Wayland compositor on the window's surface
// (nullptr when the compositor offers none), and its release.
void* WaylandInhibitIdle(GdkWindow* window);
void WaylandReleaseIdle(void* inhibitor);
// Switches display power saving on again when a run that had switched it
// off ended without giving it back; called once the display is open.
void X11RepairDisplayPower();
unsigned long X11FocusWindow();
// The Xinerama heads, the first one primary (empty without Xinerama).
std::vector<Monitor> X11XineramaHeads();
void X11FocusWindowSet(unsigned long window);

}  // namespace platform::linuxos
