// While a show runs, the X screen saver and display power saving (DPMS) are
// suspended; afterwards the state found before is given back.
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>

#include "platform/linux/GtkInternal.h"

namespace platform::linuxos {

namespace {
bool gSuspended = false;
bool gDpmsWasOn = false;
}  // namespace

void X11SetScreenSaverSuspended(bool suspended) {
  if (suspended == gSuspended || !EnsureGtk()) return;
  Display* dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  int event = 0, error = 0;
  if (XScreenSaverQueryExtension(dpy, &event, &error)) XScreenSaverSuspend(dpy, suspended ? True : False);
  if (DPMSQueryExtension(dpy, &event, &error) && DPMSCapable(dpy)) {
    if (suspended) {
      CARD16 level = 0;
      BOOL on = False;
      DPMSInfo(dpy, &level, &on);
      gDpmsWasOn = on;
      if (on) DPMSDisable(dpy);
    } else if (gDpmsWasOn) {
      DPMSEnable(dpy);
    }
  }
  XFlush(dpy);
  gSuspended = suspended;
}

}  // namespace platform::linuxos
