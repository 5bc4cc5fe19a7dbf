// The window service over GTK 3, on X11 or as a native Wayland client:
// plain GtkWindows painted from the owner's client image, input translated
// to Windows-style messages, the cursor counted as Windows counts it,
// monitors from GdkMonitor. Windows inside foreign windows exist on X11 only.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>

#include <cstring>
#include <map>
#include <set>
#include <memory>

#include "gfx/PixelFormat.h"
#include "platform/Service.h"
#include "platform/Window.h"
#include "platform/linux/GtkInternal.h"

namespace platform::linuxos {

unsigned long X11FocusWindow() {
  if (!EnsureGtk() || !UsesX11()) return 0;
  Display* dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(dpy, &focus, &revert);
  if (focus == PointerRoot || focus == None) return 0;
  return focus;
}

void X11FocusWindowSet(unsigned long window) {
  if (!window || !EnsureGtk() || !UsesX11()) return;
  GdkDisplay* display = gdk_display_get_default();
  gdk_x11_display_error_trap_push(display);
  GdkWindow* foreign = gdk_x11_window_foreign_new_for_display(display, window);
  if (foreign) {
    // Tells the window manager when there is one, else sets the X focus.
    gdk_window_focus(foreign, GDK_CURRENT_TIME);
    g_object_unref(foreign);
  }
  gdk_display_flush(display);
  gdk_x11_display_error_trap_pop_ignored(display);
}

namespace {

class GtkWindows;

struct Win {
  GtkWindows* owner = nullptr;
  WindowId id = 0;
  GtkWidget* widget = nullptr;
  WindowOptions options;
  gfx::Rect bounds;  // outer, as last set or reported
  int clientW = 0, clientH = 0;
  Windows::Painter painter;
  std::function<void()> closed;
  cairo_surface_t* surface = nullptr;  // 32-bit copy of the painted client image
  gint64 lastDraw = 0;                 // when surface was last drawn from (monotonic, µs)
  guint releaseSource = 0;             // the timeout that frees surface when idle
  bool destroying = false;
  void* idleInhibitor = nullptr;  // the Wayland compositor's, while a show runs
};

class GtkWindows : public Windows {
 public:
  ~GtkWindows() override {
    if (filtering_) gdk_window_remove_filter(nullptr, &GtkWindows::OnXEvent, this);
    for (auto& [id, w] : windows_) ReleaseSurface(w.get());
  }

