// The registry through the wide Reg* functions; names travel as UTF-8.
// Integers are REG_DWORD, text is REG_SZ (REG_EXPAND_SZ is read as it is
// stored, unexpanded).
#include "platform/windows/Win32.h"

#include <vector>

#include "platform/windows/WindowsFoundation.h"
#include "platform/windows/WindowsText.h"

namespace platform::windows {
namespace {

// Registry functions take a path relative to the root key, without a leading backslash:
// "\Software\X" becomes "Software\X".
std::wstring KeyPath(std::string_view path) {
  while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  return Widen(std::string(path));
}

// Owns the open key and closes it when destroyed. Reads work however the key was opened; both
// writers go through Set, which checks writable_.
class Win32Key : public RegistryKey {
 public:
  Win32Key(HKEY key, bool writable) : key_(key), writable_(writable) {}
  ~Win32Key() override { RegCloseKey(key_); }

  bool ValueExists(std::string_view name) override {
    // With no buffers passed, only the name is looked up, so a value of whatever type counts as
    // existing.
    return RegQueryValueExW(key_, Widen(std::string(name)).c_str(), nullptr, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS;
  }

  // An absent value gives nullopt, while one of another type throws, so a caller can tell the two
  // apart.
  std::optional<std::int32_t> ReadInteger(std::string_view name) override {
    DWORD type = 0, size = 0;
    std::wstring n = Widen(std::string(name));
    if (RegQueryValueExW(key_, n.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    if (type != REG_DWORD || size != sizeof(DWORD))
      throw RegistryTypeError("registry value '" + std::string(name) + "' is not an integer");
    DWORD value = 0;
    size = sizeof value;
    if (RegQueryValueExW(key_, n.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
      return std::nullopt;
    // The 32 bits are kept and reread as signed: 0xFFFFFFFF gives -1, the reverse of WriteInteger.
    return std::int32_t(value);
  }

  std::optional<std::string> ReadString(std::string_view name) override {
    std::wstring n = Widen(std::string(name));
    for (int attempt = 0; attempt < 4; ++attempt) {  // the value may grow between the two queries
      DWORD type = 0, size = 0;
      if (RegQueryValueExW(key_, n.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
      if (type != REG_SZ && type != REG_EXPAND_SZ)
        throw RegistryTypeError("registry value '" + std::string(name) + "' is not text");
      // Size is in bytes. For 10 bytes the buffer gets 5 + 2 = 7 characters and the query is
      // offered 6 of them (12 bytes), so the last stays zero.
      std::vector<wchar_t> buf(size / sizeof(wchar_t) + 2, L'\0');
      DWORD got = DWORD((buf.size() - 1) * sizeof(wchar_t));
      LONG r = RegQueryValueExW(key_, n.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &got);
      // The value outgrew the buffer since its size was asked; start over with the new size. After
      // four such rounds the value reads as absent.
      if (r == ERROR_MORE_DATA) continue;
      if (r != ERROR_SUCCESS) return std::nullopt;
      // Stored strings need not end with a zero; they end at the first one.
      std::size_t len = got / sizeof(wchar_t);
      std::size_t end = 0;
      while (end < len && buf[end] != L'\0') ++end;
      return Narrow(buf.data(), int(end));
    }
    return std::nullopt;
  }

  std::vector<std::string> ValueNames() override {
    std::vector<std::string> names;
    DWORD count = 0, longest = 0;
    if (RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longest, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
      return names;
    // The longest name is reported without its terminating zero, which the enumeration also
    // writes, so the buffer must exceed it.
    std::vector<wchar_t> buf(longest + 2);
    for (DWORD i = 0; i < count; ++i) {
      // Set anew on each pass: the call takes the buffer's capacity here and replaces it with the
      // length of the name found.
      DWORD len = DWORD(buf.size());
      // A failure ends the list early, and the names gathered so far are still returned.
      if (RegEnumValueW(key_, i, buf.data(), &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      names.push_back(Narrow(buf.data(), int(len)));
    }
    return names;
  }

  void WriteInteger(std::string_view name, std::int32_t value) override {
    DWORD v = DWORD(value);
    Set(name, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
  }

  void WriteString(std::string_view name, std::string_view value) override {
    std::wstring w = Widen(std::string(value));
    // The size is in bytes and includes the terminating zero: "ab" is stored as (2 + 1) * 2 = 6
    // bytes.
    Set(name, REG_SZ, reinterpret_cast<const BYTE*>(w.c_str()), DWORD((w.size() + 1) * sizeof(wchar_t)));
  }

 private:
  void Set(std::string_view name, DWORD type, const BYTE* data, DWORD size) {
    // A key opened for reading only is refused here without asking the system, and ends in the
    // same exception as a failed write.
    LONG r = writable_ ? RegSetValueExW(key_, Widen(std::string(name)).c_str(), 0, type, data, size)
                       : LONG(ERROR_ACCESS_DENIED);
    if (r != ERROR_SUCCESS)
      throw std::runtime_error("cannot write registry value '" + std::string(name) + "' (error " +
                               std::to_string(r) + ")");
  }

  HKEY key_;
  bool writable_;
};

class Win32Registry : public Registry {
 public:
  // Returns null when the key can't be had. With create set, a missing key is made and write
  // access is required; there is no read-only fallback.
  std::unique_ptr<RegistryKey> OpenKey(RegistryRoot root, std::string_view path, bool create) override {
    HKEY base = root == RegistryRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    std::wstring p = KeyPath(path);
    HKEY key = nullptr;
    if (create) {
      if (RegCreateKeyExW(base, p.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr) ==
          ERROR_SUCCESS)
        return std::make_unique<Win32Key>(key, true);
      return nullptr;
    }
    // Writing is tried first, so a key that refuses it can still be read, and the refusal shows
    // only when a write is attempted.
    if (RegOpenKeyExW(base, p.c_str(), 0, KEY_READ | KEY_WRITE, &key) == ERROR_SUCCESS)
      return std::make_unique<Win32Key>(key, true);
    // Machine keys are often readable only.
    if (RegOpenKeyExW(base, p.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS)
      return std::make_unique<Win32Key>(key, false);
    return nullptr;
  }
};

}  // namespace

std::unique_ptr<Registry> MakeRegistry() { return std::make_unique<Win32Registry>(); }

}  // namespace platform::windows
