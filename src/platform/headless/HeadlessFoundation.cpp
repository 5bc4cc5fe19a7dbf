#include "platform/headless/HeadlessFoundation.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <set>

#include "platform/MemoryRegistry.h"
#include "util/Files.h"
#include "util/Text.h"

#ifdef _WIN32
#include <process.h>
#define IMAGESAVER_GETPID _getpid
#else
#include <unistd.h>
#define IMAGESAVER_GETPID getpid
#endif

namespace fs = std::filesystem;

namespace platform::headless {

SandboxPaths::SandboxPaths() {
  // Together with the process id this gives each instance in the process its own root.
  static std::atomic<int> counter{0};
  fs::path root = fs::temp_directory_path() /
                  ("imagesaver-headless-" + std::to_string(IMAGESAVER_GETPID()) + "-" + std::to_string(counter++));
  std::error_code ec;
  // Clears leftovers of an earlier process that had the same id. Errors go into ec and are
  // ignored, so nothing is thrown for them.
  fs::remove_all(root, ec);
  fs::create_directories(root / "temp", ec);
  root_ = util::IncludeTrailingDelimiter(util::Utf8Of(root));
}

SandboxPaths::~SandboxPaths() {
  std::error_code ec;
  fs::remove_all(util::PathOf(root_), ec);
}

// Case does not matter: "AppData" gives root_ plus "appdata". The folder is not created here, and
// unknown names give an empty string.
std::string SandboxPaths::DetectKnownFolder(std::string_view valueName) {
  std::string n = util::LowerCase(valueName);
  if (n == "appdata") return root_ + "appdata";
  if (n == "programfilesdir") return root_ + "programfiles";
  return std::string();
}

std::string RecordedDisplayNames::DisplayName(const std::string& path) {
  auto it = names_.find(path);
  // A recorded name wins even when no file exists at the path.
  if (it != names_.end()) return it->second;
  if (!util::FileExists(path)) return std::string();
  return util::ExtractFileName(path);
}

namespace {
class MemoryMutexHandle : public MutexHandle {
 public:
  MemoryMutexHandle(std::shared_ptr<std::multiset<std::string>> held, std::string name)
      : held_(std::move(held)), name_(std::move(name)) {
    held_->insert(name_);
  }
  // Erases one entry through its iterator; erasing by name would drop the entries of other handles
  // with the same name too.
  ~MemoryMutexHandle() override { held_->erase(held_->find(name_)); }

 private:
  // Shared, so a handle may outlive the MemoryMutex that made it.
  std::shared_ptr<std::multiset<std::string>> held_;
  std::string name_;
};

class MemoryMutex : public NamedMutex {
 public:
  std::unique_ptr<MutexHandle> Create(const std::string& name, bool& alreadyExists) override {
    // Must be read before the handle adds its own entry, or it would be true every time.
    alreadyExists = held_->count(name) > 0;
    return std::make_unique<MemoryMutexHandle>(held_, name);
  }

 private:
  std::shared_ptr<std::multiset<std::string>> held_ = std::make_shared<std::multiset<std::string>>();
};
}  // namespace

std::unique_ptr<Registry> MakeRegistry() { return std::make_unique<MemoryRegistry>(); }
std::unique_ptr<NamedMutex> MakeNamedMutex() { return std::make_unique<MemoryMutex>(); }

}  // namespace platform::headless