  WindowId Create(const WindowOptions& options) override {
    if (options.parent) RequireX11();
    if (!EnsureGtk()) throw std::runtime_error(DisplayFailure());
    if (options.parent && !UsesX11()) throw std::runtime_error(kNeedsX11);
    auto w = std::make_unique<Win>();
    w->owner = this;
    w->options = options;
    w->bounds = options.bounds;
    w->clientW = options.bounds.Width();
    w->clientH = options.bounds.Height();
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    w->widget = widget;
    gtk_window_set_title(GTK_WINDOW(widget), options.title.c_str());
    gtk_window_set_decorated(GTK_WINDOW(widget), !options.borderless);
    gtk_widget_set_app_paintable(widget, TRUE);
    // Every paint covers its whole area with the client image (or black
    // beyond it), so on X11 it goes straight to the window: an off-screen
    // buffer first would cost the X server a second full copy of every
    // frame. A Wayland surface is always drawn through GTK's own buffer.
    if (UsesX11()) {
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      gtk_widget_set_double_buffered(widget, FALSE);
      G_GNUC_END_IGNORE_DEPRECATIONS
    }
    gtk_widget_set_can_focus(widget, options.takesFocus);
    if (!options.takesFocus) {
      gtk_window_set_accept_focus(GTK_WINDOW(widget), FALSE);
      gtk_window_set_focus_on_map(GTK_WINDOW(widget), FALSE);
      gtk_window_set_skip_taskbar_hint(GTK_WINDOW(widget), TRUE);
      gtk_window_set_skip_pager_hint(GTK_WINDOW(widget), TRUE);
    }
    gtk_window_set_default_size(GTK_WINDOW(widget), gfx::IntMax(1, w->clientW), gfx::IntMax(1, w->clientH));
    gtk_widget_add_events(widget, GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                      GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_SCROLL_MASK |
                                      GDK_STRUCTURE_MASK);
    g_signal_connect(widget, "draw", G_CALLBACK(&GtkWindows::OnDraw), w.get());
    g_signal_connect(widget, "key-press-event", G_CALLBACK(&GtkWindows::OnKey), w.get());
    g_signal_connect(widget, "key-release-event", G_CALLBACK(&GtkWindows::OnKey), w.get());
    g_signal_connect(widget, "motion-notify-event", G_CALLBACK(&GtkWindows::OnMotion), w.get());
    g_signal_connect(widget, "button-press-event", G_CALLBACK(&GtkWindows::OnButton), w.get());
    g_signal_connect(widget, "button-release-event", G_CALLBACK(&GtkWindows::OnButton), w.get());
    g_signal_connect(widget, "scroll-event", G_CALLBACK(&GtkWindows::OnScroll), w.get());
    g_signal_connect(widget, "configure-event", G_CALLBACK(&GtkWindows::OnConfigure), w.get());
    g_signal_connect(widget, "delete-event", G_CALLBACK(&GtkWindows::OnDelete), w.get());
    g_signal_connect(widget, "destroy", G_CALLBACK(&GtkWindows::OnDestroy), w.get());

    GdkRGBA rgba{gfx::RedOf(options.color) / 255.0, gfx::GreenOf(options.color) / 255.0,
                 gfx::BlueOf(options.color) / 255.0, 1.0};
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_widget_override_background_color(widget, GTK_STATE_FLAG_NORMAL, &rgba);
    G_GNUC_END_IGNORE_DEPRECATIONS

    gtk_widget_realize(widget);
    GdkWindow* gdkwin = gtk_widget_get_window(widget);
    bool child = false;
    if (options.parent) {
      GdkDisplay* display = gdk_display_get_default();
      gdk_x11_display_error_trap_push(display);
      GdkWindow* foreign = gdk_x11_window_foreign_new_for_display(display, Window(options.parent));
      if (foreign) {
        // A child of a foreign window (the preview area): reparented before
        // it is ever mapped, so no window manager takes it.
        gdk_window_reparent(gdkwin, foreign, options.bounds.Left, options.bounds.Top);
        child = true;
      }
      gdk_display_flush(display);
      if (gdk_x11_display_error_trap_pop(display) != 0) child = false;
    }
    if (options.parent && !child) {
      // The window to live in is gone (or never was): no window of our own
      // takes its place.
      gtk_widget_destroy(widget);
      throw std::runtime_error("the parent window " + std::to_string(options.parent) + " does not exist");
    }
    if (child && !filtering_) {
      gdk_window_add_filter(nullptr, &GtkWindows::OnXEvent, this);
      filtering_ = true;
    }
    gdk_window_move_resize(gdkwin, options.bounds.Left, options.bounds.Top, gfx::IntMax(1, w->clientW),
                           gfx::IntMax(1, w->clientH));
    if (!child) gtk_window_move(GTK_WINDOW(widget), options.bounds.Left, options.bounds.Top);
    gtk_window_resize(GTK_WINDOW(widget), gfx::IntMax(1, w->clientW), gfx::IntMax(1, w->clientH));

    if (!child && options.alpha != 255) gtk_widget_set_opacity(widget, options.alpha / 255.0);

    // The X window's number on X11; on Wayland, where windows have no
    // numbers, one of our own above the range of X's.
    WindowId id = UsesX11() ? WindowId(GDK_WINDOW_XID(gdkwin)) : WindowId(0x100000000ull + ++waylandIds_);
    w->id = id;
    windows_[id] = std::move(w);
    ApplyCursor(windows_[id].get());
    return id;
  }

  void Destroy(WindowId id) override {
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    std::unique_ptr<Win> w = std::move(it->second);
    windows_.erase(it);
    w->destroying = true;
    WaylandReleaseIdle(w->idleInhibitor);  // before the surface it is on goes
    w->idleInhibitor = nullptr;
    if (w->widget) gtk_widget_destroy(w->widget);
    ReleaseSurface(w.get());
  }

  void Show(WindowId id) override {
    if (Win* w = Find(id)) {
      if (w->options.fullscreen) Fullscreen(w);
      gtk_widget_show(w->widget);
      if (w->options.parent) return;
      if (w->options.takesFocus) {
        gtk_window_present(GTK_WINDOW(w->widget));
      } else if (GdkWindow* gdkwin = gtk_widget_get_window(w->widget)) {
        gdk_window_raise(gdkwin);
      }
    }
  }
  void Hide(WindowId id) override {
    if (Win* w = Find(id)) gtk_widget_hide(w->widget);
  }
  bool IsVisible(WindowId id) const override {
    const Win* w = Find(id);
    return w && gtk_widget_get_visible(w->widget);
  }
  void SetClosedHandler(WindowId id, std::function<void()> handler) override {
    if (Win* w = Find(id)) w->closed = std::move(handler);
  }

