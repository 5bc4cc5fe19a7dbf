// The Windows services of the start-up spine: paths, registry, INI profile,
// named mutex and the shell's display name.
#pragma once

#include <memory>

#include "platform/IniProfile.h"
#include "platform/NamedMutex.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/ShellDisplayName.h"

namespace platform::windows {

// Folders from the system: GetModuleFileName, GetTempPath, GetSystemDirectory,
// and the shell folders (SHGetFolderPath, then the "Shell Folders" and
// "CurrentVersion" registry values).
std::unique_ptr<Paths> MakePaths();
// The real registry (HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE).
std::unique_ptr<Registry> MakeRegistry();
// GetPrivateProfileString / WritePrivateProfileString.
std::unique_ptr<IniProfile> MakeIniProfile();
// CreateMutex on the session's namespace.
std::unique_ptr<NamedMutex> MakeNamedMutex();
// SHGetFileInfo's display name.
std::unique_ptr<ShellDisplayName> MakeShellDisplayName();

}  // namespace platform::windows
