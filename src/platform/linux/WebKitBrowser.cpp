// The embedded browser on Linux: WebKitGTK views, each in a borderless GTK
// window of its own that takes no focus (placed inside a foreign window by
// reparenting its X window when a parent is given).
//
// Views share one ephemeral web context: the engine keeps nothing on disk,
// so the only pictures kept are those the harvester stores in its own cache.
// Page scripts follow the view's option; the engine's own queries (picture
// addresses, scroll size) run whatever it says. Every navigation the page
// starts is checked: only http and https, and none at all away from our own
// page when the view blocks it; new windows are refused, dialogs answered
// at once, sound muted in silent mode.
//
// The events reach the caller in an order the harvester can rely on: a
// resource's bytes are handed over before any completion event, and the
// document-complete and download-complete events wait until the view has
// told the picture addresses and scroll size of the document as it is then.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <list>
#include <memory>
#include <sstream>

#include "platform/BrowserCache.h"
#include "platform/FolderUrlCache.h"
#include "platform/HttpClient.h"
#include "platform/Paths.h"
#include "platform/Service.h"
#include "platform/WebBrowser.h"
#include "platform/linux/GtkInternal.h"

namespace platform::linuxos {

namespace {

// The most the process that lays out the pages may take, in megabytes.
constexpr guint kWebProcessMemoryLimitMb = 1024;

WebKitWebContext* SharedContext() {
  static WebKitWebContext* context = nullptr;
  if (!context) {
    // Nor does the graphics library keep a shader cache for the engine's
    // processes (they inherit this).
    g_setenv("MESA_SHADER_CACHE_DISABLE", "true", FALSE);
    // The pages' process is held to a memory limit: a page that drives it
    // past the limit (a compressed bomb, a runaway script) has the process
    // ended, and that page is given up (OnWebProcessTerminated), instead
    // of the process growing by gigabytes and keeping them for the show.
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    GObjectClass* contextClass = G_OBJECT_CLASS(g_type_class_ref(WEBKIT_TYPE_WEB_CONTEXT));
    const bool bounded = g_object_class_find_property(contextClass, "memory-pressure-settings") != nullptr;
    g_type_class_unref(contextClass);
    if (bounded) {
      WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
      webkit_memory_pressure_settings_set_memory_limit(pressure, kWebProcessMemoryLimitMb);
      // (each threshold is set while it stays below the next one up)
      webkit_memory_pressure_settings_set_kill_threshold(pressure, 1.0);
      webkit_memory_pressure_settings_set_strict_threshold(pressure, 0.75);
      webkit_memory_pressure_settings_set_conservative_threshold(pressure, 0.5);
      webkit_memory_pressure_settings_set_poll_interval(pressure, 1.0);
      context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                "memory-pressure-settings", pressure, nullptr));
      webkit_memory_pressure_settings_free(pressure);
    } else {
      context = webkit_web_context_new_ephemeral();
    }
    g_object_unref(data);
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  }
  return context;
}

// Picture addresses and scroll size of the document, one per line: width,
// height, then each image's absolute addresses in document order: the one
// the browser loaded it from (from srcset or a <picture> source) when that
// differs, then its src.
constexpr const char* kQueryScript =
    "(function(){var d=document,e=d.documentElement,b=d.body;"
    "var w=Math.max(e?e.scrollWidth:0,b?b.scrollWidth:0),h=Math.max(e?e.scrollHeight:0,b?b.scrollHeight:0);"
    "var out=[w,h];for(var i=0;i<d.images.length;i++){var m=d.images[i];if(m.currentSrc&&m.currentSrc!=m.src)out.push(m.currentSrc);out.push(m.src);}return out.join('\\n');})()";