  void SetBounds(WindowId id, const gfx::Rect& b) override {
    Win* w = Find(id);
    if (!w) return;
    w->bounds = b;
    w->clientW = b.Width();
    w->clientH = b.Height();
    GdkWindow* gdkwin = gtk_widget_get_window(w->widget);
    if (w->options.parent) {
      gdk_window_move_resize(gdkwin, b.Left, b.Top, gfx::IntMax(1, b.Width()), gfx::IntMax(1, b.Height()));
    } else {
      gtk_window_move(GTK_WINDOW(w->widget), b.Left, b.Top);
    }
    gtk_window_resize(GTK_WINDOW(w->widget), gfx::IntMax(1, b.Width()), gfx::IntMax(1, b.Height()));
    if (w->options.fullscreen && gtk_widget_get_visible(w->widget)) Fullscreen(w);
    gtk_widget_queue_draw(w->widget);
  }
  gfx::Rect Bounds(WindowId id) const override {
    const Win* w = Find(id);
    return w ? w->bounds : gfx::Rect{};
  }
  gfx::Point ClientSize(WindowId id) const override {
    const Win* w = Find(id);
    return w ? gfx::Point{w->clientW, w->clientH} : gfx::Point{};
  }
  gfx::Rect ScreenRect(WindowId id) const override {
    if (!id) return {};
    if (!Find(id)) RequireX11();  // a foreign window: an X11 one
    if (!EnsureGtk()) throw std::runtime_error(DisplayFailure());
    if (!UsesX11()) {
      // Wayland tells no client where its windows are: our own ones are
      // where they were put.
      if (const Win* w = Find(id)) return w->bounds;
      throw std::runtime_error(kNeedsX11);
    }
    Display* dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    GdkDisplay* display = gdk_display_get_default();
    gdk_x11_display_error_trap_push(display);
    XWindowAttributes attrs{};
    Window childRet = 0;
    int x = 0, y = 0;
    bool ok = XGetWindowAttributes(dpy, Window(id), &attrs) &&
              XTranslateCoordinates(dpy, Window(id), attrs.root, 0, 0, &x, &y, &childRet);
    if (gdk_x11_display_error_trap_pop(display) != 0 || !ok) return {};
    return {x, y, x + attrs.width, y + attrs.height};
  }
  void SetTopmost(WindowId id, bool on) override {
    if (Win* w = Find(id)) {
      if (!w->options.parent) gtk_window_set_keep_above(GTK_WINDOW(w->widget), on);
    }
  }

  void SetAlpha(WindowId id, std::uint8_t alpha) override {
    if (Win* w = Find(id); w && !w->options.parent) gtk_widget_set_opacity(w->widget, alpha / 255.0);
  }

