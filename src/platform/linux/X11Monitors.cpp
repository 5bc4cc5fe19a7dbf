// Monitors from the X server's Xinerama heads. The toolkit reads monitors
// through RandR only; a server that places its screens side by side with
// Xinerama alone (no RandR monitors) is described here instead.
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>

#include <vector>

#include "platform/Window.h"
#include "platform/linux/GtkInternal.h"

namespace platform::linuxos {

std::vector<Monitor> X11XineramaHeads() {
  std::vector<Monitor> heads;
  if (!EnsureGtk()) return heads;
  Display* dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  int event = 0, error = 0;
  if (!XineramaQueryExtension(dpy, &event, &error) || !XineramaIsActive(dpy)) return heads;
  int n = 0;
  XineramaScreenInfo* info = XineramaQueryScreens(dpy, &n);
  for (int i = 0; i < n; ++i) {
    heads.push_back({{info[i].x_org, info[i].y_org, info[i].x_org + info[i].width, info[i].y_org + info[i].height},
                     i == 0});
  }
  if (info) XFree(info);
  return heads;
}

}  // namespace platform::linuxos
