// A named, system-wide mutex used to keep one copy of the engine running.
// The handle returned stays valid until it is destroyed; destroying it
// releases the name.
#pragma once

#include <memory>
#include <string>

namespace platform {

class MutexHandle {
 public:
  virtual ~MutexHandle() = default;
};

class NamedMutex {
 public:
  virtual ~NamedMutex() = default;
  // Creates (not owned) or opens the mutex. `alreadyExists` reports that
  // another holder had created it before. May return nullptr when the
  // system cannot create it at all.
  virtual std::unique_ptr<MutexHandle> Create(const std::string& name, bool& alreadyExists) = 0;
};

}  // namespace platform