// The same for our own pages, whose window is fitted to the document: the
// height is where the body's content ends (with the body's bottom margin,
// padding and border), since the document element and, without a doctype,
// the body are never shorter than the view, so a short article would keep
// a window far taller than its text.
constexpr const char* kOwnPageQueryScript =
    "(function(){var d=document,e=d.documentElement,b=d.body;"
    "var w=Math.max(e?e.scrollWidth:0,b?b.scrollWidth:0),h=0;"
    "if(b){var r=d.createRange();r.selectNodeContents(b);var c=r.getBoundingClientRect(),s=getComputedStyle(b);"
    "h=Math.ceil(c.bottom+window.scrollY+(parseFloat(s.marginBottom)||0)+(parseFloat(s.paddingBottom)||0)+"
    "(parseFloat(s.borderBottomWidth)||0));}"
    "var out=[w,h];for(var i=0;i<d.images.length;i++){var m=d.images[i];if(m.currentSrc&&m.currentSrc!=m.src)out.push(m.currentSrc);out.push(m.src);}return out.join('\\n');})()";

class GtkWebView : public WebView {
 public:
  GtkWebView(const WebViewOptions& options, WebViewEvents events) : events_(std::move(events)) {
    view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new_with_context(SharedContext())));
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_ref_sink(window_);
    gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
    gtk_window_set_accept_focus(GTK_WINDOW(window_), FALSE);
    gtk_window_set_focus_on_map(GTK_WINDOW(window_), FALSE);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), TRUE);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(window_), TRUE);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    parent_ = options.parent;
    g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    g_signal_connect(view_, "create", G_CALLBACK(OnCreate), this);
    g_signal_connect(view_, "script-dialog", G_CALLBACK(OnScriptDialog), this);
    g_signal_connect(view_, "resource-load-started", G_CALLBACK(OnResourceStarted), this);
    g_signal_connect(view_, "permission-request", G_CALLBACK(OnPermission), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), this);
    gtk_widget_show(GTK_WIDGET(view_));
    gtk_widget_realize(window_);
    // (Only X11 windows go inside another window: on Wayland the page
    // stays a window of its own.)
    if (parent_ && GDK_IS_X11_WINDOW(gtk_widget_get_window(window_))) {
      GdkWindow* gdk = gtk_widget_get_window(window_);
      XReparentWindow(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk), ::Window(parent_), options.bounds.Left,
                      options.bounds.Top);
    }
    SetOptions(options);
  }

  ~GtkWebView() override {
    *alive_ = false;
    g_signal_handlers_disconnect_by_data(view_, this);
    webkit_web_view_stop_loading(view_);
    gtk_widget_destroy(window_);
    g_object_unref(window_);
    g_object_unref(view_);
  }

  bool Navigate(const std::string& url) override {
    if (!IsWebAddress(url)) return false;
    ResetDocument();
    ownPage_.clear();
    webkit_web_view_load_uri(view_, url.c_str());
    return true;
  }

  void LoadLocalPage(const std::string& path) override {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) return;
    // Our own pages are HTML whatever their first tag says: loaded from the
    // file, a page that opens with an XHTML-namespaced <html> would be
    // sniffed as XHTML and parsed as XML, and a feed's <br>, unclosed <img>
    // or &nbsp; would show the engine's error box instead of the article.
    // The file's address stays the document's (its pictures load beside it).
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) {
      g_free(uri);
      return;
    }
    ResetDocument();
    ownPage_ = uri;
    GBytes* bytes = g_bytes_new_take(contents, length);
    webkit_web_view_load_bytes(view_, bytes, "text/html", "UTF-8", uri);
    g_bytes_unref(bytes);
    g_free(uri);
  }

  void SetOptions(const WebViewOptions& options) override {
    options_ = options;
    WebKitSettings* s = webkit_web_view_get_settings(view_);
    webkit_settings_set_auto_load_images(s, TRUE);
    webkit_settings_set_enable_javascript(s, TRUE);  // the engine's own queries
    webkit_settings_set_enable_javascript_markup(s, options.scripts);
    webkit_settings_set_javascript_can_open_windows_automatically(s, options.popups);
    webkit_settings_set_enable_webaudio(s, !options.silent);
    webkit_settings_set_enable_media(s, !options.silent);
    webkit_settings_set_media_playback_requires_user_gesture(s, options.silent);
    webkit_settings_set_enable_developer_extras(s, FALSE);
    // Drawn in software: no GPU state (nor a shader cache) of the engine's.
    webkit_settings_set_hardware_acceleration_policy(s, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_web_view_set_is_muted(view_, options.silent);
    const gfx::Rect& r = options.bounds;
    int w = r.Width() > 0 ? r.Width() : 1, h = r.Height() > 0 ? r.Height() : 1;
    gtk_widget_set_size_request(GTK_WIDGET(view_), w, h);
    gtk_window_resize(GTK_WINDOW(window_), w, h);
    if (parent_) {
      GdkWindow* gdk = gtk_widget_get_window(window_);
      gdk_window_move_resize(gdk, r.Left, r.Top, w, h);
    } else {
      gtk_window_move(GTK_WINDOW(window_), r.Left, r.Top);
    }
    gtk_widget_set_opacity(window_, options.alpha / 255.0);
    if (options.visible) {
      gtk_widget_show(window_);
      if (!parent_) gtk_window_move(GTK_WINDOW(window_), r.Left, r.Top);
    } else {
      gtk_widget_hide(window_);
    }
  }

  bool HasDocument() override { return hasDocument_; }
  std::vector<std::string> ImageUrls() override { return hasDocument_ ? images_ : std::vector<std::string>{}; }

  void ScrollTo(int x, int y) override {
    std::string script = "window.scrollTo(" + std::to_string(x) + "," + std::to_string(y) + ");";
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  bool Snapshot(gfx::Bitmap& out) override {
    // The engine draws in another process: wait (a bounded while, serving
    // the main loop) for the picture it sends back.
    struct Pending {
      bool done = false;
      cairo_surface_t* surface = nullptr;
    };
    auto pending = std::make_shared<Pending>();
    auto* keep = new std::shared_ptr<Pending>(pending);
    webkit_web_view_get_snapshot(
        view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* p = static_cast<std::shared_ptr<Pending>*>(data);
          (*p)->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
          (*p)->done = true;
          delete p;
        },
        keep);
    gint64 until = g_get_monotonic_time() + 3 * G_USEC_PER_SEC;
    while (!pending->done && g_get_monotonic_time() < until) g_main_context_iteration(nullptr, FALSE);
    if (!pending->surface) return false;
    cairo_surface_t* s = pending->surface;
    pending->surface = nullptr;
    cairo_surface_flush(s);
    bool ok = cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32 ||
              cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24;
    if (ok) {
      int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
      int stride = cairo_image_surface_get_stride(s);
      const unsigned char* data = cairo_image_surface_get_data(s);
      out = gfx::Bitmap(w, h);
      for (int y = 0; y < h; ++y) {
        const std::uint32_t* row = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
        for (int x = 0; x < w; ++x) {
          std::uint32_t p = row[x];
          out.SetPixel(x, y, gfx::Color(((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16)));
        }
      }
    }
    cairo_surface_destroy(s);
    return ok;
  }

  WindowId Window() const override {
    GdkWindow* gdk = gtk_widget_get_window(window_);
    return gdk && GDK_IS_X11_WINDOW(gdk) ? WindowId(GDK_WINDOW_XID(gdk)) : 0;
  }

 private:
  void ResetDocument() {
    hasDocument_ = false;
    images_.clear();
    ++generation_;
  }

  // Asks the document for its pictures and size, then runs `then` (unless
  // the view is gone or has moved on to another document meanwhile).
  void Query(std::function<void(int, int)> then) {
    struct Call {
      GtkWebView* self;
      std::shared_ptr<bool> alive;
      unsigned generation;
      std::function<void(int, int)> then;
    };
    auto* call = new Call{this, alive_, generation_, std::move(then)};
    webkit_web_view_evaluate_javascript(
        view_, ownPage_.empty() ? kQueryScript : kOwnPageQueryScript, -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Call> c(static_cast<Call*>(data));
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
          if (!*c->alive || c->generation != c->self->generation_) {
            if (value) g_object_unref(value);
            return;
          }
          int w = 0, h = 0;
          std::vector<std::string> images;
          if (value && jsc_value_is_string(value)) {
            gchar* text = jsc_value_to_string(value);
            std::istringstream in(text ? text : "");
            g_free(text);
            std::string line;
            if (std::getline(in, line)) w = std::atoi(line.c_str());
            if (std::getline(in, line)) h = std::atoi(line.c_str());
            while (std::getline(in, line))
              if (!line.empty()) images.push_back(line);
          }
          if (value) g_object_unref(value);
          c->self->images_ = std::move(images);
          c->self->hasDocument_ = true;
          c->then(w, h);
        },
        call);
  }

  void DocumentFinished() {
    if (pendingData_ > 0) {
      finishWaiting_ = true;
      return;
    }
    finishWaiting_ = false;
    std::string uri = currentUri_;
    Query([this, uri](int w, int h) {
      if (events_.documentComplete) events_.documentComplete(uri, w, h);
    });
  }

  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<GtkWebView*>(data);
    const gchar* uri = webkit_web_view_get_uri(view);
    if (event == WEBKIT_LOAD_COMMITTED) {
      self->currentUri_ = uri ? uri : "";
      self->loading_ = true;
      if (self->events_.navigateComplete) self->events_.navigateComplete(self->currentUri_);
    } else if (event == WEBKIT_LOAD_FINISHED) {
      self->loading_ = false;
      if (uri) self->currentUri_ = uri;
      self->DocumentFinished();
    }
  }

  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
    auto* self = static_cast<GtkWebView*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && !self->options_.popups) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      WebKitURIRequest* request = webkit_navigation_action_get_request(action);
      std::string uri = webkit_uri_request_get_uri(request);
      bool ok;
      if (!self->ownPage_.empty())
        ok = !self->options_.blockNavigationAway ? IsWebAddress(uri) || uri == self->ownPage_
                                                 : uri == self->ownPage_;
      else
        ok = IsWebAddress(uri);
      if (!ok) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
    }
    return FALSE;
  }

  static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  // The pages' process ended (past its memory limit, or crashed): the page
  // is given up as a document without pictures, so that whoever waits for
  // it moves on; the next load starts a new process.
  static void OnWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer data) {
    auto* self = static_cast<GtkWebView*>(data);
    const gchar* uri = webkit_web_view_get_uri(view);
    const std::string page = uri ? uri : self->currentUri_;
    self->ResetDocument();
    self->loading_ = false;
    self->finishWaiting_ = false;
    self->pendingData_ = 0;
    if (self->events_.navigateComplete) self->events_.navigateComplete(page);
    if (self->events_.documentComplete) self->events_.documentComplete(page, 0, 0);
  }
  static gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer) { return TRUE; }
  static gboolean OnPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    webkit_permission_request_deny(request);
    return TRUE;
  }

  struct ResourceWatch {
    GtkWebView* self;
    std::shared_ptr<bool> alive;
    std::string requested;  // the address the page asked for
  };

  static void OnResourceStarted(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest* request,
                                gpointer data) {
    auto* self = static_cast<GtkWebView*>(data);
    const gchar* asked = request ? webkit_uri_request_get_uri(request) : nullptr;
    g_signal_connect_data(resource, "finished", G_CALLBACK(OnResourceFinished),
                          new ResourceWatch{self, self->alive_, asked ? asked : ""},
                          [](gpointer watch, GClosure*) { delete static_cast<ResourceWatch*>(watch); },
                          GConnectFlags(0));
  }

  // Also for a load that failed (the engine reports both as finished).
  static void OnResourceFinished(WebKitWebResource* resource, gpointer data) {
    auto* watch = static_cast<ResourceWatch*>(data);
    if (!*watch->alive) return;
    GtkWebView* self = watch->self;
    WebKitURIResponse* response = webkit_web_resource_get_response(resource);
    if (!response || webkit_uri_response_get_status_code(response) != 200 || !self->events_.resourceLoaded) {
      self->DownloadEnded();
      return;
    }
    struct Fetch {
      GtkWebView* self;
      std::shared_ptr<bool> alive;
      std::string url, mime;
    };
    const gchar* mime = webkit_uri_response_get_mime_type(response);
    const gchar* uri = webkit_web_resource_get_uri(resource);
    const gchar* answered = webkit_uri_response_get_uri(response);
    if (answered && !watch->requested.empty() && watch->requested != answered) {
      // Behind a redirect: the engine hands over no whole data of such a
      // resource, so the picture is fetched again from where it was found.
      self->FetchRedirected(watch->requested, answered, mime ? mime : "");
      return;
    }
    auto* fetch = new Fetch{self, self->alive_, uri ? uri : "", mime ? mime : ""};
    ++self->pendingData_;
    webkit_web_resource_get_data(
        resource, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Fetch> f(static_cast<Fetch*>(data));
          gsize size = 0;
          guchar* bytes = webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(source), result, &size, nullptr);
          if (*f->alive) {
            if (f->self->pendingData_ > 0) --f->self->pendingData_;
            if (bytes && f->self->events_.resourceLoaded)
              f->self->events_.resourceLoaded(f->url, f->mime, std::string(reinterpret_cast<char*>(bytes), size));
          }
          g_free(bytes);
          if (*f->alive) f->self->DownloadEnded();
        },
        fetch);
  }

  // Downloads a resource the page found behind a redirect with the HTTP
  // client (on its own thread; the answer comes back on this one) and hands
  // its bytes over under the address the page asked for and the one it was
  // found at. The document waits for it as for any resource's data.
  void FetchRedirected(const std::string& requested, const std::string& answered, const std::string& mime) {
    if (!Service<HttpClient>::Installed() || !IsWebAddress(answered)) {
      DownloadEnded();
      return;
    }
    // Connections whose download ended are let go here, never inside their
    // own completion.
    fetches_.remove_if([](const Fetching& f) { return f.done; });
    fetches_.push_back(Fetching{Service<HttpClient>::Get().CreateConnection(), false});
    Fetching* fetching = &fetches_.back();
    ++pendingData_;
    HttpEvents events;
    events.onDone = [this, alive = alive_, fetching, requested, answered, mime](HttpResult result) {
      fetching->done = true;
      if (!*alive) return;
      if (pendingData_ > 0) --pendingData_;
      if (result.ok && result.status == 200 && !result.body.empty() && events_.resourceLoaded) {
        events_.resourceLoaded(requested, mime, result.body);
        if (*alive && events_.resourceLoaded && result.finalUrl != requested)
          events_.resourceLoaded(result.finalUrl.empty() ? answered : result.finalUrl, mime, result.body);
      }
      if (*alive) DownloadEnded();
    };
    fetching->connection->Get(answered, std::move(events));
  }

  // A download ended: a document still finishing goes on when this was the
  // last data it waited for; after completion the page has new content.
  void DownloadEnded() {
    if (pendingData_ > 0) return;
    if (finishWaiting_) {
      DocumentFinished();
      return;
    }
    if (loading_ || !hasDocument_) return;
    Query([this](int, int) {
      if (events_.downloadComplete) events_.downloadComplete();
    });
  }

  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  WindowId parent_ = 0;
  WebViewOptions options_;
  WebViewEvents events_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  unsigned generation_ = 0;
  std::string currentUri_, ownPage_;
  std::vector<std::string> images_;
  bool hasDocument_ = false, loading_ = false, finishWaiting_ = false;
  int pendingData_ = 0;
  struct Fetching {
    std::unique_ptr<HttpConnection> connection;
    bool done;
  };
  std::list<Fetching> fetches_;  // resources fetched again after a redirect
};

class GtkWebBrowsers : public WebBrowsers {
 public:
  std::unique_ptr<WebView> Create(const WebViewOptions& options, WebViewEvents events) override {
    if (!EnsureGtk()) return nullptr;
    return std::make_unique<GtkWebView>(options, std::move(events));
  }
};

}  // namespace

std::unique_ptr<WebBrowsers> MakeWebBrowsers() { return std::make_unique<GtkWebBrowsers>(); }

}  // namespace platform::linuxos
