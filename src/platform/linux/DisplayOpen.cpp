// Opening the display the toolkit runs on, once, on the main thread.
//
// A native Wayland client when the session is Wayland (WAYLAND_DISPLAY),
// else an X11 client. Runs that play inside a foreign window (XScreenSaver's
// hack mode, the /p preview) need X11, whatever the session.
//
// An X server refuses connections for a moment while it starts, and while
// it resets after its last client left (Xvfb and Xephyr do so by default);
// a busy machine stretches that moment, so a refusal is tried again for a
// few seconds before the run gives up, and then says why: no server on the
// display's socket, or a server that refused the connection (an authority
// file without the display's key, or the server's limit of clients; Xlib
// writes the server's own words above).
#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#include <gtk/gtk.h>
#include <X11/Xlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/linux/GtkInternal.h"

namespace platform::linuxos {

const char kNeedsX11[] =
    "this run plays inside a window of another program, which takes an X11 display (DISPLAY); under Wayland it "
    "cannot run: use XScreenSaver on X11, or a Wayland idle manager's command (see the README)";

namespace {

int gState = -1;  // -1 not tried, 0 failed, 1 open
bool gX11Only = false;
bool gWayland = false;
std::string gFailure;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + t.tv_nsec / 1e9;
}

// Whether anything listens on the local socket of a display ":N[.S]";
// "" when it does (or the display is not a local one), else the reason.
std::string LocalSocketFault(const std::string& display) {
  if (display.empty() || display[0] != ':') return {};
  std::string number;
  for (std::size_t i = 1; i < display.size() && display[i] >= '0' && display[i] <= '9'; ++i) number += display[i];
  if (number.empty()) return "the display name is not one";
  const std::string path = "/tmp/.X11-unix/X" + number;
  for (bool abstract : {true, false}) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The abstract name first (Linux servers listen there too), then the file.
    std::memcpy(addr.sun_path + (abstract ? 1 : 0), path.c_str(), path.size());
    socklen_t len = socklen_t(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0;
    const int err = errno;
    close(fd);
    if (ok) return {};
    if (!abstract) return "no X server listens on " + path + " (" + std::strerror(err) + ")";
  }
  return {};
}

// Opens the X display named in DISPLAY for a moment, trying again while the
// server refuses; the connection stays open (returned) until the toolkit
// holds its own, so that the server does not reset in between.
Display* ProbeX11() {
  const std::string name = Env("DISPLAY");
  const double end = Now() + 5.0;
  for (;;) {
    if (Display* dpy = XOpenDisplay(name.c_str())) return dpy;
    if (Now() >= end) break;
    usleep(100 * 1000);
  }
  std::string why = LocalSocketFault(name);
  if (why.empty()) {
    why = "the X server refused the connection: an authority file without the display's key (XAUTHORITY=" +
          (Env("XAUTHORITY").empty() ? std::string("~/.Xauthority") : Env("XAUTHORITY")) +
          "), or the server's limit of clients";
  }
  gFailure = "cannot open the X display \"" + name + "\": " + why;
  return nullptr;
}

bool OpenX11() {
  if (Env("DISPLAY").empty()) {
    gFailure = Env("WAYLAND_DISPLAY").empty() ? "no display: set DISPLAY to an X server" : kNeedsX11;
    return false;
  }
  Display* probe = ProbeX11();
  if (!probe) return false;
  gdk_set_allowed_backends("x11");
  const bool ok = gtk_init_check(nullptr, nullptr);
  XCloseDisplay(probe);
  if (!ok) gFailure = "cannot open the X display \"" + Env("DISPLAY") + "\" for the toolkit";
  return ok;
}

bool OpenWayland() {
#ifdef GDK_WINDOWING_WAYLAND
  gdk_set_allowed_backends("wayland");
  if (gtk_init_check(nullptr, nullptr)) {
    gWayland = GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default());
    return true;
  }
  gFailure = "cannot open the Wayland display \"" + Env("WAYLAND_DISPLAY") + "\"";
#else
  gFailure = "this build has no Wayland support: set DISPLAY to an X server";
#endif
  return false;
}

}  // namespace

void RequireX11() {
  if (gState < 0) gX11Only = true;
}

bool UsesWayland() { return gState == 1 && gWayland; }

bool EnsureGtk() {
  if (gState < 0) {
    // Everything the engine shows is painted from its own bitmaps: the
    // toolkit needs no OpenGL, whose drivers (the software one and its
    // compiler among them) it would otherwise load at start-up, some 50 MB
    // and twenty libraries. A value the user set is kept.
    g_setenv("GDK_GL", "disable", FALSE);
    bool ok = false;
    if (!gX11Only && !Env("WAYLAND_DISPLAY").empty()) {
      ok = OpenWayland();
      // A Wayland session that cannot be reached: its Xwayland may be.
      if (!ok && !Env("DISPLAY").empty()) ok = OpenX11();
    } else {
      ok = OpenX11();
    }
    gState = ok ? 1 : 0;
    if (ok && !gWayland) X11RepairDisplayPower();
  }
  return gState == 1;
}

bool UsesX11() { return gState == 1 && !gWayland; }

const std::string& DisplayFailure() { return gFailure; }

}  // namespace platform::linuxos
