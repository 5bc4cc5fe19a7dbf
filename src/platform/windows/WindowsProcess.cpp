// Starting programs, opening addresses through the shell, and the system's
// screen-saver password dialog.
#include <memory>
#include <string>

#include "platform/Process.h"
#include "platform/Service.h"
#include "platform/windows/Win32.h"
#include "platform/windows/WindowsText.h"

#include <shellapi.h>

namespace platform::windows {

namespace {

class WindowsProcess : public Process {
 public:
  bool StartHidden(const std::string& commandLine) override {
    // CreateProcessW may write into the command line it is given, so it gets this local, writable
    // copy.
    std::wstring line = Widen(commandLine);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi{};
    // With no application name given, the system takes the program from the start of the line.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    // Closing both handles doesn't end the new process. Nothing waits for it, so true means it
    // started, not that it succeeded.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
  }

  bool SelectScreenSaver(const std::string& programPath, const std::string&) override {
    wchar_t system[MAX_PATH] = {};
    UINT n = GetSystemDirectoryW(system, MAX_PATH);
    // Zero means failure. A folder that doesn't fit yields the size needed, so n counts characters
    // in the buffer only when below MAX_PATH.
    if (n == 0 || n >= MAX_PATH) return false;
    return StartHidden(Narrow(system, int(n)) + "\\rundll32.exe desk.cpl,InstallScreenSaver " + programPath);
  }

  bool OpenUrl(const std::string& address) override { return Open(address); }
  bool OpenFile(const std::string& path) override { return Open(path); }

  // Returns -1 when the system folder, the library or its entry point can't be had, otherwise the
  // code the dialog function returns.
  int ChangeScreenSaverPassword(std::uint64_t parentWindow) override {
    int result = -1;
    wchar_t buffer[260] = {};
    UINT n = GetSystemDirectoryW(buffer, 260);
    if (n == 0 || n >= 260) return -1;
    std::wstring path(buffer, n);
    if (path.back() != L'\\') path += L'\\';
    HMODULE mpr = LoadLibraryW((path + L"MPR.DLL").c_str());
    if (!mpr) return -1;
    using ChangeFn = DWORD(WINAPI*)(LPCSTR, HWND, DWORD, LPVOID);
    auto change = reinterpret_cast<ChangeFn>(reinterpret_cast<void*>(GetProcAddress(mpr, "PwdChangePasswordA")));
    if (change) result = int(change("SCRSAVE", reinterpret_cast<HWND>(static_cast<std::uintptr_t>(parentWindow)), 0, nullptr));
    // Unloaded only after the call has returned, since the function's code lives in this library.
    FreeLibrary(mpr);
    return result;
  }

 private:
  static bool Open(const std::string& target) {
    if (target.empty()) return false;
    HINSTANCE r = ShellExecuteW(nullptr, L"open", Widen(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecuteW's result is a number in a handle's type: above 32 is success, the rest are
    // error codes.
    return reinterpret_cast<std::intptr_t>(r) > 32;
  }
};

}  // namespace

void InstallProcess() { Service<Process>::Install(std::make_unique<WindowsProcess>()); }

}  // namespace platform::windows
