#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/MemoryRegistry.h"
#include "platform/linux/LinuxFoundation.h"
#include "util/Files.h"

namespace platform::linuxos {
namespace {

std::string ConfigFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base = (xdg && xdg[0] == '/') ? std::string(xdg) : std::string(std::getenv("HOME") ? std::getenv("HOME") : "/tmp") + "/.config";
  return base + "/imagesaver";
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

void WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("registry: write failed");
    done += size_t(n);
  }
}

class LinuxRegistry : public MemoryRegistry {
 public:
  LinuxRegistry() : folder_(ConfigFolder()), file_(folder_ + "/registry.reg") {}

 protected:
  void Refresh() override { Load(); }

  void Mutate(const std::function<void()>& change) override {
    util::ForceDirectories(folder_);
    FileDescriptor lock(open((folder_ + "/registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock.get() < 0 || flock(lock.get(), LOCK_EX) != 0) throw std::runtime_error("registry: cannot lock the store");
    Load();  // another process may have written since
    change();
    Save();
  }

 private:
  void Load() {
    std::string text;
    if (util::ReadFileBytes(file_, text)) Deserialize(text);
    else Deserialize("");
  }

  void Save() {
    std::string tmpl = file_ + ".XXXXXX";
    std::string name = tmpl;
    FileDescriptor fd(mkstemp(name.data()));
    if (fd.get() < 0) throw std::runtime_error("registry: cannot create a temporary file");
    try {
      WriteAll(fd.get(), Serialize());
      if (fsync(fd.get()) != 0) throw std::runtime_error("registry: fsync failed");
      if (rename(name.c_str(), file_.c_str()) != 0) throw std::runtime_error("registry: rename failed");
    } catch (...) {
      unlink(name.c_str());
      throw;
    }
    FileDescriptor dir(open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) fsync(dir.get());
  }

  std::string folder_, file_;
};
}  // namespace

std::unique_ptr<Registry> MakeRegistry() { return std::make_unique<LinuxRegistry>(); }

}  // namespace platform::linuxos
