// Folders of the running program from the system. TempDir and SystemDir end
// with "\". Known folders come from SHGetFolderPath for the names the shell
// knows; other names are looked up where Windows keeps them in the registry
// ("Shell Folders" per user, then the machine's "CurrentVersion" values).
#include "platform/windows/Win32.h"

#include <shlobj.h>

#include <cwctype>
#include <vector>

#include "platform/windows/WindowsFoundation.h"
#include "platform/windows/WindowsText.h"

namespace platform::windows {
namespace {

std::string WithDelimiter(std::string s) {
  if (!s.empty() && s.back() != '\\' && s.back() != '/') s += '\\';
  return s;
}

std::wstring Lower(std::string_view s) {
  std::wstring w = Widen(std::string(s));
  for (auto& c : w) c = wchar_t(std::towlower(c));
  return w;
}

int FolderId(std::string_view name) {
  static const struct {
    const wchar_t* name;
    int csidl;
  } kFolders[] = {
      {L"appdata", CSIDL_APPDATA},
      {L"local appdata", CSIDL_LOCAL_APPDATA},
      {L"cache", CSIDL_INTERNET_CACHE},
      {L"desktop", CSIDL_DESKTOPDIRECTORY},
      {L"personal", CSIDL_PERSONAL},
      {L"my pictures", CSIDL_MYPICTURES},
      {L"my music", CSIDL_MYMUSIC},
      {L"my video", CSIDL_MYVIDEO},
      {L"fonts", CSIDL_FONTS},
      {L"programfilesdir", CSIDL_PROGRAM_FILES},
      {L"commonfilesdir", CSIDL_PROGRAM_FILES_COMMON},
  };
  std::wstring n = Lower(name);
  for (const auto& f : kFolders)
    if (n == f.name) return f.csidl;
  return -1;
}

std::string RegistryText(HKEY root, const wchar_t* key, const std::wstring& value) {
  wchar_t buf[MAX_PATH * 4] = {};
  DWORD size = sizeof buf - sizeof(wchar_t);
  if (RegGetValueW(root, key, value.c_str(), RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ, nullptr, buf, &size) !=
      ERROR_SUCCESS)
    return std::string();
  return Narrow(buf, int(wcsnlen(buf, MAX_PATH * 4)));
}

class Win32Paths : public Paths {
 public:
  std::string SystemDir() override {
    wchar_t buf[MAX_PATH + 1] = {};
    UINT n = GetSystemDirectoryW(buf, MAX_PATH);
    if (n == 0 || n > MAX_PATH) return std::string();
    return WithDelimiter(Narrow(buf, int(n)));
  }

 protected:
  // The system folder, where an installer writes the decoder library and
  // which only an administrator can write to.
  std::string DetectEngineLibraryDir() override { return SystemDir(); }

  std::string DetectProgramPath() override {
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
      DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
      if (n == 0) return std::string();
      if (n < buf.size()) return Narrow(buf.data(), int(n));
      buf.resize(buf.size() * 2);  // the name was cut
    }
  }

  std::string DetectTempDir() override {
    wchar_t buf[MAX_PATH + 2] = {};
    DWORD n = GetTempPathW(MAX_PATH + 1, buf);
    if (n == 0 || n > MAX_PATH + 1) return std::string();
    return WithDelimiter(Narrow(buf, int(n)));
  }

  std::string DetectKnownFolder(std::string_view valueName) override {
    int id = FolderId(valueName);
    if (id >= 0) {
      wchar_t buf[MAX_PATH] = {};
      if (SUCCEEDED(SHGetFolderPathW(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, buf)))
        return Narrow(buf, int(wcsnlen(buf, MAX_PATH)));
    }
    std::wstring v = Widen(std::string(valueName));
    std::string s = RegistryText(HKEY_CURRENT_USER,
                                 L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", v);
    if (s.empty()) s = RegistryText(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion", v);
    return s;
  }
};

}  // namespace

std::unique_ptr<Paths> MakePaths() { return std::make_unique<Win32Paths>(); }

}  // namespace platform::windows
