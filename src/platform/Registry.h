// The registry: per-user and machine roots, keys opened with or without
// creating them, 32-bit integer and text values, and the key's default
// (unnamed) value under the empty name. Key paths use "\" and may start
// with it; key and value names compare without regard to letter case.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

enum class RegistryRoot { CurrentUser, LocalMachine };

// A value exists but holds another type than the one asked for.
class RegistryTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class RegistryKey {
 public:
  virtual ~RegistryKey() = default;
  virtual bool ValueExists(std::string_view name) = 0;
  // nullopt when the value does not exist; RegistryTypeError when it is not
  // an integer.
  virtual std::optional<std::int32_t> ReadInteger(std::string_view name) = 0;
  // nullopt when the value does not exist; RegistryTypeError when it is not
  // text.
  virtual std::optional<std::string> ReadString(std::string_view name) = 0;
  // The names of the key's values (as written), in no particular order.
  virtual std::vector<std::string> ValueNames() = 0;
  // Throw std::runtime_error when the value cannot be written.
  virtual void WriteInteger(std::string_view name, std::int32_t value) = 0;
  virtual void WriteString(std::string_view name, std::string_view value) = 0;
  // Writes several integers at once: where the store is a file, one change
  // of it (read, change, replace as one step) for all of them, which the
  // caller need not wait for (the values read back at once; the file is
  // written by a writer of the store's own, and at the latest when the
  // registry object goes away).
  virtual void WriteIntegers(const std::vector<std::pair<std::string, std::int32_t>>& values) {
    for (const auto& [name, value] : values) WriteInteger(name, value);
  }
};

class Registry {
 public:
  virtual ~Registry() = default;
  // nullptr when the key does not exist (and `create` is false) or cannot be
  // opened or created.
  virtual std::unique_ptr<RegistryKey> OpenKey(RegistryRoot root, std::string_view path, bool create) = 0;
};

}  // namespace platform
