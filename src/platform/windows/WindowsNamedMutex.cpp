// The single-instance mutex: CreateMutex without taking ownership; a name
// another process created first is reported through ERROR_ALREADY_EXISTS.
#include "platform/windows/Win32.h"

#include "platform/windows/WindowsFoundation.h"
#include "platform/windows/WindowsText.h"

namespace platform::windows {
namespace {

class Win32MutexHandle : public MutexHandle {
 public:
  explicit Win32MutexHandle(HANDLE h) : handle_(h) {}
  ~Win32MutexHandle() override { CloseHandle(handle_); }

 private:
  HANDLE handle_;
};

class Win32NamedMutex : public NamedMutex {
 public:
  std::unique_ptr<MutexHandle> Create(const std::string& name, bool& alreadyExists) override {
    SetLastError(ERROR_SUCCESS);
    HANDLE h = CreateMutexW(nullptr, FALSE, Widen(name).c_str());
    alreadyExists = GetLastError() == ERROR_ALREADY_EXISTS;
    if (!h) return nullptr;
    return std::make_unique<Win32MutexHandle>(h);
  }
};

}  // namespace

std::unique_ptr<NamedMutex> MakeNamedMutex() { return std::make_unique<Win32NamedMutex>(); }

}  // namespace platform::windows
