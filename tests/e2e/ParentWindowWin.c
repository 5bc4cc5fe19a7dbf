/* A stand-in for the preview monitor of the Windows screensaver settings: a
   plain white window at the given place and size. It prints its handle in
   decimal (the form "/p <handle>" takes), then a line for every change of
   the child windows it holds ("child <width>x<height> visible|hidden", or
   "no child"), and "destroyed" when its window is being destroyed. A line
   on its standard input closes the window, as the settings dialog closes
   its preview area, and ends the program.
   Wine loses what a process paints into a child of another process's
   window, so the child's size and state are what a test can see there.
   Usage: ParentWindowWin <x> <y> <width> <height> */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

static void DescribeChild(HWND parent, char* text, size_t size) {
  HWND child = GetWindow(parent, GW_CHILD);
  if (!child) {
    snprintf(text, size, "no child");
    return;
  }
  RECT r;
  GetWindowRect(child, &r);
  snprintf(text, size, "child %ldx%ld %s", r.right - r.left, r.bottom - r.top,
           IsWindowVisible(child) ? "visible" : "hidden");
}

static LRESULT CALLBACK HostProc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DESTROY) {
    /* The moment the preview area goes, for tests that time what follows. */
    printf("destroyed\n");
    fflush(stdout);
    PostQuitMessage(0);
  }
  return DefWindowProcW(window, msg, wp, lp);
}

static DWORD WINAPI WaitForCloseLine(LPVOID window) {
  char line[16];
  fgets(line, sizeof line, stdin);
  PostMessageW((HWND)window, WM_CLOSE, 0, 0);
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s <x> <y> <width> <height>\n", argv[0]);
    return 2;
  }
  HINSTANCE instance = GetModuleHandleW(NULL);
  WNDCLASSW wc = {0};
  wc.lpfnWndProc = HostProc;
  wc.hInstance = instance;
  wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
  wc.lpszClassName = L"ImageSaverPreviewHost";
  if (!RegisterClassW(&wc)) return 1;
  /* A pop-up window has no frame: its client area is exactly the rectangle. */
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"Preview host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                                atoi(argv[1]), atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), NULL, NULL, instance, NULL);
  if (!window) return 1;
  printf("%llu\n", (unsigned long long)(UINT_PTR)window);
  fflush(stdout);
  CreateThread(NULL, 0, WaitForCloseLine, window, 0, NULL);
  SetTimer(window, 1, 100, NULL);
  char last[64] = "no child", now[64];
  MSG msg;
  while (GetMessageW(&msg, NULL, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    DescribeChild(window, now, sizeof now);
    if (strcmp(now, last) != 0) {
      printf("%s\n", now);
      fflush(stdout);
      strcpy(last, now);
    }
  }
  return 0;
}
