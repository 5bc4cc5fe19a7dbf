// The music's players on Windows, and libraries loaded at run time.
//
// File player: the media control interface (MCI) through its command
// strings, one device per player under an alias of its own. Play's end is
// noticed by polling the device's mode on a main-thread timer (no window is
// needed for MCI's notification message) and handed to the notification
// handler on the main thread.
//
// URL players: WindowsUrlPlayers.cpp.
#include "platform/windows/Win32.h"

#include <mmsystem.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/DynamicLibrary.h"
#include "platform/EventLoop.h"
#include "platform/Service.h"
#include "platform/SoundPlayers.h"
#include "platform/windows/WindowsServices.h"
#include "platform/windows/WindowsText.h"

namespace platform::windows {
namespace {

std::wstring Send(const std::wstring& command, bool& ok) {
  wchar_t reply[256] = {};
  ok = mciSendStringW(command.c_str(), reply, 256, nullptr) == 0;
  return reply;
}

class MciFilePlayer final : public FilePlayer {
 public:
  explicit MciFilePlayer(std::function<void()> onNotify) : onNotify_(std::move(onNotify)) {
    static std::atomic<int> next{1};
    alias_ = L"imagesaver_music" + std::to_wstring(next++);
  }
  ~MciFilePlayer() override {
    StopWatch();
    Close();
  }
  void Close() override {
    StopWatch();
    if (!open_) return;
    bool ok;
    Send(L"close " + alias_, ok);
    open_ = false;
  }
  void SetFileName(const std::string& path) override { file_ = path; }
  void Open() override {
    Close();
    bool ok;
    Send(L"open \"" + Widen(file_) + L"\" alias " + alias_, ok);
    if (!ok) throw std::runtime_error("MCI cannot open " + file_);
    open_ = true;
    Send(L"set " + alias_ + L" time format milliseconds", ok);
  }
  void Play() override {
    if (!open_) throw std::runtime_error("no file open");
    bool ok;
    Send(L"play " + alias_ + L" from 0", ok);
    if (!ok) throw std::runtime_error("MCI cannot play " + file_);
    StartWatch();
  }
  void Stop() override {
    StopWatch();
    bool ok;
    if (open_) Send(L"stop " + alias_, ok);
  }
  FileMode Mode() override {
    if (!open_) return FileMode::NotReady;
    bool ok;
    std::wstring m = Send(L"status " + alias_ + L" mode", ok);
    if (!ok) return FileMode::NotReady;
    if (m == L"playing") return FileMode::Playing;
    if (m == L"paused") return FileMode::Paused;
    if (m == L"seeking") return FileMode::Seeking;
    if (m == L"recording") return FileMode::Recording;
    if (m == L"open") return FileMode::Open;
    if (m == L"stopped") return FileMode::Stopped;
    return FileMode::NotReady;
  }
  long Position() override { return Number(L"position"); }
  long Length() override { return Number(L"length"); }

 private:
  long Number(const wchar_t* item) {
    if (!open_) return 0;
    bool ok;
    std::wstring v = Send(L"status " + alias_ + L" " + item, ok);
    return ok ? std::wcstol(v.c_str(), nullptr, 10) : 0;
  }
  void StartWatch() {
    StopWatch();
    watch_ = Service<EventLoop>::Get().SetTimer(250, [this] {
      if (Mode() == FileMode::Playing) return;
      StopWatch();
      // Handed on rather than called here: the handler may free this player.
      if (onNotify_) Service<EventLoop>::Get().PostToMainThread(onNotify_);
    });
  }
  void StopWatch() {
    if (watch_) Service<EventLoop>::Get().KillTimer(watch_);
    watch_ = 0;
  }

  std::function<void()> onNotify_;
  std::wstring alias_;
  std::string file_;
  bool open_ = false;
  TimerId watch_ = 0;
};

class MciPlayers final : public SoundPlayers {
 public:
  std::unique_ptr<FilePlayer> CreateFilePlayer(std::function<void()> onNotify) override {
    return std::make_unique<MciFilePlayer>(std::move(onNotify));
  }
  std::unique_ptr<UrlPlayer> CreateUrlPlayer() override { return MakeUrlPlayer(); }
  std::unique_ptr<RealPlayer> CreateRealPlayer() override { return MakeRealPlayerControl(); }
};

class Win32Library final : public LoadedLibrary {
 public:
  explicit Win32Library(HMODULE h) : h_(h) {}
  ~Win32Library() override {
    if (!keep_) FreeLibrary(h_);
  }
  void* Symbol(const char* name) override { return reinterpret_cast<void*>(GetProcAddress(h_, name)); }
  void KeepLoaded() override { keep_ = true; }

 private:
  HMODULE h_;
  bool keep_ = false;
};

class Win32Libraries final : public DynamicLibraries {
 public:
  std::unique_ptr<LoadedLibrary> Load(const std::string& name) override {
    // By full path only (a drive's or a network folder's): a bare or relative
    // name would be searched for in folders the caller did not choose.
    bool drive = name.size() > 3 && name[1] == ':' && (name[2] == '\\' || name[2] == '/');
    bool unc = name.size() > 2 && name[0] == '\\' && name[1] == '\\';
    if (!drive && !unc) return nullptr;
    HMODULE h = LoadLibraryExW(Widen(name).c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!h) return nullptr;
    return std::make_unique<Win32Library>(h);
  }
};

}  // namespace

std::unique_ptr<SoundPlayers> MakeSoundPlayers() { return std::make_unique<MciPlayers>(); }
std::unique_ptr<DynamicLibraries> MakeDynamicLibraries() { return std::make_unique<Win32Libraries>(); }

}  // namespace platform::windows
