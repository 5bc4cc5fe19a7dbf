// The Windows backend (Win32, GDI, WIC, the registry, the shell). Install()
// puts every service in place; main() calls it before anything else.
#pragma once

namespace platform::windows {

void Install();

}  // namespace platform::windows
