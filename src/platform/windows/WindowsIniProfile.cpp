// The system's own profile functions. A value longer than the first buffer
// is read again with a larger one.
#include "platform/windows/Win32.h"

#include <vector>

#include "platform/windows/WindowsFoundation.h"
#include "platform/windows/WindowsText.h"

namespace platform::windows {
namespace {

class Win32IniProfile : public IniProfile {
 public:
  std::string ReadString(const std::string& file, std::string_view section, std::string_view key,
                         std::string_view def) override {
    std::wstring f = Widen(file), s = Widen(std::string(section)), k = Widen(std::string(key)),
                 d = Widen(std::string(def));
    std::vector<wchar_t> buf(1024);
    for (;;) {
      DWORD n = GetPrivateProfileStringW(s.c_str(), k.c_str(), d.c_str(), buf.data(), DWORD(buf.size()), f.c_str());
      // n == size - 1 means the value was cut to fit.
      if (n + 1 < buf.size() || buf.size() >= (1u << 20)) return Narrow(buf.data(), int(n));
      buf.resize(buf.size() * 4);
    }
  }

  bool WriteString(const std::string& file, std::string_view section, std::string_view key,
                   std::string_view value) override {
    return WritePrivateProfileStringW(Widen(std::string(section)).c_str(), Widen(std::string(key)).c_str(),
                                      Widen(std::string(value)).c_str(), Widen(file).c_str()) != FALSE;
  }
};

}  // namespace

std::unique_ptr<IniProfile> MakeIniProfile() { return std::make_unique<Win32IniProfile>(); }

}  // namespace platform::windows
