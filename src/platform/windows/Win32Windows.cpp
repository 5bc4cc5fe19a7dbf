// Windows of the show on Win32: top-level popups, children of a foreign
// window (the preview area), input handed to the application's hook as the
// native messages, painting through the owner's painter and SetDIBitsToDevice,
// monitors, the cursor count and the screen-saver-running flag.
#include "platform/windows/Win32.h"

#include <windowsx.h>

#include <map>
#include <memory>
#include <stdexcept>

#include "platform/windows/WindowsServices.h"
#include "platform/windows/WindowsText.h"

namespace platform::windows {
namespace {

constexpr wchar_t kClassName[] = L"ImageSaverWindow";
constexpr UINT_PTR kParentWatch = 1;
constexpr UINT kParentWatchMs = 100;

HWND H(WindowId id) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(id)); }
WindowId Id(HWND h) { return WindowId(reinterpret_cast<std::uintptr_t>(h)); }

class Win32Windows;

// The state of one window. The window's user data points at it, so it is held by unique_ptr and
// its address stays the same when the owner moves in or out of the map. A null hwnd in a stored
// entry means that the system has already destroyed the window; the entry remains until Destroy is
// called.
struct Win {
  Win32Windows* owner = nullptr;
  HWND hwnd = nullptr;
  WindowId id = 0;
  HWND parent = nullptr;
  // Fills the window only as long as no painter is set.
  gfx::Color color = 0;
  Windows::Painter painter;
  std::function<void()> closed;
  bool takesFocus = true;
  // Set before our own DestroyWindow calls, so that WM_DESTROY can tell them from an end brought
  // from outside and calls the closed handler only for the latter.
  bool destroying = false;
};

