// The shell's display name of a file (the long name behind a short 8.3
// name on Windows).
#pragma once

#include <string>

namespace platform {

class ShellDisplayName {
 public:
  virtual ~ShellDisplayName() = default;
  // "" when the shell gives no name for the path.
  virtual std::string DisplayName(const std::string& path) = 0;
};

}  // namespace platform
