// The backend of the system a program is built for, for the mains of the
// engine and of saverkit: its services, and the program's arguments in the
// engine's text encoding (UTF-8).
#pragma once

#include <string>
#include <vector>

#ifdef _WIN32
#include "platform/windows/WindowsPlatform.h"
namespace platform {
namespace native = windows;
}
#else
#include "platform/linux/LinuxPlatform.h"
namespace platform {
namespace native = linuxos;
}
#endif

namespace platform {

inline void InstallNativeBackend() { native::Install(); }

inline std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return native::ProgramArguments(argc, argv);
}

}  // namespace platform