class Win32Windows : public Windows {
 public:
  Win32Windows() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Win32Windows::Procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);  // fails harmlessly when already registered
  }

  ~Win32Windows() override {
    for (auto& [id, w] : windows_) {
      // The flag keeps the closed handlers from running while this object is going away. The
      // entries stay in the map during the loop, since WM_DESTROY still reads them.
      w->destroying = true;
      if (w->hwnd) DestroyWindow(w->hwnd);
    }
    // The flag belongs to the system and not to this process, so it is taken back if it is still
    // set.
    if (screenSaverRunning_) SetScreenSaverRunning(false);
  }

  WindowId Create(const WindowOptions& options) override {
    auto w = std::make_unique<Win>();
    w->owner = this;
    w->color = options.color;
    HWND parent = options.parent ? H(options.parent) : nullptr;
    if (parent && !IsWindow(parent)) parent = nullptr;  // a stale handle: top-level instead
    DWORD style = WS_CLIPCHILDREN;
    DWORD exStyle = 0;
    // The show's borderless windows (the show, its covers, the windows beside
    // it) have no taskbar button and no Alt+Tab entry: a tool window has
    // neither.
    if (!parent && options.borderless) exStyle |= WS_EX_TOOLWINDOW;
    if (!parent && !options.takesFocus) exStyle |= WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
    // A fully opaque window is made without the layered style; SetAlpha adds it later if it is
    // needed.
    if (!parent && options.alpha != 255) exStyle |= WS_EX_LAYERED;
    if (parent)
      style |= WS_CHILD | WS_CLIPSIBLINGS;
    else if (options.borderless)
      style |= WS_POPUP;
    else
      style |= WS_OVERLAPPEDWINDOW;
    const gfx::Rect& b = options.bounds;
    // Cleared so that the number in the exception below comes from this creation and not from an
    // earlier call.
    SetLastError(ERROR_SUCCESS);
    // The last argument reaches Procedure in WM_NCCREATE, which stores it as user data, so later
    // messages of the creation already find their Win. Its hwnd and id are still unset at that
    // time.
    HWND hwnd = CreateWindowExW(exStyle, kClassName, Widen(options.title).c_str(), style, b.Left, b.Top, b.Width(),
                                b.Height(), parent, nullptr, GetModuleHandleW(nullptr), w.get());
    if (!hwnd)
      throw std::runtime_error("cannot create a window (error " + std::to_string(GetLastError()) +
                               "; no display?)");
    w->hwnd = hwnd;
    w->parent = parent;
    // A child of another program's window (the preview area) ends with it.
    // The system destroys the child along with its parent; the watch also
    // ends it when that never reaches this process (the host's process
    // died), within a tenth of a second.
    if (parent) SetTimer(hwnd, kParentWatch, kParentWatchMs, nullptr);
    w->takesFocus = options.takesFocus;
    // A layered window does not appear until its attributes have been set, so this is needed
    // before the first Show.
    if (exStyle & WS_EX_LAYERED) SetLayeredWindowAttributes(hwnd, 0, options.alpha, LWA_ALPHA);
    w->id = Id(hwnd);
    WindowId id = w->id;
    windows_[id] = std::move(w);
    return id;
  }

  void Destroy(WindowId id) override {
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    // The entry leaves the map before the window is destroyed, so a call made with this id in the
    // meantime finds nothing. The local pointer keeps the Win alive until DestroyWindow has
    // returned, because WM_DESTROY still reads it.
    std::unique_ptr<Win> w = std::move(it->second);
    windows_.erase(it);
    w->destroying = true;
    if (w->hwnd) DestroyWindow(w->hwnd);
  }

  void Show(WindowId id) override {
    if (Win* w = Find(id)) {
      if (!w->takesFocus) {
        ShowWindow(w->hwnd, SW_SHOWNOACTIVATE);
        return;
      }
      ShowWindow(w->hwnd, SW_SHOW);
      // Only a top-level window is brought to the foreground; a child leaves the foreground as its
      // parent's program has it.
      if (!w->parent) ::SetForegroundWindow(w->hwnd);
    }
  }
  void Hide(WindowId id) override {
    if (Win* w = Find(id)) ShowWindow(w->hwnd, SW_HIDE);
  }
  bool IsVisible(WindowId id) const override {
    const Win* w = Find(id);
    return w && IsWindowVisible(w->hwnd);
  }
  void SetClosedHandler(WindowId id, std::function<void()> handler) override {
    if (Win* w = Find(id)) w->closed = std::move(handler);
  }

  void SetBounds(WindowId id, const gfx::Rect& b) override {
    if (Win* w = Find(id))
      SetWindowPos(w->hwnd, nullptr, b.Left, b.Top, b.Width(), b.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  }
  gfx::Rect Bounds(WindowId id) const override {
    const Win* w = Find(id);
    if (!w) return {};
    RECT r{};
    GetWindowRect(w->hwnd, &r);
    // A child's bounds are given in its parent's client coordinates, as SetBounds and Create take
    // them. The two corners are converted together: a child at 110, 220 on the screen in a parent
    // whose client area starts at 100, 200 gives 10, 20.
    if (w->parent) MapWindowPoints(HWND_DESKTOP, w->parent, reinterpret_cast<POINT*>(&r), 2);
    return {int(r.left), int(r.top), int(r.right), int(r.bottom)};
  }
  gfx::Point ClientSize(WindowId id) const override {
    const Win* w = Find(id);
    if (!w) return {};
    RECT r{};
    GetClientRect(w->hwnd, &r);
    return {int(r.right - r.left), int(r.bottom - r.top)};
  }
  gfx::Rect ScreenRect(WindowId id) const override {
    // Works on the handle itself and not on the map, so it also measures windows that were not
    // made here, such as a foreign parent. A dead handle gives an empty rectangle.
    HWND h = H(id);
    RECT r{};
    if (!id || !IsWindow(h) || !GetWindowRect(h, &r)) return {};
    return {int(r.left), int(r.top), int(r.right), int(r.bottom)};
  }
  void SetTopmost(WindowId id, bool on) override {
    if (Win* w = Find(id); w && !w->parent)
      SetWindowPos(w->hwnd, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }

  void SetAlpha(WindowId id, std::uint8_t alpha) override {
    Win* w = Find(id);
    if (!w || w->parent) return;
    const LONG_PTR ex = GetWindowLongPtrW(w->hwnd, GWL_EXSTYLE);
    // Added the first time it is needed, because SetLayeredWindowAttributes fails on a window
    // without this style. It is not removed again at alpha 255.
    if (!(ex & WS_EX_LAYERED)) SetWindowLongPtrW(w->hwnd, GWL_EXSTYLE, ex | WS_EX_LAYERED);
    SetLayeredWindowAttributes(w->hwnd, 0, alpha, LWA_ALPHA);
  }

  void SetPainter(WindowId id, Painter painter) override {
    if (Win* w = Find(id)) w->painter = std::move(painter);
  }
  void Invalidate(WindowId id, const gfx::Rect& a) override {
    Win* w = Find(id);
    if (!w || a.IsEmpty()) return;
    RECT r{a.Left, a.Top, a.Right, a.Bottom};
    // FALSE asks for no erasing of the background. The painting itself waits for the next
    // WM_PAINT, or for Update, which sends it at once if something is invalid.
    InvalidateRect(w->hwnd, &r, FALSE);
  }
  void InvalidateAll(WindowId id) override {
    if (Win* w = Find(id)) InvalidateRect(w->hwnd, nullptr, FALSE);
  }
  void Update(WindowId id) override {
    if (Win* w = Find(id)) UpdateWindow(w->hwnd);
  }

  void SetMessageHook(MessageHook hook) override { hook_ = std::move(hook); }
  // The top bit tells whether the key is down now; the other bits are ignored.
  bool IsKeyDown(int virtualKey) const override { return (GetAsyncKeyState(virtualKey) & 0x8000) != 0; }

  // The system keeps a count and shows the cursor while it is 0 or more. The new count is
  // returned, so a caller can see whether one call was enough.
  int ShowCursor(bool show) override { return ::ShowCursor(show ? TRUE : FALSE); }

  std::vector<Monitor> Monitors() const override {
    std::vector<Monitor> list;
    EnumDisplayMonitors(nullptr, nullptr, &Win32Windows::OnMonitor, reinterpret_cast<LPARAM>(&list));
    if (list.empty()) {
      // No monitor enumeration (a bare session): the primary screen's size.
      list.push_back({{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, true});
    }
    return list;
  }
  WindowId ForegroundWindow() const override { return Id(GetForegroundWindow()); }
  void SetForegroundWindow(WindowId id) override {
    if (id && IsWindow(H(id))) ::SetForegroundWindow(H(id));
  }
  void SetScreenSaverRunning(bool running) override {
    BOOL old = FALSE;
    // Only the flag: power management (the display's and the system's sleep)
    // stays with Windows while a saver runs.
    SystemParametersInfoW(SPI_SETSCREENSAVERRUNNING, running ? TRUE : FALSE, &old, 0);
    screenSaverRunning_ = running;
  }
  void MessageBox(const std::string& text, const std::string& caption) override {
    MessageBoxW(nullptr, Widen(text).c_str(), Widen(caption).c_str(), MB_OK | MB_TASKMODAL | MB_SETFOREGROUND);
  }

 private:
  // Gives null both for an unknown id and for a window that the system has already destroyed, so
  // the methods built on it quietly do nothing in either case.
  Win* Find(WindowId id) {
    auto it = windows_.find(id);
    return it == windows_.end() || !it->second->hwnd ? nullptr : it->second.get();
  }
  const Win* Find(WindowId id) const {
    auto it = windows_.find(id);
    return it == windows_.end() || !it->second->hwnd ? nullptr : it->second.get();
  }

  bool Deliver(Win* w, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) {
    // True means that the hook has dealt with the message and Procedure must not pass it to the
    // system. Without a hook each message gets its default handling.
    if (!hook_) return false;
    MessageHook hook = hook_;  // the hook may end the show and replace itself
    return hook(Message{w->id, message, wParam, lParam});
  }

  static BOOL CALLBACK OnMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    auto* list = reinterpret_cast<std::vector<Monitor>*>(data);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info)) {
      const RECT& r = info.rcMonitor;
      list->push_back({{int(r.left), int(r.top), int(r.right), int(r.bottom)}, (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
    }
    // TRUE continues the enumeration, also past a monitor whose data could not be read.
    return TRUE;
  }

  static void Paint(Win* w) {
    PAINTSTRUCT ps;
    // BeginPaint marks the area as painted. Each way out of this function, the exception's
    // included, must reach EndPaint.
    HDC dc = BeginPaint(w->hwnd, &ps);
    RECT client{};
    GetClientRect(w->hwnd, &client);
    gfx::Rect area = gfx::Rect{int(ps.rcPaint.left), int(ps.rcPaint.top), int(ps.rcPaint.right),
                               int(ps.rcPaint.bottom)}
                         .Intersect({0, 0, int(client.right), int(client.bottom)});
    // Without a painter the window's colour is used. With a painter but nothing inside the client
    // area to draw, the brush is black.
    if (!w->painter || area.IsEmpty()) {
      HBRUSH brush = CreateSolidBrush(w->painter ? 0 : COLORREF(w->color));
      FillRect(dc, &ps.rcPaint, brush);
      DeleteObject(brush);
      EndPaint(w->hwnd, &ps);
      return;
    }
    try {
      const gfx::Bitmap& image = w->painter(area);
      // Outside the image (a client larger than it): black.
      HRGN outside = CreateRectRgn(0, 0, client.right, client.bottom);
      // The image's rectangle is cut out of the client's, so no pixel is painted twice and nothing
      // flickers. With a client of 100 by 80 and an image of 100 by 60, rows 60 to 79 are filled.
      HRGN inside = CreateRectRgn(0, 0, image.Width(), image.Height());
      CombineRgn(outside, outside, inside, RGN_DIFF);
      FillRgn(dc, outside, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      DeleteObject(outside);
      DeleteObject(inside);
      // Only the asked area goes to the device: its rows, as a top-down
      // bitmap of its own that starts at the area's first row (our rows are
      // padded to 4 bytes as a device-independent bitmap's are), one to one.
      const gfx::Rect part = area.Intersect(image.Bounds());
      if (!part.IsEmpty()) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        // The full width of the image, though only a part is drawn: the system works out the
        // length of a row from it. The part's left edge is chosen by the source x in the call
        // below.
        bi.bmiHeader.biWidth = image.Width();
        bi.bmiHeader.biHeight = -part.Height();
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 24;
        bi.bmiHeader.biCompression = BI_RGB;
        SetDIBitsToDevice(dc, part.Left, part.Top, DWORD(part.Width()), DWORD(part.Height()), part.Left, 0, 0,
                          UINT(part.Height()), image.Row(part.Top), &bi, DIB_RGB_COLORS);
      }
    } catch (...) {
      // A C++ exception must not travel through the system's code that called the window
      // procedure, so it is handed over here and painting ends in the normal way.
      DeferException(std::current_exception());
    }
    EndPaint(w->hwnd, &ps);
  }

  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
      // From here on the window's messages find their Win. A message that comes before this one
      // has no user data yet and is given to the system below.
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
      return DefWindowProcW(hwnd, message, wp, lp);
    }
    auto* w = reinterpret_cast<Win*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!w) return DefWindowProcW(hwnd, message, wp, lp);
    try {
      switch (message) {
        case WM_PAINT:
          Paint(w);
          return 0;
        case WM_ERASEBKGND:
          return 1;  // every pixel is painted in WM_PAINT
        case WM_MOUSEACTIVATE:
          if (!w->takesFocus) return MA_NOACTIVATE;
          break;
        case WM_TIMER:
          if (wp != kParentWatch) break;
          // DestroyWindow sends WM_DESTROY before it returns, and as destroying is not set, the
          // closed handler runs from there just as when the system removes the child.
          if (w->parent && !IsWindow(w->parent)) {
            KillTimer(hwnd, kParentWatch);
            DestroyWindow(hwnd);  // as if the parent had taken it along
          }
          return 0;
        case WM_CLOSE:
          // The handler is called through a copy, because it may destroy this window or set
          // another handler, and either would end the stored function while it runs.
          if (auto closed = w->closed) closed();
          return 0;  // the owner destroys the window
        case WM_DESTROY:
          // Messages still follow this one, WM_NCDESTROY among them, and the Win may be gone by
          // then. Without the pointer they go to the system.
          SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
          if (!w->destroying) {
            // Destroyed from outside (its foreign parent went away).
            w->hwnd = nullptr;
            // By now hwnd is null, so Find no longer returns this window and a later Destroy
            // removes the entry without destroying the handle again. Nothing may touch w after the
            // handler, which may have called Destroy.
            if (auto closed = w->closed) closed();
          }
          return 0;
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
          // A key that the hook does not take goes on to the system, which makes Alt+F4 and the
          // like work.
          if (w->owner->Deliver(w, message, wp, lp)) return 0;
          break;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
          // The coordinates are taken as signed numbers, since they can be negative, and packed
          // again in the form the hook expects.
          if (w->owner->Deliver(w, message, wp, PointLParam(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)))) return 0;
          break;
        case WM_XBUTTONDOWN:
        case WM_XBUTTONUP: {
          std::uint64_t which = GET_XBUTTON_WPARAM(wp) == XBUTTON1 ? msg::XButton1 : msg::XButton2;
          // For these two messages Windows asks for TRUE, not 0, when they have been handled.
          if (w->owner->Deliver(w, message, which, PointLParam(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)))) return TRUE;
          break;
        }
        case WM_MOUSEWHEEL: {
          POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};  // screen coordinates: made client ones
          ScreenToClient(hwnd, &p);
          // Only the wheel's movement is passed on; the state of keys and buttons in the other
          // half of wp is left out.
          if (w->owner->Deliver(w, message, WheelWParam(GET_WHEEL_DELTA_WPARAM(wp)), PointLParam(p.x, p.y)))
            return 0;
          break;
        }
        case WM_SYSCOMMAND:
          // The system uses the low four bits of the command for itself, so they are cleared
          // before it is compared: 0xF012 becomes 0xF010, which is SC_MOVE.
          if (w->owner->Deliver(w, message, std::uint64_t(wp & 0xFFF0), lp)) return 0;
          break;
        default:
          break;
      }
    } catch (...) {
      // As in Paint, no exception may leave the window procedure. The message then counts as
      // handled.
      DeferException(std::current_exception());
      return 0;
    }
    return DefWindowProcW(hwnd, message, wp, lp);
  }

  // Owns the state of the windows, keyed by handle. An entry stays after the system has destroyed
  // its window, until Destroy is called for it.
  std::map<WindowId, std::unique_ptr<Win>> windows_;
  MessageHook hook_;
  // Remembers the last value set, so the destructor takes the system's flag back only when this
  // object left it on.
  bool screenSaverRunning_ = false;
};

}  // namespace

std::unique_ptr<Windows> MakeWindows() { return std::make_unique<Win32Windows>(); }

}  // namespace platform::windows
