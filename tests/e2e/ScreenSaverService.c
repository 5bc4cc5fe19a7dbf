/* A stand-in for a desktop's screen saver service on the session bus
 * (org.freedesktop.ScreenSaver, as GNOME, KDE and xscreensaver-systemd
 * offer it): it writes a line for every Inhibit ("inhibit <cookie> <name>")
 * and UnInhibit ("uninhibit <cookie>"), and for an inhibiting client that
 * leaves the bus without UnInhibit ("vanished <cookie>").
 * Usage: e2e_screensaver_service (runs until killed; "ready" once owned) */
#include <gio/gio.h>
#include <stdio.h>
#include <string.h>

static const char kXml[] =
    "<node><interface name='org.freedesktop.ScreenSaver'>"
    "<method name='Inhibit'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='UnInhibit'><arg type='u' direction='in'/></method>"
    "</interface></node>";

static guint32 next_cookie = 7;

typedef struct {
  guint32 cookie;
  guint watch;
} Holder;

static void on_vanished(GDBusConnection *c, const gchar *name, gpointer data) {
  Holder *h = data;
  (void)c;
  (void)name;
  if (h->cookie) printf("vanished %u\n", h->cookie);
  fflush(stdout);
  h->cookie = 0;
}

static GHashTable *holders; /* cookie -> Holder */

static void on_call(GDBusConnection *c, const gchar *sender, const gchar *path, const gchar *iface,
                    const gchar *method, GVariant *params, GDBusMethodInvocation *inv, gpointer data) {
  (void)path;
  (void)iface;
  (void)data;
  if (strcmp(method, "Inhibit") == 0) {
    const gchar *app = NULL, *reason = NULL;
    g_variant_get(params, "(&s&s)", &app, &reason);
    guint32 cookie = next_cookie++;
    Holder *h = g_new0(Holder, 1);
    h->cookie = cookie;
    h->watch = g_bus_watch_name_on_connection(c, sender, G_BUS_NAME_WATCHER_FLAGS_NONE, NULL, on_vanished, h, NULL);
    g_hash_table_insert(holders, GUINT_TO_POINTER(cookie), h);
    printf("inhibit %u %s\n", cookie, app);
    fflush(stdout);
    g_dbus_method_invocation_return_value(inv, g_variant_new("(u)", cookie));
  } else {
    guint32 cookie = 0;
    g_variant_get(params, "(u)", &cookie);
    Holder *h = g_hash_table_lookup(holders, GUINT_TO_POINTER(cookie));
    if (h) h->cookie = 0;
    printf("uninhibit %u\n", cookie);
    fflush(stdout);
    g_dbus_method_invocation_return_value(inv, NULL);
  }
}

static const GDBusInterfaceVTable kVTable = {on_call, NULL, NULL, {0}};

static void on_acquired(GDBusConnection *c, const gchar *name, gpointer data) {
  (void)c;
  (void)name;
  (void)data;
  printf("ready\n");
  fflush(stdout);
}

static void on_bus(GDBusConnection *c, const gchar *name, gpointer data) {
  GDBusNodeInfo *info = data;
  (void)name;
  g_dbus_connection_register_object(c, "/org/freedesktop/ScreenSaver", info->interfaces[0], &kVTable, NULL, NULL,
                                    NULL);
}

int main(void) {
  holders = g_hash_table_new(g_direct_hash, g_direct_equal);
  GDBusNodeInfo *info = g_dbus_node_info_new_for_xml(kXml, NULL);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.ScreenSaver", G_BUS_NAME_OWNER_FLAGS_NONE, on_bus, on_acquired,
                 NULL, info, NULL);
  g_main_loop_run(g_main_loop_new(NULL, FALSE));
  return 0;
}
