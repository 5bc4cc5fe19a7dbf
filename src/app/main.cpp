// imagesaver: the screensaver engine executable.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/CreatedImageSaver.h"
#include "app/InstallCommand.h"

// The mode dispatch lives in its own part of app/; a build without it
// still runs the start-up sequence and ends after loading the settings.
#if __has_include("app/ModeDispatch.h")
#include "app/ModeDispatch.h"
#define IMAGESAVER_HAS_MODE_DISPATCH 1
#endif

#ifdef _WIN32
#include "platform/windows/WindowsPlatform.h"
#else
#include "platform/linux/LinuxPlatform.h"
#endif

int main(int argc, char** argv) {
  try {
#ifdef _WIN32
    platform::windows::Install();
#else
    platform::linuxos::Install();
#endif
    app::EntryHooks hooks;
    hooks.runInstallCommand = app::RunInstallCommand;
#ifdef IMAGESAVER_HAS_MODE_DISPATCH
    hooks.dispatchMode = app::DispatchMode;
#endif
    return app::RunImageSaver(std::vector<std::string>(argv + 1, argv + argc), hooks);
  } catch (const std::exception& e) {
    std::cerr << "imagesaver: " << e.what() << "\n";
    return 1;
  }
}
