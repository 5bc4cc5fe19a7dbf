// Wayland's idle-inhibit protocol: while a surface of ours that holds an
// inhibitor is shown, the compositor does not blank the screen, lock it or
// run its idle commands (swayidle, hypridle and the compositors' own
// screen savers wait too).
#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <cstring>

#include "platform/linux/GtkInternal.h"

#if defined(IMAGESAVER_WAYLAND_IDLE_INHIBIT) && defined(GDK_WINDOWING_WAYLAND)
#include <wayland-client.h>

#include "idle-inhibit-client.h"

namespace platform::linuxos {

namespace {

zwp_idle_inhibit_manager_v1* gManager = nullptr;
bool gLooked = false;

void OnGlobal(void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
  if (std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) == 0 && !gManager) {
    gManager = static_cast<zwp_idle_inhibit_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
  }
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener{&OnGlobal, &OnGlobalRemove};

// The compositor's inhibit manager (nullptr when it has none), looked up
// once on a queue of our own, so that the toolkit's events wait meanwhile.
zwp_idle_inhibit_manager_v1* Manager() {
  if (gLooked) return gManager;
  gLooked = true;
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_WAYLAND_DISPLAY(display)) return nullptr;
  wl_display* wl = gdk_wayland_display_get_wl_display(display);
  wl_event_queue* queue = wl_display_create_queue(wl);
  wl_registry* registry = wl_display_get_registry(wl);
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(registry), queue);
  wl_registry_add_listener(registry, &kRegistryListener, nullptr);
  wl_display_roundtrip_queue(wl, queue);
  if (gManager) wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(gManager), nullptr);
  wl_registry_destroy(registry);
  wl_event_queue_destroy(queue);
  return gManager;
}

}  // namespace

void* WaylandInhibitIdle(GdkWindow* window) {
  if (!window || !GDK_IS_WAYLAND_WINDOW(window)) return nullptr;
  zwp_idle_inhibit_manager_v1* manager = Manager();
  wl_surface* surface = gdk_wayland_window_get_wl_surface(window);
  if (!manager || !surface) return nullptr;
  zwp_idle_inhibitor_v1* inhibitor = zwp_idle_inhibit_manager_v1_create_inhibitor(manager, surface);
  wl_display_flush(gdk_wayland_display_get_wl_display(gdk_window_get_display(window)));
  return inhibitor;
}

void WaylandReleaseIdle(void* inhibitor) {
  if (!inhibitor) return;
  zwp_idle_inhibitor_v1_destroy(static_cast<zwp_idle_inhibitor_v1*>(inhibitor));
  if (GdkDisplay* display = gdk_display_get_default(); display && GDK_IS_WAYLAND_DISPLAY(display))
    wl_display_flush(gdk_wayland_display_get_wl_display(display));
}

}  // namespace platform::linuxos

#else

namespace platform::linuxos {

// Built without the protocol's code: no inhibitor.
void* WaylandInhibitIdle(GdkWindow*) { return nullptr; }
void WaylandReleaseIdle(void*) {}

}  // namespace platform::linuxos

#endif
