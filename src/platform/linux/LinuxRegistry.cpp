#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>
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

void LoadStoreFile(const std::string& file, MemoryRegistry& reg) {
  std::string text;
  if (util::ReadFileBytes(file, text)) reg.Deserialize(text);
  else reg.Deserialize("");
}

void SaveStoreFile(const std::string& folder, const std::string& file, const MemoryRegistry& reg) {
  std::string name = file + ".XXXXXX";
  FileDescriptor fd(mkstemp(name.data()));
  if (fd.get() < 0) throw std::runtime_error("registry: cannot create a temporary file");
  try {
    WriteAll(fd.get(), reg.Serialize());
    if (fsync(fd.get()) != 0) throw std::runtime_error("registry: fsync failed");
    if (rename(name.c_str(), file.c_str()) != 0) throw std::runtime_error("registry: rename failed");
  } catch (...) {
    unlink(name.c_str());
    throw;
  }
  FileDescriptor dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) fsync(dir.get());
}

// Reads, changes and replaces the store file as one step under the store's
// lock; `apply` changes `reg` after it holds what the file holds.
void ChangeStoreFile(const std::string& folder, const std::string& file, MemoryRegistry& reg,
                     const std::function<void()>& apply) {
  util::ForceDirectories(folder);
  FileDescriptor lock(open((folder + "/registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.get() < 0 || flock(lock.get(), LOCK_EX) != 0) throw std::runtime_error("registry: cannot lock the store");
  LoadStoreFile(file, reg);  // another process may have written since
  apply();
  SaveStoreFile(folder, file, reg);
}

// The registry kept in a file. A change is read, applied and written back
// under a lock, so that processes sharing the file merge their changes.
//
// Changes the caller need not wait for (a harvest's values) apply to the
// object at once and are queued for a writer thread, which writes them in
// their order on a copy of the store of its own (so nothing here is shared
// with it but the queue). A change that is waited for first lets the queue
// empty, so the file sees every change in the order it was made; the
// object's end writes what is still queued.
class LinuxRegistry : public MemoryRegistry {
 public:
  LinuxRegistry() : folder_(ConfigFolder()), file_(folder_ + "/registry.reg") {}
  ~LinuxRegistry() override {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stopping_ = true;
    }
    queued_.notify_all();
    if (writer_.joinable()) writer_.join();
  }

 protected:
  void Refresh() override {
    // Changes still queued are not in the file yet: they apply again over
    // what it holds. The writer takes a change off the queue only after the
    // file holds it, and not while this runs.
    std::lock_guard<std::mutex> hold(mutex_);
    LoadStoreFile(file_, *this);
    for (const auto& change : pending_) change(*this);
  }

  void Mutate(const std::function<void()>& change) override {
    WaitUntilWritten();
    ChangeStoreFile(folder_, file_, *this, change);
  }

  void MutateLater(std::function<void(MemoryRegistry&)> change) override {
    change(*this);
    std::lock_guard<std::mutex> hold(mutex_);
    pending_.push_back(std::move(change));
    if (!writer_.joinable()) writer_ = std::thread([this] { WriteQueued(); });
    queued_.notify_all();
  }

 private:
  void WaitUntilWritten() {
    std::unique_lock<std::mutex> hold(mutex_);
    written_.wait(hold, [&] { return pending_.empty(); });
  }

  void WriteQueued() {
    MemoryRegistry copy;
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
      queued_.wait(hold, [&] { return stopping_ || !pending_.empty(); });
      if (pending_.empty()) return;  // stopping, and everything written
      // Everything queued so far goes to the file in one change.
      std::vector<std::function<void(MemoryRegistry&)>> batch(pending_.begin(), pending_.end());
      hold.unlock();
      try {
        ChangeStoreFile(folder_, file_, copy, [&] {
          for (const auto& change : batch) change(copy);
        });
      } catch (const std::exception&) {
        // The store cannot be written (full disk, say): these values stay
        // in this process's memory only, as a failed write of them would.
      }
      hold.lock();
      pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(batch.size()));
      written_.notify_all();
    }
  }

  std::string folder_, file_;
  std::mutex mutex_;
  std::condition_variable queued_, written_;
  std::deque<std::function<void(MemoryRegistry&)>> pending_;
  bool stopping_ = false;
  std::thread writer_;
};
}  // namespace

std::unique_ptr<Registry> MakeRegistry() { return std::make_unique<LinuxRegistry>(); }

}  // namespace platform::linuxos
