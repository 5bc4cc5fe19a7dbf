/* A plain white X window to play a preview inside (the part of a desktop's
 * screensaver settings that hands its preview area over by window id).
 * Prints the window id in decimal, then stays until killed. */
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <X11/Xlib.h>

int main(int argc, char** argv) {
  int x = argc > 1 ? atoi(argv[1]) : 100, y = argc > 2 ? atoi(argv[2]) : 100;
  int w = argc > 3 ? atoi(argv[3]) : 200, h = argc > 4 ? atoi(argv[4]) : 150;
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) return 1;
  int screen = DefaultScreen(dpy);
  XSetWindowAttributes attrs;
  attrs.background_pixel = WhitePixel(dpy, screen);
  attrs.override_redirect = True;
  Window win = XCreateWindow(dpy, RootWindow(dpy, screen), x, y, (unsigned)w, (unsigned)h, 0, CopyFromParent,
                             InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &attrs);
  XMapWindow(dpy, win);
  XSync(dpy, False);
  printf("%lu\n", (unsigned long)win);
  fflush(stdout);
  for (;;) {
    while (XPending(dpy)) {
      XEvent e;
      XNextEvent(dpy, &e);
    }
    usleep(50000);
  }
}
