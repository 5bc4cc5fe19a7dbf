// While a show runs, the X screen saver and display power saving (DPMS) are
// suspended; afterwards the state found before is given back.
//
// The X server ends a suspension of the screen saver by itself when the
// program's connection closes, but DPMS switched off stays off. So while it
// is off a mark file names the display and the process; a run that finds the
// mark of a process that no longer exists (it crashed, or was killed without
// a chance to end in order) switches DPMS on again and removes the mark.
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/linux/GtkInternal.h"

namespace platform::linuxos {

namespace {
bool gSuspended = false;
bool gDpmsWasOn = false;

// The user's private folder in the temporary folder (the one the working
// folder lives in, which a reboot empties); "" when it is not the user's own.
std::string PrivateFolder() {
  const char* env = std::getenv("TMPDIR");
  std::string base = env && *env == '/' ? env : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string dir = base + "/imagesaver-" + std::to_string(geteuid());
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return {};
  return dir + "/";
}

std::string MarkPath(Display* dpy) {
  std::string folder = PrivateFolder();
  if (folder.empty()) return {};
  std::string name = "display-power-off-";
  for (const char* p = DisplayString(dpy); p && *p; ++p) {
    char c = *p;
    name += (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ? c : '_';
  }
  return folder + name;
}

void WriteMark(Display* dpy) {
  std::string path = MarkPath(dpy);
  if (path.empty()) return;
  std::ofstream out(path, std::ios::trunc);
  out << getpid() << "\n";
}

void RemoveMark(Display* dpy) {
  std::string path = MarkPath(dpy);
  if (!path.empty()) unlink(path.c_str());
}

bool ProcessExists(long pid) { return pid > 0 && (kill(pid_t(pid), 0) == 0 || errno == EPERM); }

}  // namespace

void X11RepairDisplayPower() {
  Display* dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  std::string path = MarkPath(dpy);
  if (path.empty()) return;
  std::ifstream in(path);
  if (!in) return;
  long pid = 0;
  in >> pid;
  if (pid == long(getpid()) || ProcessExists(pid)) return;  // that show still runs
  int event = 0, error = 0;
  if (DPMSQueryExtension(dpy, &event, &error) && DPMSCapable(dpy)) DPMSEnable(dpy);
  XFlush(dpy);
  unlink(path.c_str());
}

void X11SetScreenSaverSuspended(bool suspended) {
  if (suspended == gSuspended || !EnsureGtk()) return;
  Display* dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  int event = 0, error = 0;
  if (XScreenSaverQueryExtension(dpy, &event, &error)) XScreenSaverSuspend(dpy, suspended ? True : False);
  if (DPMSQueryExtension(dpy, &event, &error) && DPMSCapable(dpy)) {
    if (suspended) {
      CARD16 level = 0;
      BOOL on = False;
      DPMSInfo(dpy, &level, &on);
      gDpmsWasOn = on;
      if (on) {
        WriteMark(dpy);
        DPMSDisable(dpy);
      }
    } else if (gDpmsWasOn) {
      DPMSEnable(dpy);
      RemoveMark(dpy);
    }
  }
  XFlush(dpy);
  gSuspended = suspended;
}

}  // namespace platform::linuxos