  void SetPainter(WindowId id, Painter painter) override {
    if (Win* w = Find(id)) w->painter = std::move(painter);
  }
  void Invalidate(WindowId id, const gfx::Rect& a) override {
    Win* w = Find(id);
    if (!w || a.IsEmpty()) return;
    GdkWindow* gdkwin = gtk_widget_get_window(w->widget);
    GdkRectangle r{a.Left, a.Top, a.Width(), a.Height()};
    if (gdkwin) gdk_window_invalidate_rect(gdkwin, &r, FALSE);
  }
  void InvalidateAll(WindowId id) override {
    if (Win* w = Find(id)) gtk_widget_queue_draw(w->widget);
  }
  void Update(WindowId id) override {
    Win* w = Find(id);
    if (!w) return;
    GdkWindow* gdkwin = gtk_widget_get_window(w->widget);
    if (!gdkwin || !gtk_widget_get_mapped(w->widget)) return;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_process_updates(gdkwin, FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gdk_display_flush(gdk_window_get_display(gdkwin));
  }

  void SetMessageHook(MessageHook hook) override { hook_ = std::move(hook); }
  bool IsKeyDown(int virtualKey) const override {
    if (!UsesX11()) return pressed_.count(virtualKey) != 0;  // Wayland has no query of the keyboard
    return X11IsKeyDown(virtualKey);
  }

  int ShowCursor(bool show) override {
    cursorCount_ += show ? 1 : -1;
    for (auto& [id, w] : windows_) ApplyCursor(w.get());
    return cursorCount_;
  }

  std::vector<Monitor> Monitors() const override {
    std::vector<Monitor> list;
    if (!EnsureGtk()) return list;
    // (On Wayland the monitors' places are the compositor's layout; each
    // show window is put on its monitor as a full-screen window.)
    GdkDisplay* display = gdk_display_get_default();
    int n = gdk_display_get_n_monitors(display);
    bool anyPrimary = false;
    for (int i = 0; i < n; ++i) {
      GdkMonitor* m = gdk_display_get_monitor(display, i);
      GdkRectangle g{};
      gdk_monitor_get_geometry(m, &g);
      bool primary = gdk_monitor_is_primary(m);
      anyPrimary = anyPrimary || primary;
      list.push_back({{g.x, g.y, g.x + g.width, g.y + g.height}, primary});
    }
    if (!anyPrimary && !list.empty()) list.front().primary = true;
    if (list.size() <= 1 && UsesX11()) {
      // One monitor through RandR, but Xinerama may know better.
      std::vector<Monitor> heads = X11XineramaHeads();
      bool distinct = heads.size() > 1;
      for (std::size_t i = 1; i < heads.size() && distinct; ++i) distinct = !(heads[i].bounds == heads[0].bounds);
      if (distinct) return heads;
    }
    return list;
  }
  WindowId ForegroundWindow() const override { return X11FocusWindow(); }
  void SetForegroundWindow(WindowId id) override { X11FocusWindowSet(id); }
  void PlayInForeignWindows() override { RequireX11(); }
  void SetScreenSaverRunning(bool running) override {
    if (UsesX11()) X11SetScreenSaverSuspended(running);
    if (UsesWayland()) {
      // An inhibitor on each full-screen window, which covers its monitor.
      for (auto& [id, w] : windows_) {
        if (running && !w->idleInhibitor && w->widget && w->options.fullscreen)
          w->idleInhibitor = WaylandInhibitIdle(gtk_widget_get_window(w->widget));
        if (!running && w->idleInhibitor) {
          WaylandReleaseIdle(w->idleInhibitor);
          w->idleInhibitor = nullptr;
        }
      }
    }
    SetDesktopIdleInhibited(running);
  }

  void MessageBox(const std::string& text, const std::string& caption) override {
    if (!EnsureGtk()) return;
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK,
                                               "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
  }

 private:
  std::map<WindowId, std::unique_ptr<Win>> windows_;
  bool filtering_ = false;  // the X event filter for children of foreign windows is installed
  std::uint64_t waylandIds_ = 0;
  MessageHook hook_;
  int cursorCount_ = 0;
  std::set<int> pressed_;  // keys held down, from the key events (Wayland)
  GdkCursor* blank_ = nullptr;

  // Windows destroyed from outside stay listed until Destroy, without widget.
  Win* Find(WindowId id) {
    auto it = windows_.find(id);
    return it == windows_.end() || !it->second->widget ? nullptr : it->second.get();
  }
  const Win* Find(WindowId id) const {
    auto it = windows_.find(id);
    return it == windows_.end() || !it->second->widget ? nullptr : it->second.get();
  }

  // Asks the window manager or the compositor to show the window full-screen
  // on the monitor its bounds cover: above panels and docks, without frame
  // or title bar, under any window manager. On X11 without a window manager
  // that takes the request (a bare X server) the window keeps the bounds it
  // was given, which are the monitor's already: GDK would otherwise fake the
  // request by moving it itself, onto its own idea of the monitors.
  static void Fullscreen(Win* w) {
    GdkDisplay* display = gdk_display_get_default();
    GdkScreen* screen = gtk_widget_get_screen(w->widget);
    if (UsesX11() && !gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_WM_STATE_FULLSCREEN")))
      return;
    int index = -1;
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
      GdkRectangle g{};
      gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &g);
      if (gfx::Rect{g.x, g.y, g.x + g.width, g.y + g.height} == w->bounds) index = i;
    }
    // Monitors the toolkit does not know (Xinerama heads): the bounds stand.
    if (index >= 0) gtk_window_fullscreen_on_monitor(GTK_WINDOW(w->widget), screen, index);
  }

