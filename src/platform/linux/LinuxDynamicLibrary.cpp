// Libraries loaded at run time with dlopen. Windows library names are
// matched without regard to letter case, since a saver's items and a
// Windows author's settings name them in any case.
#include <dirent.h>
#include <dlfcn.h>

#include <memory>

#include "platform/DynamicLibrary.h"
#include "util/Files.h"
#include "util/Text.h"

namespace platform::linuxos {
namespace {

class DlLibrary final : public LoadedLibrary {
 public:
  explicit DlLibrary(void* handle) : handle_(handle) {}
  ~DlLibrary() override {
    if (!keep_) dlclose(handle_);
  }
  void* Symbol(const char* name) override { return dlsym(handle_, name); }
  void KeepLoaded() override { keep_ = true; }

 private:
  void* handle_;
  bool keep_ = false;
};

// The file of that name in the folder, in any letter case; "" when none.
std::string FindNoCase(const std::string& folder, const std::string& name) {
  std::string dir = util::IncludeTrailingDelimiter(folder.empty() ? "." : folder);
  if (util::FileExists(dir + name)) return dir + name;
  DIR* d = opendir(dir.c_str());
  if (!d) return "";
  std::string found;
  while (dirent* e = readdir(d)) {
    if (util::EqualsNoCase(e->d_name, name) && util::FileExists(dir + e->d_name)) {
      found = dir + e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

class DlLibraries final : public DynamicLibraries {
 public:
  std::unique_ptr<LoadedLibrary> Load(const std::string& name) override {
    std::string file = util::ExtractFileName(name);
    std::string folder = util::ExtractFilePath(name);
    // By full path only: a bare or relative name would let dlopen search
    // folders the caller did not choose.
    if (folder.empty() || folder.front() != '/' || file.empty()) return nullptr;
    std::string stem = util::LowerCase(file);
    if (util::EndsWith(stem, ".dll")) stem.resize(stem.size() - 4);
    for (const std::string& n : {file, "lib" + stem + ".so"}) {
      std::string path = FindNoCase(folder, n);
      if (path.empty()) continue;
      if (void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return std::make_unique<DlLibrary>(h);
    }
    return nullptr;
  }
};

}  // namespace

std::unique_ptr<DynamicLibraries> MakeDynamicLibraries() { return std::make_unique<DlLibraries>(); }

}  // namespace platform::linuxos
