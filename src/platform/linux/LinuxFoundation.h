// The Linux services of the start-up spine: paths, registry, named mutex and
// the shell's display name (the INI profile functions are the portable ones).
#pragma once

#include <memory>

#include "platform/NamedMutex.h"
#include "platform/DynamicLibrary.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/ShellDisplayName.h"

namespace platform::linuxos {

// Folders:
//   TempDir     $TMPDIR (or /tmp) + "/imagesaver-<uid>/", created with mode
//               0700 and refused ("") unless it is a real folder owned by
//               the user; /tmp is shared by every user, Windows' temporary
//               folder is not.
//   SystemDir   $XDG_DATA_HOME/imagesaver/system/ (per user: a program may
//               not write into the system's library folders).
//   KnownFolder "AppData" $XDG_DATA_HOME, "Local AppData" $XDG_DATA_HOME,
//               "Cache" $XDG_CACHE_HOME, "Desktop", "Personal",
//               "My Pictures", "My Music", "My Video" from the XDG user
//               folders, "Fonts" $XDG_DATA_HOME/fonts,
//               "ProgramFilesDir" /opt, "CommonFilesDir" /usr/share.
std::unique_ptr<Paths> MakePaths();
std::unique_ptr<DynamicLibraries> MakeDynamicLibraries();
// A registry kept in $XDG_CONFIG_HOME/imagesaver/registry.reg, written
// through a temporary file, fsync and rename under a lock file, so a crash
// never leaves it half-written and two processes never lose each other's
// values.
std::unique_ptr<Registry> MakeRegistry();
// A lock file held with flock in $XDG_RUNTIME_DIR (or the private TempDir).
std::unique_ptr<NamedMutex> MakeNamedMutex();
// GLib's display name of the file's base name.
std::unique_ptr<ShellDisplayName> MakeShellDisplayName();

}  // namespace platform::linuxos
