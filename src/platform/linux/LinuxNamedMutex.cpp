/*
 * Turns a name into an exclusive lock on a file, held for as long as the returned handle lives. A
 * lock held elsewhere is reported through alreadyExists and still yields a handle; null means the
 * name or folder was unusable or the file could not be opened.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/Service.h"
#include "platform/linux/LinuxFoundation.h"
#include "util/Files.h"

namespace platform::linuxos {
namespace {

class LockFileHandle : public MutexHandle {
 public:
  explicit LockFileHandle(int fd) : fd_(fd) {}
  ~LockFileHandle() override {
    if (fd_ >= 0) close(fd_);  // closing releases the lock
  }

 private:
  int fd_;
};

class LockFileMutex : public NamedMutex {
 public:
  std::unique_ptr<MutexHandle> Create(const std::string& name, bool& alreadyExists) override {
    alreadyExists = false;
    std::string folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && util::DirectoryExists(runtime)) folder = util::IncludeTrailingDelimiter(runtime);
    else if (Service<Paths>::Installed()) folder = Service<Paths>::Get().TempDir();
    if (folder.empty() || !util::IsPlainFileName(name)) return nullptr;
    // O_CLOEXEC keeps a program started from this one from inheriting the descriptor, which would
    // hold the lock after the handle is gone.
    int fd = open((folder + name + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return nullptr;
    // The kernel drops the lock when its holder dies, so a leftover file does not count as held.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      alreadyExists = errno == EWOULDBLOCK;
    }
    return std::make_unique<LockFileHandle>(fd);
  }
};
}  // namespace

std::unique_ptr<NamedMutex> MakeNamedMutex() { return std::make_unique<LockFileMutex>(); }

}  // namespace platform::linuxos
