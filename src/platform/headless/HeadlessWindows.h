// Windows kept in memory, for tests: every call is recorded, input is
// injected by the test, monitors, foreign windows, key states and the frame
// that a window adds around its client area are set by the test.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Window.h"

namespace platform::headless {

class HeadlessWindows : public Windows {
 public:
  struct Record {
    WindowOptions options;
    gfx::Rect bounds;
    bool visible = false;
    std::optional<gfx::Rect> firstShownAt;  // the bounds when it was first shown
    bool topmost = false;
    std::uint8_t alpha = 255;
    bool destroyed = false;
    Painter painter;
    std::function<void()> closed;
    std::vector<gfx::Rect> invalid;  // areas marked since the last Update
    int updates = 0;
    std::optional<gfx::Bitmap> lastFrame;  // what the last Update presented
  };

  WindowId Create(const WindowOptions& options) override;
  void Destroy(WindowId window) override;
  void Show(WindowId window) override;
  void Hide(WindowId window) override;
  bool IsVisible(WindowId window) const override;
  void SetClosedHandler(WindowId window, std::function<void()> handler) override;
  void SetBounds(WindowId window, const gfx::Rect& bounds) override;
  gfx::Rect Bounds(WindowId window) const override;
  gfx::Point ClientSize(WindowId window) const override;
  gfx::Rect ScreenRect(WindowId window) const override;
  void SetTopmost(WindowId window, bool on) override;
  void SetAlpha(WindowId window, std::uint8_t alpha) override;
  void SetPainter(WindowId window, Painter painter) override;
  void Invalidate(WindowId window, const gfx::Rect& area) override;
  void InvalidateAll(WindowId window) override;
  void Update(WindowId window) override;
  void SetMessageHook(MessageHook hook) override;
  bool IsKeyDown(int virtualKey) const override;
  int ShowCursor(bool show) override;
  std::vector<Monitor> Monitors() const override;
  WindowId ForegroundWindow() const override;
  void SetForegroundWindow(WindowId window) override;
  void SetScreenSaverRunning(bool running) override;
  void MessageBox(const std::string& text, const std::string& caption) override;

  // --- test side ---
  // Passes a message to the hook; returns what the hook answered.
  bool Inject(const Message& m);
  bool InjectKey(WindowId window, int virtualKey, bool alt = false);
  // Closes a window as the desktop would (runs its closed handler).
  void CloseFromOutside(WindowId window);
  // A foreign window (not created by the program) with its desktop rectangle.
  WindowId AddForeignWindow(const gfx::Rect& screenRect);
  void SetMonitors(std::vector<Monitor> monitors) { monitors_ = std::move(monitors); }
  void SetKeyDown(int virtualKey, bool down);
  // Frame added around the client area of windows that have a border:
  // left, top, right, bottom thickness.
  void SetFrame(int left, int top, int right, int bottom) { frame_ = {left, top, right, bottom}; }

  const Record* Find(WindowId window) const;
  Record* Find(WindowId window);
  // The windows created so far, in order of creation.
  std::vector<WindowId> Created() const;
  int CursorCount() const { return cursor_; }
  bool ScreenSaverRunning() const { return screenSaverRunning_; }
  int ScreenSaverChanges() const { return screenSaverChanges_; }
  const std::vector<std::string>& MessageBoxes() const { return boxes_; }
  std::vector<WindowId> ForegroundHistory() const { return foregroundHistory_; }
  bool HasHook() const { return bool(hook_); }

 private:
  std::map<WindowId, Record> windows_;
  std::map<WindowId, gfx::Rect> foreign_;
  WindowId next_ = 0x1000;
  MessageHook hook_;
  std::vector<Monitor> monitors_{{{0, 0, 1024, 768}, true}};
  std::map<int, bool> keys_;
  gfx::Rect frame_{0, 0, 0, 0};
  int cursor_ = 0;
  bool screenSaverRunning_ = false;
  int screenSaverChanges_ = 0;
  std::vector<std::string> boxes_;
  WindowId foreground_ = 0;
  std::vector<WindowId> foregroundHistory_;
};

// The instance installed by platform::headless::Install().
HeadlessWindows& TestWindows();

}  // namespace platform::headless
