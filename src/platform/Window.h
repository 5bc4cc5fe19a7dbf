// Windows, input, monitors and the desktop session, as the show needs them.
//
// A window is named by a WindowId: an opaque number of the backend. Foreign
// windows (the preview area the system hands over on the command line, the
// window that had the focus before a show) use the same type; on Linux it is
// the X window id, on Windows the window handle.
//
// Input reaches the program as Windows-style messages (the message codes and
// virtual-key codes of Windows), whatever the platform: the show's rules are
// written against them once. Every input message of every window of the
// program first passes the application's message hook, as the show window's
// hook requires; there is no other input path.
//
// Painting: the owner of a window gives it a painter. The backend calls it
// on the main thread for the area it must draw; the painter composes the
// client image (a gfx::Bitmap of client size) and returns it, and the backend
// puts the asked area of it on the screen. Invalidate marks an area, Update
// draws everything marked at once.
//
// Not here: the event loop and timers (EventLoop.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gfx/Bitmap.h"
#include "gfx/Geometry.h"

namespace platform {

using WindowId = std::uint64_t;

// Message codes (as on Windows).
namespace msg {
constexpr std::uint32_t KeyDown = 0x0100;
constexpr std::uint32_t KeyUp = 0x0101;
constexpr std::uint32_t SysKeyDown = 0x0104;
constexpr std::uint32_t SysKeyUp = 0x0105;
constexpr std::uint32_t SysCommand = 0x0112;
constexpr std::uint32_t MouseMove = 0x0200;
constexpr std::uint32_t LButtonDown = 0x0201;
constexpr std::uint32_t LButtonUp = 0x0202;
constexpr std::uint32_t RButtonDown = 0x0204;
constexpr std::uint32_t RButtonUp = 0x0205;
constexpr std::uint32_t MButtonDown = 0x0207;
constexpr std::uint32_t MButtonUp = 0x0208;
constexpr std::uint32_t MouseWheel = 0x020A;
constexpr std::uint32_t XButtonDown = 0x020B;
constexpr std::uint32_t XButtonUp = 0x020C;
// wParam of SysCommand that asks for the screensaver to start.
constexpr std::uint64_t ScScreenSave = 0xF140;
// wParam of the extra buttons (high word: which one).
constexpr std::uint64_t XButton1 = 0x10000;
constexpr std::uint64_t XButton2 = 0x20000;
}  // namespace msg

// Virtual-key codes used by the program.
namespace vk {
constexpr int Back = 8, Tab = 9, Return = 13, Shift = 16, Control = 17, Menu = 18, Pause = 19,
              Escape = 27, Space = 32, Prior = 33, Next = 34, End = 35, Home = 36, Left = 37,
              Up = 38, Right = 39, Down = 40, Insert = 45, Delete = 46, Add = 107,
              Subtract = 109, F1 = 112, OemPlus = 187, OemMinus = 189;
// Digits are '0'..'9' (48..57), letters 'A'..'Z' (65..90); keypad digits
// 96..105; F1..F12 are 112..123.
}  // namespace vk

struct Message {
  WindowId window = 0;
  std::uint32_t message = 0;
  // KeyDown/SysKeyDown: the virtual-key code. MouseWheel: the signed turn
  // (120 per notch, positive away from the user) in the high 16 bits.
  // XButtonUp/Down: XButton1 or XButton2.
  std::uint64_t wParam = 0;
  // Mouse messages: client x in the low 16 bits, y in the next 16 bits.
  std::int64_t lParam = 0;
};

inline std::uint64_t WheelWParam(int delta) {
  return std::uint64_t(std::uint16_t(std::int16_t(delta))) << 16;
}
inline int WheelDelta(std::uint64_t wParam) { return std::int16_t(std::uint16_t(wParam >> 16)); }
inline std::int64_t PointLParam(int x, int y) {
  return std::int64_t(std::uint16_t(std::int16_t(x))) | (std::int64_t(std::uint16_t(std::int16_t(y))) << 16);
}

struct Monitor {
  gfx::Rect bounds;  // in desktop coordinates
  bool primary = false;
};

struct WindowOptions {
  std::string title;
  gfx::Rect bounds;        // outer rectangle: in desktop coordinates, or in the parent's client area
  bool borderless = true;  // no caption and no frame
  WindowId parent = 0;     // a foreign window to live in as a child (0: top-level)
  gfx::Color color = 0;    // what shows before the first paint
  // A top-level window seen through: 255 opaque, 0 invisible while shown
  // (on Linux it takes a compositing window manager to blend).
  std::uint8_t alpha = 255;
  // False for a tool window beside the show: showing it does not activate
  // it, and it never takes the keyboard focus nor a place in the task bar.
  bool takesFocus = true;
  // A top-level window that covers its monitor (the one its bounds lie on):
  // asked of the window manager or compositor as full-screen, so that it
  // also covers panels and docks.
  bool fullscreen = false;
};

class Windows {
 public:
  virtual ~Windows() = default;