  void ApplyCursor(Win* w) {
    if (!w->widget) return;
    GdkWindow* gdkwin = gtk_widget_get_window(w->widget);
    if (!gdkwin) return;
    if (cursorCount_ < 0) {
      if (!blank_) blank_ = gdk_cursor_new_for_display(gdk_window_get_display(gdkwin), GDK_BLANK_CURSOR);
      gdk_window_set_cursor(gdkwin, blank_);
    } else {
      gdk_window_set_cursor(gdkwin, nullptr);
    }
  }

  bool Deliver(Win* w, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) {
    if (!hook_) return false;
    MessageHook hook = hook_;  // the hook may end the show and replace itself
    return hook(Message{w->id, message, wParam, lParam});
  }

  // The 32-bit surface is a full copy of the client image (8 MB at
  // 1920 x 1080) that only painting needs. While frames come it is kept;
  // once no paint has come for a while (a still picture between two
  // transitions) it is given back, and the next paint makes it anew.
  static constexpr gint64 kSurfaceIdleUs = 500 * 1000;
  static void ReleaseSurface(Win* w) {
    if (w->releaseSource) g_source_remove(w->releaseSource);
    w->releaseSource = 0;
    if (w->surface) cairo_surface_destroy(w->surface);
    w->surface = nullptr;
  }
  static gboolean ReleaseWhenIdle(gpointer data) {
    Win* w = static_cast<Win*>(data);
    w->releaseSource = 0;
    const gint64 idle = g_get_monotonic_time() - w->lastDraw;
    if (idle >= kSurfaceIdleUs) {
      // A round trip first: cairo frees the shared memory of an image only
      // once it knows that the X server has taken its last frame.
      if (w->surface && w->widget) gdk_display_sync(gtk_widget_get_display(w->widget));
      ReleaseSurface(w);
    } else {
      w->releaseSource = g_timeout_add(guint((kSurfaceIdleUs - idle) / 1000 + 1), &GtkWindows::ReleaseWhenIdle, w);
    }
    return G_SOURCE_REMOVE;
  }

  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, Win* w) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    int cw = gtk_widget_get_allocated_width(widget), ch = gtk_widget_get_allocated_height(widget);
    gfx::Rect area = gfx::Rect{int(x1), int(y1), int(x2 + 0.999), int(y2 + 0.999)}.Intersect({0, 0, cw, ch});
    if (!w->painter || area.IsEmpty()) {
      GdkRGBA black{0, 0, 0, 1};
      gdk_cairo_set_source_rgba(cr, &black);
      cairo_paint(cr);
      return TRUE;
    }
    const gfx::Bitmap& image = w->painter(area);
    int iw = image.Width(), ih = image.Height();
    if (!w->surface || cairo_image_surface_get_width(w->surface) != iw ||
        cairo_image_surface_get_height(w->surface) != ih) {
      if (w->surface) cairo_surface_destroy(w->surface);
      // An image the X server can take straight from shared memory when
      // the display offers it: a plain image would be copied into a pool of
      // shared segments on every paint, a pool that grows to tens of
      // megabytes under a stream of full-screen frames.
      GdkWindow* gdkwin = gtk_widget_get_window(widget);
      w->surface = gdkwin ? gdk_window_create_similar_image_surface(gdkwin, CAIRO_FORMAT_RGB24, gfx::IntMax(1, iw),
                                                                    gfx::IntMax(1, ih), 1)
                          : cairo_image_surface_create(CAIRO_FORMAT_RGB24, gfx::IntMax(1, iw), gfx::IntMax(1, ih));
    }
    // The only copy: the asked area of the 24-bit client image into the
    // 32-bit surface the X server takes (blue, green, red, unused), a
    // vector path's conversion of just the rectangle that changed.
    gfx::Rect copy = area.Intersect(image.Bounds());
    cairo_surface_flush(w->surface);
    gfx::ExpandRectToXrgb32(image, copy, cairo_image_surface_get_data(w->surface),
                            std::size_t(cairo_image_surface_get_stride(w->surface)));
    cairo_surface_mark_dirty_rectangle(w->surface, copy.Left, copy.Top, copy.Width(), copy.Height());
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    if (!(copy == area)) {
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_paint(cr);  // outside the image (a client larger than it): black
    }
    cairo_set_source_surface(cr, w->surface, 0, 0);
    cairo_rectangle(cr, copy.Left, copy.Top, copy.Width(), copy.Height());
    cairo_fill(cr);
    w->lastDraw = g_get_monotonic_time();
    if (!w->releaseSource)
      w->releaseSource = g_timeout_add(guint(kSurfaceIdleUs / 1000), &GtkWindows::ReleaseWhenIdle, w);
    return TRUE;
  }

