// The backend of the system a program is built for, and the program's
// arguments in the engine's text encoding (UTF-8), for the mains of the
// engine and of saverkit.
#pragma once

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "platform/windows/WindowsPlatform.h"
#include "platform/windows/WindowsText.h"
#else
#include "platform/linux/LinuxPlatform.h"
#endif

namespace platform {

inline void InstallNativeBackend() {
#ifdef _WIN32
  windows::Install();
#else
  linuxos::Install();
#endif
}

// The arguments after the program's name. On Windows the narrow ones come in
// the ANSI code page, so they are taken again from the wide command line.
inline std::vector<std::string> ProgramArguments(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
#ifdef _WIN32
  int count = 0;
  if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    if (count == argc)
      for (int i = 1; i < argc; ++i) args[i - 1] = windows::Narrow(wide[i]);
    LocalFree(wide);
  }
#endif
  return args;
}

}  // namespace platform
