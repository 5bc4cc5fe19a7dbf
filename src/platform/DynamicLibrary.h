// Libraries loaded at run time by name and looked up by export name (the
// MPEG decoder library).
//
// A name is a Windows library name ("mpegdll.dll") with its full folder:
// a library is only ever loaded from the folder the caller chose (the
// private working folder or the engine's own library folder), never by a
// bare name, so no folder a stranger can write to (the program's, the
// current or a download folder, the loader's search path) is searched. A
// name without an absolute folder loads nothing. On Windows the file is
// loaded as given. On Linux it is the file in that folder, found regardless
// of letter case, or else "lib<name>.so" there (the name lower-cased
// without ".dll").
#pragma once

#include <memory>
#include <string>

namespace platform {

class LoadedLibrary {
 public:
  virtual ~LoadedLibrary() = default;
  // The address of an export; null when the library has none of that name.
  virtual void* Symbol(const char* name) = 0;
  // Keeps the library in memory for the rest of the process even after
  // this object is gone.
  virtual void KeepLoaded() = 0;
};

class DynamicLibraries {
 public:
  virtual ~DynamicLibraries() = default;
  // Null when it cannot be loaded. Destroying the result unloads it unless
  // KeepLoaded was called.
  virtual std::unique_ptr<LoadedLibrary> Load(const std::string& name) = 0;
};

}  // namespace platform
