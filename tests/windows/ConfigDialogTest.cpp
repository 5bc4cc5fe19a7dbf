// The Win32 settings dialog and the DPI: laid out for the DPI it opens
// with, and made anew for another one when Windows says the DPI changed
// (the dialog moved to a monitor of another scale), keeping what the user
// chose.
#include <gtest/gtest.h>

#include "platform/windows/Win32.h"

#include <string>

#include "platform/ConfigDialog.h"
#include "platform/Service.h"

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace platform::windows {
void InstallConfigDialog();
}

namespace {

constexpr wchar_t kCaption[] = L"Dialog at two DPIs";

struct Seen {
  RECT client{};
  RECT button{};  // in the dialog's client coordinates
  int labelLeft = 0;
  bool checked = false;
};

HWND ChildWithText(HWND dialog, const wchar_t* text) {
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t buffer[64] = {};
    GetWindowTextW(child, buffer, 64);
    if (std::wstring(buffer) == text && IsWindowVisible(child)) return child;
  }
  return nullptr;
}

Seen Look(HWND dialog) {
  Seen s;
  GetClientRect(dialog, &s.client);
  HWND button = ChildWithText(dialog, L"OK");
  HWND label = ChildWithText(dialog, L"Hello there");
  HWND box = ChildWithText(dialog, L"Tick me");
  if (button) {
    GetWindowRect(button, &s.button);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&s.button), 2);
  }
  if (label) {
    RECT r{};
    GetWindowRect(label, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    s.labelLeft = r.left;
  }
  if (box) s.checked = SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
  return s;
}

Seen gBefore, gAfter;
bool gRan = false;

void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
  HWND dialog = FindWindowW(nullptr, kCaption);
  if (!dialog) return;  // not up yet
  KillTimer(nullptr, id);
  gRan = true;
  // The user ticks the box, then the dialog moves to a monitor at 192 DPI.
  SendMessageW(ChildWithText(dialog, L"Tick me"), BM_SETCHECK, BST_CHECKED, 0);
  gBefore = Look(dialog);
  RECT suggested{};
  GetWindowRect(dialog, &suggested);
  SendMessageW(dialog, WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
  gAfter = Look(dialog);
  PostMessageW(dialog, WM_CLOSE, 0, 0);
}

TEST(Win32ConfigDialog, ARiseOfTheDpiLaysTheDialogOutAnew) {
  platform::windows::InstallConfigDialog();
  platform::DialogModel model;
  model.caption = "Dialog at two DPIs";
  model.clientWidth = 240;
  model.clientHeight = 120;
  platform::DialogControl label;
  label.name = "label";
  label.kind = platform::DialogControlKind::Label;
  label.left = 10;
  label.top = 10;
  label.caption = "Hello there";
  platform::DialogControl box;
  box.name = "box";
  box.kind = platform::DialogControlKind::CheckBox;
  box.left = 10;
  box.top = 40;
  box.caption = "Tick me";
  platform::DialogControl ok;
  ok.name = "ok";
  ok.kind = platform::DialogControlKind::Button;
  ok.left = 120;
  ok.top = 80;
  ok.width = 75;
  ok.height = 25;
  ok.caption = "OK";
  ok.isDefault = true;
  ok.clickable = true;
  model.controls = {label, box, ok};

  UINT_PTR timer = SetTimer(nullptr, 0, 100, &OnTimer);
  ASSERT_NE(timer, 0u);
  bool closed = false;
  platform::Service<platform::ConfigDialog>::Get().Run(model, [](const std::string&) {}, [&] { closed = true; });
  KillTimer(nullptr, timer);
  ASSERT_TRUE(gRan);
  EXPECT_TRUE(closed);

  // This test program declares no DPI awareness: it opens at 96 DPI, the
  // model's own pixels.
  EXPECT_EQ(gBefore.client.right, 240);
  EXPECT_EQ(gBefore.client.bottom, 120);
  EXPECT_EQ(gBefore.button.left, 120);
  EXPECT_EQ(gBefore.button.right - gBefore.button.left, 75);
  // At 192 DPI every place and size is doubled, and the choice stays. (The
  // client area is at least doubled: the frame is reckoned for 192 DPI,
  // while this process's frame stays as it was at 96.)
  EXPECT_GE(gAfter.client.right, 480);
  EXPECT_GE(gAfter.client.bottom, 240);
  EXPECT_EQ(gAfter.button.left, 240);
  EXPECT_EQ(gAfter.button.top, 160);
  EXPECT_EQ(gAfter.button.right - gAfter.button.left, 150);
  EXPECT_EQ(gAfter.labelLeft, 20);
  EXPECT_TRUE(gBefore.checked);
  EXPECT_TRUE(gAfter.checked);
}

}  // namespace
