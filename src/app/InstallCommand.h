// The two runs that do their work without a window: the install command
// that a saver's installer runs after putting the saver in place, and the
// screen-saver password change.
//
// Install command: program, the exact word "path", a folder (ending with
// its delimiter: names are appended to it unchanged), a file name, and
// optionally the exact word "true" as fourth and last argument.
#pragma once

#include <string>
#include <vector>

namespace app {

// Records the folder in [install] of AppDataDir + "log.ini", copies
// folder + file into AppDataDir, and with "true" makes the saver the
// current screensaver. True when the arguments (program name not
// included) are an install command, whatever happened then.
//
// Making the saver current: on Windows through the Display control panel
// (rundll32 desk.cpl,InstallScreenSaver); on Linux through XScreenSaver's
// user settings when XScreenSaver is installed. Without XScreenSaver a
// Linux desktop has no screensaver that runs other programs, so there is
// nothing to select and the step does nothing.
//
// The single word "uninstall" is its counterpart: the saver is taken out
// of XScreenSaver's list again (Linux; Windows keeps no list).
bool RunInstallCommand(const std::vector<std::string>& args);

// Hands over to the system's screen-saver password dialog for ParentWindow
// (Windows: PwdChangePasswordA of MPR.DLL in the system folder). Returns
// its value, or -1 when it was not called. Linux has no such dialog: the
// run ends at once with -1.
int ChangePassword();

}  // namespace app
