// The profile functions implemented over plain files, for the backends that
// have none of their own (headless and Linux). Each call reads the file
// afresh; a write replaces the file through a temporary file and a rename,
// so a reader never sees it half-written. Lines are written with CR LF.
#pragma once

#include "platform/IniProfile.h"

namespace platform {

class PortableIniProfile : public IniProfile {
 public:
  std::string ReadString(const std::string& file, std::string_view section, std::string_view key,
                         std::string_view def) override;
  bool WriteString(const std::string& file, std::string_view section, std::string_view key,
                   std::string_view value) override;
};

}  // namespace platform
