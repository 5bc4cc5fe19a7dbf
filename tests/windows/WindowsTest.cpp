// Win32 windows: painting through the painter, native input through the
// hook, closing, children of a foreign window, monitors.
#include <gtest/gtest.h>

#include "platform/windows/Win32.h"

#include <vector>

#include "platform/windows/WindowsServices.h"

namespace {

using platform::Message;
using platform::WindowId;
namespace msg = platform::msg;

HWND H(WindowId id) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(id)); }

void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

class Win32WindowsTest : public testing::Test {
 protected:
  void SetUp() override {
    windows = platform::windows::MakeWindows();
    windows->SetMessageHook([this](const Message& m) {
      seen.push_back(m);
      return handle;
    });
  }
  WindowId Make(gfx::Rect bounds, WindowId parent = 0) {
    platform::WindowOptions o;
    o.title = "test";
    o.bounds = bounds;
    o.parent = parent;
    return windows->Create(o);
  }
  std::unique_ptr<platform::Windows> windows;
  std::vector<Message> seen;
  bool handle = true;
};

TEST_F(Win32WindowsTest, PaintsWhatThePainterGivesInTheAskedArea) {
  WindowId id = Make({40, 30, 40 + 64, 30 + 48});
  EXPECT_EQ(windows->ClientSize(id), (gfx::Point{64, 48}));
  EXPECT_EQ(windows->Bounds(id), (gfx::Rect{40, 30, 104, 78}));
  gfx::Bitmap image(64, 48, gfx::RGB(10, 200, 30));
  image.FillRect({0, 0, 32, 48}, gfx::RGB(250, 20, 5));
  std::vector<gfx::Rect> asked;
  windows->SetPainter(id, [&](const gfx::Rect& area) -> const gfx::Bitmap& {
    asked.push_back(area);
    return image;
  });
  windows->Show(id);
  EXPECT_TRUE(windows->IsVisible(id));
  windows->Update(id);
  ASSERT_FALSE(asked.empty());
  asked.clear();
  windows->Invalidate(id, {5, 6, 15, 16});
  windows->Update(id);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], (gfx::Rect{5, 6, 15, 16}));
  // What reached the window: left half red, right half green (COLORREF order).
  HDC dc = GetDC(H(id));
  EXPECT_EQ(GetPixel(dc, 10, 10), COLORREF(gfx::RGB(250, 20, 5)));
  ReleaseDC(H(id), dc);
  windows->InvalidateAll(id);
  windows->Update(id);
  dc = GetDC(H(id));
  EXPECT_EQ(GetPixel(dc, 10, 40), COLORREF(gfx::RGB(250, 20, 5)));
  EXPECT_EQ(GetPixel(dc, 50, 10), COLORREF(gfx::RGB(10, 200, 30)));
  EXPECT_EQ(GetPixel(dc, 63, 47), COLORREF(gfx::RGB(10, 200, 30)));
  ReleaseDC(H(id), dc);
  windows->Hide(id);
  EXPECT_FALSE(windows->IsVisible(id));
  windows->Destroy(id);
  EXPECT_FALSE(IsWindow(H(id)));
}

TEST_F(Win32WindowsTest, InputReachesTheHookAsWindowsMessages) {
  WindowId id = Make({0, 0, 100, 80});
  windows->Show(id);
  const struct {
    UINT message;
    WPARAM wp;
    LPARAM lp;
    std::uint32_t expectMessage;
    std::uint64_t expectW;
    std::int64_t expectL;
  } cases[] = {
      {WM_KEYDOWN, 'N', 1, msg::KeyDown, 'N', 1},
      {WM_SYSKEYDOWN, VK_F4, 1 | (1 << 29), msg::SysKeyDown, VK_F4, 1 | (1 << 29)},
      {WM_MOUSEMOVE, 0, MAKELPARAM(12, 34), msg::MouseMove, 0, platform::PointLParam(12, 34)},
      {WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(3, 4), msg::RButtonDown, MK_RBUTTON, platform::PointLParam(3, 4)},
      {WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON2), MAKELPARAM(1, 2), msg::XButtonUp, msg::XButton2,
       platform::PointLParam(1, 2)},
      {WM_SYSCOMMAND, SC_SCREENSAVE | 3, 0, msg::SysCommand, msg::ScScreenSave, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    seen.clear();
    SendMessageW(H(id), c.message, c.wp, c.lp);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].window, id);
    EXPECT_EQ(seen[0].message, c.expectMessage);
    EXPECT_EQ(seen[0].wParam, c.expectW);
    EXPECT_EQ(seen[0].lParam, c.expectL);
  }
  // The wheel arrives in screen coordinates and is handed on in client ones.
  RECT r{};
  GetWindowRect(H(id), &r);
  seen.clear();
  SendMessageW(H(id), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-240)), MAKELPARAM(r.left + 7, r.top + 9));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(platform::WheelDelta(seen[0].wParam), -240);
  EXPECT_EQ(seen[0].lParam, platform::PointLParam(7, 9));
  windows->Destroy(id);
}

