// imagesaver: the screensaver engine executable.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/CreatedImageSaver.h"
#include "app/InstallCommand.h"
#include "app/ModeDispatch.h"
#include "platform/NativeBackend.h"

// The engine's mark: saver builders look for these bytes to tell this
// program from any other file before they append a package to it. Only the
// engine's own executable carries them (not the libraries it shares with the
// tools), so a tool is never mistaken for the engine.
extern const char kImageSaverEngineMark[];
const char kImageSaverEngineMark[] = "\x7fImageSaver engine mark 1\x7f";

#ifndef IMAGESAVER_VERSION
#define IMAGESAVER_VERSION "unknown"
#endif

// "--help", "-h" and "--version" as the only argument print what the
// program takes and end the run. No screensaver switch looks like them:
// Windows passes /s, /c, /p and /a, XScreenSaver --root, -root and
// --window-id. Returns true when it printed.
static bool PrintedHelp(const char* program, const std::vector<std::string>& args) {
  if (args.size() != 1) return false;
  const std::string& a = args[0];
  if (a == "--version") {
    std::printf("imagesaver %s\n", IMAGESAVER_VERSION);
    return true;
  }
  if (a != "--help" && a != "-h") return false;
  std::printf(
      "usage: %s [/s | /c | /p WINDOW | /a WINDOW]\n"
      "       %s path FOLDER FILE [true]\n"
      "       %s uninstall\n"
      "\n"
      "The image slideshow screensaver engine; a saver is this program with its\n"
      "pictures appended (saverkit folder and saverkit build make one).\n"
      "  (no switch), /c   the settings dialog\n"
      "  /s                the show, full-screen (a saver named *.exe always shows)\n"
      "  /p WINDOW         a preview inside the window numbered WINDOW\n"
      "  /a WINDOW         change the screen-saver password (Windows)\n"
      "  --root, --window-id ID\n"
      "                    as an XScreenSaver hack: the show on the root window or\n"
      "                    in the window XScreenSaver gives (also XSCREENSAVER_WINDOW)\n"
      "  path FOLDER FILE [true]\n"
      "                    the install command: records FOLDER, copies the data file\n"
      "                    FOLDER+FILE, and with true selects this saver as the\n"
      "                    screensaver (in XScreenSaver on Linux)\n"
      "  uninstall         the install command's counterpart: takes this saver out of\n"
      "                    XScreenSaver's list again\n"
      "  --help, -h        this text;  --version  the engine's version\n",
      program, program, program);
  return true;
}

int main(int argc, char** argv) {
  // Keeps the mark in the linked program.
  asm volatile("" : : "r"(kImageSaverEngineMark) : "memory");
  try {
    if (PrintedHelp(argc > 0 ? argv[0] : "imagesaver", platform::ProgramArguments(argc, argv))) return 0;
    platform::InstallNativeBackend();
    app::EntryHooks hooks;
    hooks.runInstallCommand = app::RunInstallCommand;
    hooks.dispatchMode = app::DispatchMode;
    return app::RunImageSaver(platform::ProgramArguments(argc, argv), hooks);
  } catch (const std::exception& e) {
    std::cerr << "imagesaver: " << e.what() << "\n";
    return 1;
  }
}
