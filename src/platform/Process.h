// Starting other programs and handing addresses to the desktop.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

class Process {
 public:
  virtual ~Process() = default;
  // Starts a command line (Windows command-line rules) hidden and without
  // waiting. False when it could not be started.
  virtual bool StartHidden(const std::string& commandLine) = 0;
  // Makes the program the desktop's current screensaver where the desktop
  // has a screensaver program that accepts one (on Linux: XScreenSaver's
  // user settings). False when there is none or it failed.
  virtual bool SelectScreenSaver(const std::string& programPath, const std::string& title) = 0;
  // Takes the program out of the desktop's screensaver list again (on
  // Linux: XScreenSaver's user settings). False when it was not listed or
  // the desktop keeps no such list (Windows keeps only the current one,
  // which the user changes in the Display settings).
  virtual bool RemoveScreenSaver(const std::string& programPath) {
    (void)programPath;
    return false;
  }
  // Opens a web or "mailto:" address, or a file, with the desktop's default
  // handler, shown normally. False when nothing could be started.
  virtual bool OpenUrl(const std::string& address) = 0;
  virtual bool OpenFile(const std::string& path) = 0;
  // The system's screen-saver password dialog for the window (Windows
  // only); -1 when it was not called.
  virtual int ChangeScreenSaverPassword(std::uint64_t parentWindow) = 0;
};

}  // namespace platform