TEST_F(Win32WindowsTest, ClosingAsksTheOwnerAndAForeignParentTakesItsChildAlong) {
  WindowId top = Make({0, 0, 50, 50});
  int closedTop = 0;
  windows->SetClosedHandler(top, [&] { ++closedTop; });
  SendMessageW(H(top), WM_CLOSE, 0, 0);
  EXPECT_EQ(closedTop, 1);
  EXPECT_TRUE(IsWindow(H(top)));  // the owner decides
  windows->Destroy(top);
  EXPECT_EQ(closedTop, 1);  // our own Destroy is not a close

  // A foreign parent, as the preview area is.
  HWND foreign = CreateWindowExW(0, L"STATIC", L"host", WS_POPUP | WS_VISIBLE, 100, 100, 200, 150, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(foreign, nullptr);
  WindowId child = Make({10, 20, 110, 95}, platform::WindowId(reinterpret_cast<std::uintptr_t>(foreign)));
  EXPECT_EQ(GetParent(H(child)), foreign);
  EXPECT_EQ(windows->Bounds(child), (gfx::Rect{10, 20, 110, 95}));
  EXPECT_EQ(windows->ScreenRect(child), (gfx::Rect{110, 120, 210, 195}));
  int closedChild = 0;
  windows->SetClosedHandler(child, [&] { ++closedChild; });
  DestroyWindow(foreign);
  EXPECT_EQ(closedChild, 1);
  EXPECT_FALSE(windows->IsVisible(child));
  windows->Destroy(child);  // still allowed
  Pump();
}

TEST_F(Win32WindowsTest, SeeThroughToolWindowShowsWithoutTakingTheFocus) {
  WindowId active = Make({200, 0, 260, 60});
  windows->Show(active);
  ASSERT_EQ(GetForegroundWindow(), H(active));
  platform::WindowOptions o;
  o.bounds = {0, 0, 1, 1};
  o.alpha = 0;
  o.takesFocus = false;
  WindowId tool = windows->Create(o);
  const LONG_PTR ex = GetWindowLongPtrW(H(tool), GWL_EXSTYLE);
  EXPECT_TRUE(ex & WS_EX_LAYERED);
  EXPECT_TRUE(ex & WS_EX_NOACTIVATE);
  BYTE alpha = 1;
  DWORD flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(H(tool), nullptr, &alpha, &flags));
  EXPECT_EQ(alpha, 0);
  EXPECT_TRUE(flags & LWA_ALPHA);
  windows->SetBounds(tool, {0, 0, 120, 90});
  windows->SetAlpha(tool, 255);
  windows->Show(tool);
  EXPECT_TRUE(windows->IsVisible(tool));
  EXPECT_EQ(GetForegroundWindow(), H(active));
  ASSERT_TRUE(GetLayeredWindowAttributes(H(tool), nullptr, &alpha, &flags));
  EXPECT_EQ(alpha, 255);
  EXPECT_EQ(SendMessageW(H(tool), WM_MOUSEACTIVATE, WPARAM(H(tool)), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
            MA_NOACTIVATE);
  // A plain window is made see-through on the way.
  windows->SetAlpha(active, 128);
  EXPECT_TRUE(GetWindowLongPtrW(H(active), GWL_EXSTYLE) & WS_EX_LAYERED);
  ASSERT_TRUE(GetLayeredWindowAttributes(H(active), nullptr, &alpha, &flags));
  EXPECT_EQ(alpha, 128);
  windows->Destroy(tool);
  windows->Destroy(active);
  Pump();
}

// The show and its cover windows: no taskbar button nor Alt+Tab entry (a
// tool window, never one marked for the taskbar), and a cover shown after
// the show leaves the focus with the show.
TEST_F(Win32WindowsTest, ShowWindowsStayOffTheTaskbarAndCoversLeaveTheFocus) {
  WindowId show = Make({0, 0, 120, 90});
  windows->Show(show);
  ASSERT_EQ(GetForegroundWindow(), H(show));
  platform::WindowOptions o;
  o.title = "cover";
  o.bounds = {0, 0, 164, 106};
  o.takesFocus = false;
  WindowId cover = windows->Create(o);
  windows->SetBounds(cover, {200, 10, 300, 90});
  windows->Show(cover);
  EXPECT_EQ(GetForegroundWindow(), H(show));
  EXPECT_EQ(windows->Bounds(cover), (gfx::Rect{200, 10, 300, 90}));
  for (WindowId id : {show, cover}) {
    const LONG_PTR ex = GetWindowLongPtrW(H(id), GWL_EXSTYLE);
    EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);
    EXPECT_FALSE(ex & WS_EX_APPWINDOW);
    EXPECT_TRUE(GetWindowLongPtrW(H(id), GWL_STYLE) & WS_POPUP);
  }
  EXPECT_TRUE(GetWindowLongPtrW(H(cover), GWL_EXSTYLE) & WS_EX_NOACTIVATE);
  // A click on a cover does not activate it either.
  EXPECT_EQ(SendMessageW(H(cover), WM_MOUSEACTIVATE, WPARAM(H(cover)), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
            MA_NOACTIVATE);
  windows->Destroy(cover);
  windows->Destroy(show);
  Pump();
}

TEST_F(Win32WindowsTest, DesktopQueries) {
  auto monitors = windows->Monitors();
  ASSERT_FALSE(monitors.empty());
  int primaries = 0;
  for (const auto& m : monitors) {
    EXPECT_FALSE(m.bounds.IsEmpty());
    primaries += m.primary;
  }
  EXPECT_EQ(primaries, 1);
  // The cursor count moves by one each way, as Windows counts it.
  int a = windows->ShowCursor(false);
  int b = windows->ShowCursor(true);
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(windows->ScreenRect(0), gfx::Rect{});
}

// A saver leaves the display's and the system's sleep to the power plan:
// telling Windows that a saver runs (and that it stopped) asks nothing of
// the thread's execution state.
TEST_F(Win32WindowsTest, TheSaverRunningFlagLeavesTheExecutionStateAlone) {
  // A known state first; each call answers with the state before it.
  SetThreadExecutionState(ES_CONTINUOUS);
  windows->SetScreenSaverRunning(true);
  EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), EXECUTION_STATE(ES_CONTINUOUS));
  windows->SetScreenSaverRunning(false);
  EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), EXECUTION_STATE(ES_CONTINUOUS));
}

}  // namespace
