// The shell's display name of a file or folder (SHGetFileInfo), which gives
// the long name behind a short 8.3 one.
#include "platform/windows/Win32.h"

#include <shellapi.h>

#include "platform/windows/WindowsFoundation.h"
#include "platform/windows/WindowsText.h"

namespace platform::windows {
namespace {

class Win32ShellDisplayName : public ShellDisplayName {
 public:
  std::string DisplayName(const std::string& path) override {
    std::wstring p = Widen(path);
    if (GetFileAttributesW(p.c_str()) == INVALID_FILE_ATTRIBUTES) return std::string();
    SHFILEINFOW info{};
    if (!SHGetFileInfoW(p.c_str(), 0, &info, sizeof info, SHGFI_DISPLAYNAME)) return std::string();
    return Narrow(info.szDisplayName, int(wcsnlen(info.szDisplayName, MAX_PATH)));
  }
};

}  // namespace

std::unique_ptr<ShellDisplayName> MakeShellDisplayName() { return std::make_unique<Win32ShellDisplayName>(); }

}  // namespace platform::windows