  static gboolean OnKey(GtkWidget*, GdkEventKey* e, Win* w) {
    int vk = VirtualKeyOf(e);
    if (e->type == GDK_KEY_RELEASE) {
      w->owner->pressed_.erase(vk);
      return TRUE;
    }
    w->owner->pressed_.insert(vk);
    bool alt = (e->state & GDK_MOD1_MASK) != 0;
    w->owner->Deliver(w, alt ? msg::SysKeyDown : msg::KeyDown, std::uint64_t(vk), 0);
    return TRUE;
  }
  static gboolean OnMotion(GtkWidget*, GdkEventMotion* e, Win* w) {
    w->owner->Deliver(w, msg::MouseMove, 0, PointLParam(int(e->x), int(e->y)));
    return TRUE;
  }
  static gboolean OnButton(GtkWidget*, GdkEventButton* e, Win* w) {
    if (e->type != GDK_BUTTON_PRESS && e->type != GDK_BUTTON_RELEASE) return TRUE;
    bool down = e->type == GDK_BUTTON_PRESS;
    std::uint32_t m = 0;
    std::uint64_t wp = 0;
    switch (e->button) {
      case 1: m = down ? msg::LButtonDown : msg::LButtonUp; break;
      case 2: m = down ? msg::MButtonDown : msg::MButtonUp; break;
      case 3: m = down ? msg::RButtonDown : msg::RButtonUp; break;
      case 8: m = down ? msg::XButtonDown : msg::XButtonUp; wp = msg::XButton1; break;
      case 9: m = down ? msg::XButtonDown : msg::XButtonUp; wp = msg::XButton2; break;
      default: return TRUE;
    }
    w->owner->Deliver(w, m, wp, PointLParam(int(e->x), int(e->y)));
    return TRUE;
  }
  static gboolean OnScroll(GtkWidget*, GdkEventScroll* e, Win* w) {
    int delta = 0;
    if (e->direction == GDK_SCROLL_UP) delta = 120;
    else if (e->direction == GDK_SCROLL_DOWN) delta = -120;
    else if (e->direction == GDK_SCROLL_SMOOTH && e->delta_y != 0) delta = e->delta_y < 0 ? 120 : -120;
    if (delta != 0) w->owner->Deliver(w, msg::MouseWheel, WheelWParam(delta), PointLParam(int(e->x), int(e->y)));
    return TRUE;
  }
  static gboolean OnConfigure(GtkWidget*, GdkEventConfigure* e, Win* w) {
    w->clientW = e->width;
    w->clientH = e->height;
    w->bounds = {e->x, e->y, e->x + e->width, e->y + e->height};
    return FALSE;
  }
  static gboolean OnDelete(GtkWidget*, GdkEvent*, Win* w) {
    if (auto closed = w->closed) closed();
    return TRUE;  // the owner destroys the window
  }
  // A foreign parent destroyed takes our child window with it. GDK would
  // take that for a fault and warn; for a child of a foreign window it is
  // the expected end, so the window is destroyed here in order (errors
  // about the X window that is already gone are ignored) and the owner is
  // told through the usual "destroy" path.
  static GdkFilterReturn OnXEvent(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    const XEvent* e = static_cast<const XEvent*>(xevent);
    if (e->type != DestroyNotify) return GDK_FILTER_CONTINUE;
    Win* w = static_cast<GtkWindows*>(data)->Find(WindowId(e->xdestroywindow.window));
    if (!w || !w->options.parent || w->destroying || !w->widget) return GDK_FILTER_CONTINUE;
    GdkDisplay* display = gdk_display_get_default();
    gdk_x11_display_error_trap_push(display);
    gtk_widget_destroy(w->widget);
    gdk_display_sync(display);
    gdk_x11_display_error_trap_pop_ignored(display);
    return GDK_FILTER_REMOVE;
  }
  static void OnDestroy(GtkWidget*, Win* w) {
    if (w->destroying) return;
    // Destroyed from outside (its foreign parent went away).
    w->widget = nullptr;
    if (auto closed = w->closed) closed();
  }
};

}  // namespace

void InstallWindows() { Service<Windows>::Install(std::make_unique<GtkWindows>()); }

}  // namespace platform::linuxos
