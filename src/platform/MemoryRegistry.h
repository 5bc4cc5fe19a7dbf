// A registry held in memory, shared by the backends that have no system
// registry: the headless backend uses it as it is, the Linux backend keeps
// it in a file (LinuxRegistry.cpp).
//
// Besides the stored keys it answers the shell-folder values that Windows
// keeps in the registry, from the Paths service:
//   HKCU "Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders"
//   HKCU "Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders"
//   HKLM "Software\Microsoft\Windows\CurrentVersion"
// A stored value of the same name takes precedence; these answers are never
// written out.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "platform/Registry.h"

namespace platform {

class MemoryRegistry : public Registry {
 public:
  std::unique_ptr<RegistryKey> OpenKey(RegistryRoot root, std::string_view path, bool create) override;

  // The stored keys as text, in the style of a .reg file:
  //   [HKEY_CURRENT_USER\Software\Brenvaltek\Holiday.scr]
  //   "ImageInterval"=dword:00000005
  //   @="C:\\Savers"
  std::string Serialize() const;
  // Replaces the stored keys by those of the text; lines it does not
  // understand are skipped.
  void Deserialize(std::string_view text);

  struct Value {
    std::string name;
    bool isInteger = false;
    std::int32_t integer = 0;
    std::string text;
  };
  struct Key {
    std::string path;  // as first written, with its root
    std::map<std::string, Value> values;  // by lower-cased name
  };

 protected:
  // Called before a key is opened: a backend may reload its store.
  virtual void Refresh() {}
  // Runs one change of the store. A backend that persists the store
  // reloads, applies and saves around it; it throws std::runtime_error when
  // the change cannot be stored.
  virtual void Mutate(const std::function<void()>& change) { change(); }
  // Runs a change that the caller need not wait for: it applies to this
  // object at once, and a backend that persists the store may write it out
  // later, from another thread, on its own copy of the store. The change
  // must touch only the registry it is given.
  virtual void MutateLater(std::function<void(MemoryRegistry&)> change) {
    Mutate([&] { change(*this); });
  }

 private:
  friend class MemoryRegistryKey;
  bool KeyExists(const std::string& lowerPath) const;
  const Value* FindValue(const std::string& lowerPath, std::string_view name) const;
  std::optional<std::string> VirtualValue(const std::string& lowerPath, std::string_view name) const;
  void SetValue(const std::string& lowerPath, const std::string& displayPath, Value value);

  std::map<std::string, Key> keys_;  // by lower-cased full path
};

}  // namespace platform
