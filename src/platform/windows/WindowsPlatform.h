// The Windows backend (Win32, GDI, WIC, the registry, the shell). Install()
// puts every service in place; main() calls it before anything else.
#pragma once

#include <string>
#include <vector>

namespace platform::windows {

void Install();
// The program's arguments after its name, as UTF-8: taken from the wide
// command line, since the narrow ones come in the ANSI code page.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace platform::windows
