/*
 * Stands in for sound players and run-time libraries. Each fake player shares a record with the
 * global list: calls are written into it and reported values are read from it, so a test steers a
 * player by changing its record. Loaded libraries work the same way through a shared TestLibrary.
 * The Make functions reset the global state for a new backend.
 */
#include "platform/headless/HeadlessSound.h"

#include <stdexcept>

#include "util/Text.h"

namespace platform::headless {
namespace {

// Keys are lower case, so both registration and lookup must pass names through util::LowerCase.
std::map<std::string, std::shared_ptr<TestLibrary>>& Libraries() {
  static std::map<std::string, std::shared_ptr<TestLibrary>> libs;
  return libs;
}

// Nothing plays and time does not advance: mode changes only through these calls or when the test
// sets it in the record, for example to Stopped to act out the end of a file.
class FakeFile final : public FilePlayer {
 public:
  explicit FakeFile(std::shared_ptr<RecordedPlayer> r) : r_(std::move(r)) {}
  ~FakeFile() override { r_->freed = true; }
  void Close() override {
    r_->calls.push_back("Close");
    r_->mode = FileMode::NotReady;
  }
  void SetFileName(const std::string& path) override {
    r_->calls.push_back("SetFileName " + path);
    r_->source = path;
  }
  void Open() override {
    r_->calls.push_back("Open");
    // The call is already recorded when this throws, and mode keeps its previous value.
    if (r_->openFails) throw std::runtime_error("cannot open " + r_->source);
    r_->mode = FileMode::Stopped;
  }
  void Play() override {
    r_->calls.push_back("Play");
    r_->mode = FileMode::Playing;
  }
  void Stop() override {
    r_->calls.push_back("Stop");
    r_->mode = FileMode::Stopped;
  }
  FileMode Mode() override { return r_->mode; }
  long Position() override { return r_->position; }
  long Length() override { return r_->length; }

 private:
  std::shared_ptr<RecordedPlayer> r_;
};

class FakeUrl final : public UrlPlayer {
 public:
  explicit FakeUrl(std::shared_ptr<RecordedPlayer> r) : r_(std::move(r)) {}
  ~FakeUrl() override { r_->freed = true; }
  // Media counts as present as soon as an address is set; nothing is fetched, and a test that
  // needs a slow or failed opening changes the record afterwards.
  void SetUrl(const std::string& url) override {
    r_->calls.push_back("SetUrl " + url);
    r_->source = url;
    r_->hasMedia = true;
    r_->openState = 13;
  }
  void Play() override {
    r_->calls.push_back("Play");
    r_->playState = 3;
  }
  bool HasCurrentMedia() override { return r_->hasMedia; }
  double Duration() override { return r_->duration; }
  double CurrentPosition() override { return r_->currentPosition; }
  int PlayState() override { return r_->playState; }
  int OpenState() override { return r_->openState; }

 private:
  std::shared_ptr<RecordedPlayer> r_;
};

// Shares the position and length fields with the file player and playState with the URL player;
// this causes no clash because each player has a record of its own.
class FakeReal final : public RealPlayer {
 public:
  explicit FakeReal(std::shared_ptr<RecordedPlayer> r) : r_(std::move(r)) {}
  ~FakeReal() override { r_->freed = true; }
  void SetSource(const std::string& url) override {
    r_->calls.push_back("SetSource " + url);
    r_->source = url;
  }
  void Play() override {
    r_->calls.push_back("Play");
    r_->playState = 3;
  }
  long Position() override { return r_->position; }
  int PlayState() override { return r_->playState; }
  long Length() override { return r_->length; }

 private:
  std::shared_ptr<RecordedPlayer> r_;
};

class RecordedPlayers final : public SoundPlayers {
 public:
  // A refusal returns null and leaves no record. Otherwise the callback is kept in the record,
  // where the test can fire it.
  std::unique_ptr<FilePlayer> CreateFilePlayer(std::function<void()> onNotify) override {
    if (Recorded().refuseFile) return nullptr;
    auto r = Add(RecordedPlayer::File);
    r->onNotify = std::move(onNotify);
    return std::make_unique<FakeFile>(r);
  }
  std::unique_ptr<UrlPlayer> CreateUrlPlayer() override {
    if (Recorded().refuseUrl) return nullptr;
    return std::make_unique<FakeUrl>(Add(RecordedPlayer::Url));
  }
  std::unique_ptr<RealPlayer> CreateRealPlayer() override {
    if (Recorded().refuseReal) return nullptr;
    return std::make_unique<FakeReal>(Add(RecordedPlayer::Real));
  }

 private:
  // Appending at creation keeps the list in order of age, which Live relies on for its
  // oldest-first result.
  static std::shared_ptr<RecordedPlayer> Add(RecordedPlayer::Kind kind) {
    auto r = std::make_shared<RecordedPlayer>();
    r->kind = kind;
    Recorded().players.push_back(r);
    return r;
  }
};

class FakeLoaded final : public LoadedLibrary {
 public:
  // The body must use lib_, since the parameter has been moved from by then.
  explicit FakeLoaded(std::shared_ptr<TestLibrary> lib) : lib_(std::move(lib)) { ++lib_->loads; }
  ~FakeLoaded() override {
    // The kept flag belongs to the library, not to this handle. With two loads and one KeepLoaded
    // call before both handles go, loads is 2 and unloads stays 0.
    if (!lib_->kept) ++lib_->unloads;
  }
  void* Symbol(const char* name) override {
    auto it = lib_->exports.find(name);
    return it == lib_->exports.end() ? nullptr : it->second;
  }
  void KeepLoaded() override { lib_->kept = true; }

 private:
  std::shared_ptr<TestLibrary> lib_;
};

class TestLibraries final : public DynamicLibraries {
 public:
  std::unique_ptr<LoadedLibrary> Load(const std::string& name) override {
    // Recorded before the lookup and in the caller's spelling, so failed loads are listed too.
    LoadRequests().push_back(name);
    auto it = Libraries().find(util::LowerCase(name));
    if (it == Libraries().end()) return nullptr;
    return std::make_unique<FakeLoaded>(it->second);
  }
};

}  // namespace

// The result shares the records, so changing one changes what its player reports.
std::vector<std::shared_ptr<RecordedPlayer>> RecordedSound::Live(RecordedPlayer::Kind kind) const {
  std::vector<std::shared_ptr<RecordedPlayer>> out;
  for (const auto& p : players)
    if (p->kind == kind && !p->freed) out.push_back(p);
  return out;
}

RecordedSound& Recorded() {
  static RecordedSound sound;
  return sound;
}

std::shared_ptr<TestLibrary> RegisterTestLibrary(const std::string& name, std::map<std::string, void*> exports) {
  auto lib = std::make_shared<TestLibrary>();
  lib->exports = std::move(exports);
  // Replacing an entry affects later loads only; handles already open hold the old record and its
  // exports.
  Libraries()[util::LowerCase(name)] = lib;
  return lib;
}

std::vector<std::string>& LoadRequests() {
  static std::vector<std::string> requests;
  return requests;
}

std::unique_ptr<SoundPlayers> MakeSoundPlayers() {
  // Also resets the refuse flags. Records a test or player still holds stay alive, but are no
  // longer listed.
  Recorded() = RecordedSound{};
  return std::make_unique<RecordedPlayers>();
}

std::unique_ptr<DynamicLibraries> MakeDynamicLibraries() {
  Libraries().clear();
  LoadRequests().clear();
  return std::make_unique<TestLibraries>();
}

}  // namespace platform::headless
