// imagesaver: the screensaver engine executable.
#include <exception>
#include <iostream>

#include "app/CreatedImageSaver.h"
#include "app/InstallCommand.h"
#include "app/ModeDispatch.h"
#include "platform/NativeBackend.h"

int main(int argc, char** argv) {
  try {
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
