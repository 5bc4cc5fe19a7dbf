/* Prints the state of the X server's own screen saver: 0 off, 1 on (the
 * screen is blanked), 2 disabled. A program that suspends the screen saver
 * keeps it off however long the display stays idle. */
#include <stdio.h>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

int main(void) {
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) return 2;
  int event = 0, error = 0;
  if (!XScreenSaverQueryExtension(dpy, &event, &error)) return 3;
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  XScreenSaverQueryInfo(dpy, DefaultRootWindow(dpy), info);
  printf("%d\n", info->state);
  XFree(info);
  XCloseDisplay(dpy);
  return 0;
}
