// Keeping the desktop's idle managers from blanking over a running show.
//
// Besides the X server's own screen saver (X11ScreenSaver.cpp), a desktop
// may run idle managers of its own that ignore it:
// - XScreenSaver counts idle time itself; a program keeps it from blanking
//   by sending its deactivate request, which restarts the idle count,
//   again and again within XScreenSaver's shortest timeout (one minute), as
//   video players do.
// - GNOME, KDE, xfce4-screensaver and xscreensaver-systemd take an
//   inhibition over the session bus (org.freedesktop.ScreenSaver Inhibit),
//   held until UnInhibit or until the program's bus connection closes.
// - Wayland compositors take an idle inhibitor on a surface that is shown
//   (WaylandInhibitIdle, the Wayland part of the window service).
// Every one is started when the show starts and released when it ends.
#include <gio/gio.h>
#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/linux/GtkInternal.h"

namespace platform::linuxos {

namespace {

// XScreenSaver's shortest timeout is one minute: a request every 20 seconds
// comes well within it even when the machine is busy.
constexpr guint kDeactivateSeconds = 20;

guint gHeartbeat = 0;
std::string gCommand;  // xscreensaver-command on the PATH ("" when none)

void SendDeactivate() {
  if (gCommand.empty()) return;
  // Started and forgotten: the request comes back at once, with or
  // without a daemon (without one it only fails).
  gchar* argv[] = {const_cast<gchar*>(gCommand.c_str()), const_cast<gchar*>("-deactivate"), nullptr};
  g_spawn_async(nullptr, argv, nullptr,
                GSpawnFlags(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL | G_SPAWN_STDIN_FROM_DEV_NULL),
                nullptr, nullptr, nullptr, nullptr);
}

gboolean OnHeartbeat(gpointer) {
  SendDeactivate();
  return G_SOURCE_CONTINUE;
}

// The session bus inhibition. The call runs asynchronously (a bus without
// the service must not hold the show up); the cookie comes in the reply.
struct BusInhibit {
  GDBusConnection* bus = nullptr;
  guint32 cookie = 0;
  bool pending = false;   // Inhibit sent, no reply yet
  bool released = true;   // the show ended (a late cookie is given back at once)
};
BusInhibit gBus;

// The session bus only when one is there: without an address GIO would
// otherwise start a bus of its own for the X display (dbus-launch).
GDBusConnection* SessionBus() {
  if (gBus.bus) return gBus.bus;
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  bool have = address && *address;
  if (!have) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    have = runtime && *runtime && g_file_test((std::string(runtime) + "/bus").c_str(), G_FILE_TEST_EXISTS);
  }
  if (!have) return nullptr;
  GError* error = nullptr;
  gBus.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (error) g_error_free(error);
  if (gBus.bus) g_dbus_connection_set_exit_on_close(gBus.bus, FALSE);
  return gBus.bus;
}

void SendUnInhibit(guint32 cookie) {
  if (!gBus.bus || cookie == 0) return;
  g_dbus_connection_call(gBus.bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                         "org.freedesktop.ScreenSaver", "UnInhibit", g_variant_new("(u)", cookie), nullptr,
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, nullptr, nullptr);
  // Sent now: the process may end right after the show.
  g_dbus_connection_flush_sync(gBus.bus, nullptr, nullptr);
}

void OnInhibitReply(GObject* source, GAsyncResult* result, gpointer) {
  gBus.pending = false;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (error) g_error_free(error);  // no such service on this desktop
  if (!reply) return;
  guint32 cookie = 0;
  if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(u)"))) g_variant_get(reply, "(u)", &cookie);
  g_variant_unref(reply);
  if (gBus.released) {
    SendUnInhibit(cookie);  // the show ended before the reply came
  } else {
    gBus.cookie = cookie;
  }
}

void StartBusInhibit() {
  gBus.released = false;
  if (gBus.pending || gBus.cookie) return;
  GDBusConnection* bus = SessionBus();
  if (!bus) return;
  gBus.pending = true;
  g_dbus_connection_call(bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                         "org.freedesktop.ScreenSaver", "Inhibit",
                         g_variant_new("(ss)", "imagesaver", "A slideshow is playing"), G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, &OnInhibitReply, nullptr);
}

void StopBusInhibit() {
  gBus.released = true;
  const guint32 cookie = gBus.cookie;
  gBus.cookie = 0;
  SendUnInhibit(cookie);
}

}  // namespace

void SetDesktopIdleInhibited(bool inhibited) {
  if (inhibited) {
    if (gHeartbeat == 0) {
      gchar* found = g_find_program_in_path("xscreensaver-command");
      gCommand = found ? found : "";
      g_free(found);
      // Only on X11: XScreenSaver needs an X display.
      if (!gCommand.empty() && std::getenv("DISPLAY") && *std::getenv("DISPLAY")) {
        SendDeactivate();
        gHeartbeat = g_timeout_add_seconds(kDeactivateSeconds, &OnHeartbeat, nullptr);
      }
    }
    StartBusInhibit();
  } else {
    if (gHeartbeat) g_source_remove(gHeartbeat);
    gHeartbeat = 0;
    StopBusInhibit();
  }
}

}  // namespace platform::linuxos
