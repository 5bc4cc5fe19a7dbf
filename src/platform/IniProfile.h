// The profile functions over INI files (install records in "log.ini"), with
// the Windows semantics: sections and keys compare without regard to letter
// case; blanks around keys and values are dropped; a value enclosed in one
// pair of matching quotes loses them; a missing file, section or key gives
// the default; writing creates the file, the section and the key as needed
// and replaces an existing key's line in place.
#pragma once

#include <string>
#include <string_view>

namespace platform {

class IniProfile {
 public:
  virtual ~IniProfile() = default;
  virtual std::string ReadString(const std::string& file, std::string_view section, std::string_view key,
                                 std::string_view def) = 0;
  // false when the file cannot be written.
  virtual bool WriteString(const std::string& file, std::string_view section, std::string_view key,
                           std::string_view value) = 0;
};

}  // namespace platform