  // Window life. Create gives a hidden window. Destroy is final; the id is
  // not reused.
  virtual WindowId Create(const WindowOptions& options) = 0;
  virtual void Destroy(WindowId window) = 0;
  virtual void Show(WindowId window) = 0;
  virtual void Hide(WindowId window) = 0;
  virtual bool IsVisible(WindowId window) const = 0;
  // Runs when the window goes away without Destroy (closed by the user or
  // the desktop, or its foreign parent destroyed).
  virtual void SetClosedHandler(WindowId window, std::function<void()> handler) = 0;

  // Geometry. Bounds is the outer rectangle (frame and caption included), in
  // desktop coordinates for a top-level window and in the parent's client
  // coordinates for a child. ClientSize is the drawable area.
  virtual void SetBounds(WindowId window, const gfx::Rect& bounds) = 0;
  virtual gfx::Rect Bounds(WindowId window) const = 0;
  virtual gfx::Point ClientSize(WindowId window) const = 0;
  // The desktop rectangle of any window, ours or foreign; empty when unknown.
  virtual gfx::Rect ScreenRect(WindowId window) const = 0;
  // Topmost layer on or off, without moving, sizing or activating.
  virtual void SetTopmost(WindowId window, bool on) = 0;
  // The alpha of a top-level window (see WindowOptions::alpha); children
  // follow their window.
  virtual void SetAlpha(WindowId window, std::uint8_t alpha) = 0;

  // Painting.
  using Painter = std::function<const gfx::Bitmap&(const gfx::Rect& area)>;
  virtual void SetPainter(WindowId window, Painter painter) = 0;
  virtual void Invalidate(WindowId window, const gfx::Rect& area) = 0;
  virtual void InvalidateAll(WindowId window) = 0;
  virtual void Update(WindowId window) = 0;

  // Input. The hook sees every input message of every window first; it
  // returns true when it handled the message.
  using MessageHook = std::function<bool(const Message&)>;
  virtual void SetMessageHook(MessageHook hook) = 0;
  virtual bool IsKeyDown(int virtualKey) const = 0;

  // The cursor over the program's windows, counted as Windows counts it:
  // ShowCursor(true) adds one, ShowCursor(false) takes one; the cursor is
  // visible while the count is 0 or more. Returns the new count.
  virtual int ShowCursor(bool show) = 0;

  // Desktop.
  virtual std::vector<Monitor> Monitors() const = 0;
  virtual WindowId ForegroundWindow() const = 0;
  virtual void SetForegroundWindow(WindowId window) = 0;
  // While on, the desktop's own screen saver and display power saving stay
  // off (the program is the screen saver); off gives back what was there.
  virtual void SetScreenSaverRunning(bool running) = 0;
  // Said before any other call when the run plays inside a window of another
  // program (a hack's host window, a preview's parent): the windows are then
  // made where such windows live (on Linux X11, in a Wayland session too).
  virtual void PlayInForeignWindows() {}
  // A modal message box with an OK button.
  virtual void MessageBox(const std::string& text, const std::string& caption) = 0;
};

}  // namespace platform
