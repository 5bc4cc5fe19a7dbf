/* Lists the text controls of a top-level window of another program, for a
   test that looks at the screen to see whether each text fits its control:
   first "client <width> <height>" (the window's client area), then one line per
   visible label, check box or radio button: "<kind> <left> <top> <right>
   <bottom>" in screen pixels (right and bottom exclusive).
   Usage: DialogTextWin <window title> */
#include <stdio.h>
#include <windows.h>

static BOOL CALLBACK OnChild(HWND child, LPARAM unused) {
  (void)unused;
  if (!IsWindowVisible(child)) return TRUE;
  wchar_t cls[32];
  if (!GetClassNameW(child, cls, 32)) return TRUE;
  LONG style = GetWindowLongW(child, GWL_STYLE);
  const char* kind = NULL;
  if (!lstrcmpiW(cls, L"Static")) {
    LONG type = style & SS_TYPEMASK;
    if (type == SS_LEFT || type == SS_RIGHT || type == SS_CENTER || type == SS_LEFTNOWORDWRAP) kind = "label";
  } else if (!lstrcmpiW(cls, L"Button")) {
    LONG type = style & BS_TYPEMASK;
    if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON)
      kind = "check";
  }
  if (!kind || GetWindowTextLengthW(child) == 0) return TRUE;
  RECT r;
  GetWindowRect(child, &r);
  printf("%s %ld %ld %ld %ld\n", kind, r.left, r.top, r.right, r.bottom);
  return TRUE;
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  /* Aware of the DPI itself: an unaware program is told 96 DPI and scaled
     places by the system. */
  typedef BOOL(WINAPI * SetContextFn)(HANDLE);
  SetContextFn setContext =
      (SetContextFn)(void*)GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext");
  if (!setContext || !setContext((HANDLE)-4 /* per monitor, v2 */)) SetProcessDPIAware();
  wchar_t title[256];
  MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, title, 256);
  HWND window = FindWindowW(NULL, title);
  if (!window) return 1;
  RECT client;
  GetClientRect(window, &client);
  printf("client %ld %ld\n", client.right, client.bottom);
  EnumChildWindows(window, OnChild, 0);
  return 0;
}
