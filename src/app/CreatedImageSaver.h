// The program's entry: the run mode from the command line and the program's
// name, the single-instance rule, and the start-up sequence up to the one
// window the mode needs.
//
// SaverMode: 1 configure (no switch, or "A"/"P" without a window argument),
// 2 configure ("C"), 3 full-screen show (any other letter), 4 preview in the
// window given by the second argument, 5 change the password for that window.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Window.h"
#include "settings/SaverSettings.h"

namespace app {

inline int SaverMode = 1;
// 0 image, 1 flash, 2 video, 3 web: from the program path (kept with the
// settings, whose registry overrides depend on it).
using settings::SaverKind;
// The second argument in modes 4 and 5; 0 when absent or not a number.
inline platform::WindowId ParentWindow = 0;
// The window in the foreground when a show (mode 3) started; 0 otherwise.
inline platform::WindowId PreviousForegroundWindow = 0;

// The name of the single-instance mutex, shared by every saver built on
// this engine.
inline constexpr const char* kInstanceMutexName = "brenvaltekscreensaverimage";

// XScreenSaver's hack protocol. XScreenSaver runs a hack with "--root" and
// the window to draw in as XSCREENSAVER_WINDOW; its settings program adds
// "--window-id ID" (and the same variable) for its preview area after the
// list's command, so "--root --window-id ID"; the one-dash forms and
// "--window-id=ID" are the same, anywhere among the arguments, the last
// window named winning. HostWindow is that window (0: none); the run
// then plays inside it (THostedForm) instead of in a window of its own.
inline platform::WindowId HostWindow = 0;
// The host window is the preview area of XScreenSaver's settings program
// ("--window-id" naming the window XSCREENSAVER_WINDOW names): it gets the
// play of the preview windows instead of the full show.
inline bool HostIsPreview = false;
// Sets HostWindow and HostIsPreview from the arguments and the value of
// XSCREENSAVER_WINDOW ("" when unset). "--root" without the variable names
// no window (the run is the ordinary full-screen show).
void ParseHostWindow(const std::vector<std::string>& args, const std::string& screensaverWindow);
// A window id written in decimal or as 0x hexadecimal; 0 when it is neither.
platform::WindowId ReadHostWindowId(const std::string& text);
// The single-instance mutex of a run: the shared name, followed by the
// display's key where the platform has one (Paths::DisplayKey: one rule per
// user and display), and for a copy that plays in a host window by that
// window's id, since XScreenSaver starts one copy per monitor and each must
// play.
std::string InstanceMutexName(platform::WindowId hostWindow, const std::string& displayKey = "");

// Ends the window of the running mode as Esc (or the dialog's Cancel) would;
// the mode dispatch sets it while its window is up. An end request of the
// event loop (a signal on Linux) calls it.
inline std::function<void()> EndCurrentMode;
// True from the moment the running mode's window has ended (Esc, the window
// closing, an end request) until the next mode starts: an extraction still
// under way then stops.
inline std::atomic<bool> ModeEnding{false};
// Makes the event loop's end requests call EndCurrentMode (the entry does
// this first thing).
void InstallEndRequestHandler();

// Sets SaverKind from the program path and SaverMode, ParentWindow and
// PreviousForegroundWindow from the arguments (program name not included).
void ParseCommandLine(const std::string& programPath, const std::vector<std::string>& args);
// The second argument as a signed 32-bit window number; 0 when missing or
// not a number.
platform::WindowId ReadWindowArgument(const std::vector<std::string>& args);

// What the entry hands over to the parts built on top of it.
struct EntryHooks {
  // The install command: true when it recognised and handled the command
  // line (the process then ends).
  std::function<bool(const std::vector<std::string>& args)> runInstallCommand;
  // The mode dispatch: creates the window SaverMode needs (or the show at
  // once when DirectPlay), runs the message loop until it closes and
  // returns the exit code. Without it the run ends after loading the
  // settings.
  std::function<int(int saverMode, platform::WindowId parentWindow, platform::WindowId previousForeground)>
      dispatchMode;
};

// The whole run: working folders, install command, single-instance test,
// command line, package, settings, mode dispatch; the working folders are
// emptied at every end. Returns the process exit code.
int RunImageSaver(const std::vector<std::string>& args, const EntryHooks& hooks);

}  // namespace app
