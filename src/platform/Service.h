// How the core reaches the operating system. Each service is an abstract
// class in a header of this folder (Registry.h, Paths.h, ...); a backend
// (platform/linux, platform/windows, platform/headless) implements them and
// installs one instance of each at start-up with its Install function. The
// core only ever asks Service<T>::Get(); it never names a backend.
#pragma once

#include <memory>
#include <stdexcept>
#include <typeinfo>

namespace platform {

template <class T>
class Service {
 public:
  static T& Get() {
    if (!Slot()) throw std::logic_error(std::string("platform service not installed: ") + typeid(T).name());
    return *Slot();
  }
  static bool Installed() { return Slot() != nullptr; }
  static void Install(std::unique_ptr<T> service) { Slot() = std::move(service); }
  static void Uninstall() { Slot().reset(); }
  // Hands the installed service over to the caller (to wrap it, say) and
  // leaves the slot empty.
  static std::unique_ptr<T> Release() { return std::move(Slot()); }

 private:
  static std::unique_ptr<T>& Slot() {
    static std::unique_ptr<T> slot;
    return slot;
  }
};

}  // namespace platform
