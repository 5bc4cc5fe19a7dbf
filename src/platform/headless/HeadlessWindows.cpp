/*
 * Simulates a window system as a map from window id to Record. Program calls change the records,
 * and the test reads them or injects messages, keys and closings. Painting has two steps:
 * Invalidate collects areas and Update hands their union to the painter. Calls that look up an
 * unknown id do nothing or return an empty value.
 */
#include "platform/headless/HeadlessWindows.h"

#include <memory>
#include <stdexcept>

#include "platform/Service.h"

namespace platform::headless {

namespace {
// The second rectangle holds edge thicknesses, not coordinates: {0, 0, 100, 80} with {2, 20, 2, 2}
// gives {2, 20, 98, 78}.
gfx::Rect Inset(const gfx::Rect& r, const gfx::Rect& f) {
  return {r.Left + f.Left, r.Top + f.Top, r.Right - f.Right, r.Bottom - f.Bottom};
}
}  // namespace

// Bounds and alpha are copied out of the options, so r.options keeps the values from creation
// while the copies change. The window starts hidden.
WindowId HeadlessWindows::Create(const WindowOptions& options) {
  WindowId id = next_++;
  Record& r = windows_[id];
  r.options = options;
  r.bounds = options.bounds;
  r.alpha = options.alpha;
  return id;
}

// The record stays in the map for tests to inspect. Dropping the handlers releases whatever they
// captured.
void HeadlessWindows::Destroy(WindowId window) {
  if (Record* r = Find(window)) {
    r->destroyed = true;
    r->visible = false;
    r->painter = nullptr;
    r->closed = nullptr;
  }
}

void HeadlessWindows::Show(WindowId window) {
  if (Record* r = Find(window)) {
    r->visible = true;
    if (!r->firstShownAt) r->firstShownAt = r->bounds;
  }
}
void HeadlessWindows::Hide(WindowId window) {
  if (Record* r = Find(window)) r->visible = false;
}
bool HeadlessWindows::IsVisible(WindowId window) const {
  const Record* r = Find(window);
  return r && r->visible;
}
void HeadlessWindows::SetClosedHandler(WindowId window, std::function<void()> handler) {
  if (Record* r = Find(window)) r->closed = std::move(handler);
}
void HeadlessWindows::SetBounds(WindowId window, const gfx::Rect& bounds) {
  if (Record* r = Find(window)) r->bounds = bounds;
}
gfx::Rect HeadlessWindows::Bounds(WindowId window) const {
  const Record* r = Find(window);
  return r ? r->bounds : gfx::Rect{};
}
gfx::Point HeadlessWindows::ClientSize(WindowId window) const {
  const Record* r = Find(window);
  if (!r) return {};
  // A frame thicker than the window would give a negative size, so both sides are held at 0 or
  // more.
  gfx::Rect c = r->options.borderless ? r->bounds : Inset(r->bounds, frame_);
  return {gfx::IntMax(0, c.Width()), gfx::IntMax(0, c.Height())};
}
gfx::Rect HeadlessWindows::ScreenRect(WindowId window) const {
  if (auto it = foreign_.find(window); it != foreign_.end()) return it->second;
  const Record* r = Find(window);
  if (!r) return {};
  gfx::Rect b = r->bounds;
  // Child bounds are relative to the parent's top left corner: a child at (10, 20) in a parent at
  // (100, 50) lands at (110, 70). The recursion climbs the whole chain, so parents must not form a
  // cycle.
  if (r->options.parent) {
    gfx::Rect p = ScreenRect(r->options.parent);
    b = b.Offset(p.Left, p.Top);
  }
  return b;
}
void HeadlessWindows::SetTopmost(WindowId window, bool on) {
  if (Record* r = Find(window)) r->topmost = on;
}
void HeadlessWindows::SetAlpha(WindowId window, std::uint8_t alpha) {
  if (Record* r = Find(window)) r->alpha = alpha;
}
void HeadlessWindows::SetPainter(WindowId window, Painter painter) {
  if (Record* r = Find(window)) r->painter = std::move(painter);
}
void HeadlessWindows::Invalidate(WindowId window, const gfx::Rect& area) {
  Record* r = Find(window);
  if (!r) return;
  gfx::Point c = ClientSize(window);
  // Clipping to the client area drops areas that lie wholly outside, so they cause no Update.
  gfx::Rect a = area.Intersect({0, 0, c.x, c.y});
  if (!a.IsEmpty()) r->invalid.push_back(a);
}
void HeadlessWindows::InvalidateAll(WindowId window) {
  gfx::Point c = ClientSize(window);
  Invalidate(window, {0, 0, c.x, c.y});
}
void HeadlessWindows::Update(WindowId window) {
  Record* r = Find(window);
  if (!r || r->invalid.empty()) return;
  // Builds one bounding rectangle: {0, 0, 10, 10} and {50, 50, 60, 60} become {0, 0, 60, 60},
  // including the untouched space between.
  gfx::Rect u = r->invalid.front();
  for (const gfx::Rect& a : r->invalid) {
    u = {gfx::IntMin(u.Left, a.Left), gfx::IntMin(u.Top, a.Top), gfx::IntMax(u.Right, a.Right),
         gfx::IntMax(u.Bottom, a.Bottom)};
  }
  // Cleared before the painter runs, so areas it invalidates itself wait for the next Update.
  r->invalid.clear();
  ++r->updates;
  if (r->painter) r->lastFrame = r->painter(u);
}
void HeadlessWindows::SetMessageHook(MessageHook hook) { hook_ = std::move(hook); }
bool HeadlessWindows::IsKeyDown(int virtualKey) const {
  auto it = keys_.find(virtualKey);
  return it != keys_.end() && it->second;
}
// Returns the count after the change; from 0, one hide gives -1.
int HeadlessWindows::ShowCursor(bool show) { return show ? ++cursor_ : --cursor_; }
std::vector<Monitor> HeadlessWindows::Monitors() const { return monitors_; }
WindowId HeadlessWindows::ForegroundWindow() const { return foreground_; }
void HeadlessWindows::SetForegroundWindow(WindowId window) {
  foreground_ = window;
  foregroundHistory_.push_back(window);
}
// Counts every call, even one that repeats the current value.
void HeadlessWindows::SetScreenSaverRunning(bool running) {
  screenSaverRunning_ = running;
  ++screenSaverChanges_;
}
void HeadlessWindows::MessageBox(const std::string& text, const std::string&) { boxes_.push_back(text); }

bool HeadlessWindows::Inject(const Message& m) {
  if (!hook_) return false;
  MessageHook hook = hook_;  // the hook may replace itself
  return hook(m);
}
// Goes to the hook only; IsKeyDown changes solely through SetKeyDown.
bool HeadlessWindows::InjectKey(WindowId window, int virtualKey, bool alt) {
  return Inject({window, alt ? msg::SysKeyDown : msg::KeyDown, std::uint64_t(virtualKey), 0});
}
void HeadlessWindows::CloseFromOutside(WindowId window) {
  Record* r = Find(window);
  if (!r || r->destroyed) return;
  r->visible = false;
  // The handler is copied because it may call Destroy, which clears r->closed while it runs. The
  // window itself is only hidden here, not marked destroyed.
  if (auto closed = r->closed) closed();
}
WindowId HeadlessWindows::AddForeignWindow(const gfx::Rect& screenRect) {
  // Shares the counter with Create, so ids never clash. Find does not know foreign windows; only
  // ScreenRect looks them up.
  WindowId id = next_++;
  foreign_[id] = screenRect;
  return id;
}
void HeadlessWindows::SetKeyDown(int virtualKey, bool down) { keys_[virtualKey] = down; }

const HeadlessWindows::Record* HeadlessWindows::Find(WindowId window) const {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : &it->second;
}
// Destroyed windows are found too. Pointers stay valid when more windows are created, since
// std::map does not move its elements.
HeadlessWindows::Record* HeadlessWindows::Find(WindowId window) {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : &it->second;
}
std::vector<WindowId> HeadlessWindows::Created() const {
  std::vector<WindowId> ids;
  // The map sorts by id and ids only rise, which gives creation order. Destroyed windows are
  // included.
  for (const auto& [id, r] : windows_) ids.push_back(id);
  return ids;
}

HeadlessWindows& TestWindows() {
  // The installed service may be another backend's, so the cast is checked and a mismatch throws.
  auto* w = dynamic_cast<HeadlessWindows*>(&Service<Windows>::Get());
  if (!w) throw std::logic_error("the headless windows are not installed");
  return *w;
}

void InstallWindows() { Service<Windows>::Install(std::make_unique<HeadlessWindows>()); }

}  // namespace platform::headless
