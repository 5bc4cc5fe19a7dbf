// imagesaver: the screensaver engine executable.
#include <exception>
#include <iostream>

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

int main(int argc, char** argv) {
  // Keeps the mark in the linked program.
  asm volatile("" : : "r"(kImageSaverEngineMark) : "memory");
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
