/*
 * Loads the decoder library, resolves its entry points into a table and drives playback through
 * them. LoadDecoder has to succeed first; Open, Play, SetPaused, Stop and Close then move the
 * state flags, and a library error code above 0 becomes a TMPEGError. While a song plays, an event
 * loop timer polls EndFlag to report the position and the end. For caller-supplied streams control
 * runs the other way: the library calls static thunks, which forward to the player's handlers. A
 * destroyed player hands its library to a process-wide list that UnloadDecoderLibraries empties.
 */
#include "music/MPEGPlay.h"

#include <cstring>
#include <vector>

#include "platform/Service.h"
#include "util/Files.h"

namespace music {

// The order is fixed by use: Raise indexes this array with the error code, so code 4 gives "Input
// stream is non-seekable".
const std::array<const char*, 6> MpegErrorMessages = {
    "MPEG library not loaded", "Internal decoder error", "Incorrect mode",
    "Input stream error",      "Input stream is non-seekable", "Output device failure",
};

// Filled by LoadDecoder. The pointers lead into the library's code and are usable only while it
// stays loaded, so library_ and fn_ are set together.
struct TMPEGPlayer::Exports {
  mpegdll::InitFn init;
  mpegdll::DeinitFn deinit;
  mpegdll::OpenFn open;
  mpegdll::PauseFn pause;
  mpegdll::VoidFn restart;
  mpegdll::VoidFn stop;
  mpegdll::SetPriorityFn setPriority;
  mpegdll::SetOutputDeviceFn setOutputDevice;
  mpegdll::PlayFn play;
  mpegdll::VoidFn close;
  mpegdll::IntFn getFrequency;
  mpegdll::IntFn getBitrate;
  mpegdll::IntFn getLayer;
  mpegdll::VoidFn resetPlayerMode;
  mpegdll::SeekFn seek;
  mpegdll::IntFn getPlayerMode;
  mpegdll::IntFn getCurrentPos;
  mpegdll::IntFn getLength;
  mpegdll::IntFn lastError;
};

namespace {

// The field passed as `fn` decides the signature the address is cast to. The compiler cannot
// notice an address paired with the wrong field.
template <class F>
void Take(void* address, F& fn) {
  fn = reinterpret_cast<F>(address);
}

// Every decoder library loaded in this process stays loaded until the
// process ends (a player that goes leaves its library as it is); at the end
// UnloadDecoderLibraries ends and unloads them, so that the file can be
// deleted with the working folder (Windows keeps a loaded library's file).
struct RetainedLibrary {
  std::unique_ptr<platform::LoadedLibrary> library;
  mpegdll::DeinitFn deinit = nullptr;
};
std::vector<RetainedLibrary>& Retained() {
  // Living on the heap, the list can still take a library from a player destroyed during static
  // destruction.
  static auto* retained = new std::vector<RetainedLibrary>;  // never destroyed with the statics
  return *retained;
}
void Retain(std::unique_ptr<platform::LoadedLibrary> library, mpegdll::DeinitFn deinit) {
  if (library) Retained().push_back({std::move(library), deinit});
}

// Windows thread priority numbers by TPlayPriority.
constexpr int kPriorityNumbers[] = {-15, -2, -1, 0, 1, 2, 15};

}  // namespace

void UnloadDecoderLibraries() {
  // Moving the list out first means a second call finds it empty, so no deinit runs twice.
  std::vector<RetainedLibrary> libraries = std::move(Retained());
  Retained().clear();
  for (RetainedLibrary& r : libraries) {
    // A deinit that throws must not keep this library or the ones after it loaded. The unload
    // comes second because deinit is code inside the library.
    try {
      if (r.deinit) r.deinit();  // ends the play thread, closes the song
    } catch (...) {
    }
    r.library.reset();
  }
}

TMPEGPlayer::TMPEGPlayer() = default;

TMPEGPlayer::~TMPEGPlayer() {
  // The timer callback captures `this`, so it has to be gone before the player is.
  SetTimerEnabled(false);
  // The library stays loaded (until UnloadDecoderLibraries) and its stream
  // stays as it is.
  if (library_) Retain(std::move(library_), fn_->deinit);
}

// Looks the number up in kPriorityNumbers: 1 sits at index 4 and gives AboveNormal. PriorityValue
// is a public field, so it may hold a number outside the table, which reads as Normal.
TPlayPriority TMPEGPlayer::PlayerPriority() const {
  for (int i = 0; i < 7; ++i)
    if (kPriorityNumbers[i] == PriorityValue) return TPlayPriority(i);
  return TPlayPriority::Normal;
}

// Works before a library is loaded too: the number is kept and Play sends it.
void TMPEGPlayer::SetPlayerPriority(TPlayPriority value) {
  PriorityValue = kPriorityNumbers[int(value)];
  if (library_) {
    fn_->setPriority(PriorityValue);
    Check();
  }
}

// Stores the value only; LoadDecoder derives the timer interval from it, so a change after loading
// leaves the interval as it was. Zero also clears UseTimer, and a later nonzero value does not set
// it again.
void TMPEGPlayer::SetTimerFreq(int value) {
  timerFreq_ = value;
  if (value == 0) UseTimer = false;
}

// An open song is closed even when the new name equals the old one.
void TMPEGPlayer::SetStreamName(const std::string& value) {
  streamName_ = value;
  if (isOpen_) Close();
}

// OutFilename has to be set before this call: while it is empty, pcmfile also gives device 0.
void TMPEGPlayer::SetOutputDevice(TOutputDevice value) {
  if (OutFilename.empty()) DeviceCode = 0;
  else DeviceCode = value == TOutputDevice::pcmfile ? 2 : 0;
}

// "lib" gains a delimiter before the file name, "C:" becomes "C:mpegdll.dll", and an empty
// PathToDLL leaves the bare name.
std::string TMPEGPlayer::LibraryPath() const {
  std::string path = PathToDLL;
  if (!path.empty() && !util::EndsWithDelimiter(path) && path.back() != ':') path += util::PathDelim;
  return path + "mpegdll.dll";
}

void TMPEGPlayer::RequireLoaded() const {
  if (!library_) throw TMPEGError(MpegErrorMessages[0], 0);
}

void TMPEGPlayer::Raise(int code) {
  const char* message = code >= 0 && code < int(MpegErrorMessages.size()) ? MpegErrorMessages[size_t(code)]
                                                                          : "Unknown decoder error";
  // ErrorCode keeps only the low byte, so a code of -1 arrives as 255 with the "Unknown decoder
  // error" text.
  throw TMPEGError(message, std::uint8_t(code));
}

void TMPEGPlayer::Check() {
  lastErrorCode_ = fn_->lastError();
  if (lastErrorCode_ > 0) Raise(lastErrorCode_);
}

// The library and table stay in locals until every symbol is found and init has succeeded, so a
// failed load leaves library_ and fn_ untouched.
void TMPEGPlayer::LoadDecoder() {
  std::unique_ptr<platform::LoadedLibrary> lib =
      platform::Service<platform::DynamicLibraries>::Get().Load(LibraryPath());
  if (!lib) throw TMPEGError(kCantLoadMessage, 0);
  std::vector<void*> addresses;
  for (const char* name : mpegdll::kExportNames) {
    void* a = lib->Symbol(name);
    if (!a) throw TMPEGError(MpegErrorMessages[0], 0);  // `lib` unloads on the way out
    addresses.push_back(a);
  }
  auto fn = std::make_unique<Exports>();
  // Each index is a position in kExportNames, so a name inserted there shifts all the indexes
  // after it.
  Take(addresses[0], fn->init);
  Take(addresses[1], fn->deinit);
  Take(addresses[2], fn->open);
  Take(addresses[3], fn->pause);
  Take(addresses[4], fn->restart);
  Take(addresses[5], fn->stop);
  Take(addresses[6], fn->setPriority);
  Take(addresses[7], fn->setOutputDevice);
  Take(addresses[8], fn->play);
  Take(addresses[9], fn->close);
  Take(addresses[10], fn->getFrequency);
  Take(addresses[11], fn->getBitrate);
  Take(addresses[12], fn->getLayer);
  Take(addresses[13], fn->resetPlayerMode);
  Take(addresses[14], fn->seek);
  Take(addresses[15], fn->getPlayerMode);
  Take(addresses[16], fn->getCurrentPos);
  Take(addresses[17], fn->getLength);
  Take(addresses[18], fn->lastError);
  // Only the low byte of init's result counts: 0x100 is a failure, 0x101 a success. Check is not
  // used here because the library must be retained before the throw, and a failed init has to
  // raise even with code 0.
  if ((fn->init() & 0xFF) == 0) {
    lastErrorCode_ = fn->lastError();
    Retain(std::move(lib), fn->deinit);  // forgotten, not unloaded
    Raise(lastErrorCode_);
  }
  library_ = std::move(lib);  // unloaded only at the process's end
  fn_ = std::move(fn);
  // The position timer, off; its interval is fixed here.
  SetTimerEnabled(false);
  timerCreated_ = true;
  // An interval of 0, from UseTimer being off or a frequency of 0 or less, keeps the timer from
  // starting at all.
  timerInterval_ = UseTimer ? std::uint32_t(timerFreq_ > 0 ? timerFreq_ : 0) : 0;
  songLength_ = 0;
}

void TMPEGPlayer::Open() {
  RequireLoaded();
  if (isOpen_) Close();
  isOpen_ = false;
  if (FromStream) {
    // The player itself is the user data, which the thunks cast back to TMPEGPlayer.
    fn_->open(nullptr, 1, &OpenThunk, &CloseThunk, &RestartThunk, &ReadThunk, &SeekThunk, &SizeThunk, this);
    Check();
  } else {
    if (streamName_.empty()) throw TMPEGError(kNoStreamMessage, 254);
    // A name that does not fit the 512-byte buffer is refused rather than
    // cut to another file's name.
    if (streamName_.size() > 511) throw TMPEGError(MpegErrorMessages[3], 3);
    // Zero-filled with at most 511 bytes copied in, so the name is always terminated.
    char buffer[512] = {};
    std::memcpy(buffer, streamName_.data(), streamName_.size());
    fn_->open(buffer, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    Check();
  }
  // Set before the length is asked for: if getLength reports an error, Open throws but the song
  // counts as open.
  isOpen_ = true;
  playedXTimes_ = 1;
  songLength_ = fn_->getLength();
  Check();
  if (AutoPlay) Play();
}

void TMPEGPlayer::Play() {
  RequireLoaded();
  // A paused song still has isPlaying_ set, so this test has to precede the next one.
  if (isPaused_) {
    SetPaused(false);
    return;
  }
  if (isPlaying_) return;
  if (!isOpen_) {
    Open();
    if (!isOpen_) return;
    if (isPlaying_) return;  // AutoPlay played it already
  }
  // Open leaves the count at 1 and the first play makes it 2, so later plays of the same open song
  // go through Restart.
  if (playedXTimes_ > 1) {
    Restart();
    return;
  }
  fn_->setPriority(PriorityValue);
  Check();
  if (OutFilename.size() > 259) throw TMPEGError(MpegErrorMessages[5], 5);
  char buffer[260] = {};
  std::memcpy(buffer, OutFilename.data(), OutFilename.size());
  fn_->setOutputDevice(DeviceCode, buffer);
  Check();
  // The library gets the address of EndFlag and writes it at the end of play. The cast drops
  // `volatile` for the call only; the polling code still rereads the byte.
  int r = fn_->play(StartPos, EndPos, const_cast<std::uint8_t*>(&EndFlag));
  Check();
  // A nonzero result without an error code is a failure too, raised as code 0.
  if (r != 0) Raise(0);
  isPlaying_ = true;
  ++playedXTimes_;
  StartTimer();
}

// Call it after isPlaying_ is set: the immediate UpdatePosition would otherwise switch the timer
// off again.
void TMPEGPlayer::StartTimer() {
  if (UseTimer && timerInterval_ != 0) {
    SetTimerEnabled(true);
    UpdatePosition();
  }
}

void TMPEGPlayer::Restart() {
  RequireLoaded();
  if (!isOpen_) Raise(2);
  // Cleared before the library restarts, so that an end signalled by the new run is not wiped out.
  EndFlag = 0;
  fn_->restart();
  Check();
  isPlaying_ = true;
  ++playedXTimes_;
  StartTimer();
}

void TMPEGPlayer::SetPaused(bool value) {
  RequireLoaded();
  // Once EndFlag is set the song counts as over, even if the timer has not handled it yet.
  // Resuming then just clears the pause flag, while pausing raises "Incorrect mode".
  if (!isPlaying_ || EndFlag != 0) {
    isPaused_ = false;
    if (value) Raise(2);
    return;
  }
  // The library's argument is inverted: 0 pauses, 1 resumes.
  fn_->pause(value ? 0 : 1);
  Check();
  isPaused_ = value;
}

// The song stays open and its play count stays, so the next Play restarts it. The timer is left
// for the next tick to switch off.
void TMPEGPlayer::Stop() {
  if (!isPlaying_ || EndFlag != 0) Raise(2);
  RequireLoaded();
  fn_->stop();
  Check();
  isPlaying_ = false;
  isPaused_ = false;
}

void TMPEGPlayer::Close() {
  RequireLoaded();
  // The flags are cleared before the library call, so the player counts as closed even when close
  // reports an error.
  isOpen_ = isPaused_ = isPlaying_ = false;
  playedXTimes_ = 0;
  fn_->close();
  Check();
}

int TMPEGPlayer::PlayerMode() {
  RequireLoaded();
  int mode = fn_->getPlayerMode();
  Check();
  return mode;
}

int TMPEGPlayer::CurrentPos() {
  RequireLoaded();
  int pos = fn_->getCurrentPos();
  Check();
  return pos;
}

void TMPEGPlayer::UpdatePosition() {
  if (!isOpen_ || !isPlaying_) {
    SetTimerEnabled(false);
    return;
  }
  int pos = CurrentPos();
  // A position beyond the length is reported as 0: with length 200, position 201 becomes 0.
  if (pos > songLength_) pos = 0;
  if (OnPosUpdate) OnPosUpdate(pos, songLength_);
  if (EndFlag != 0) {
    SetTimerEnabled(false);
    isPlaying_ = false;
    if (OnPlayEnd) {
      // Cleared before the handler runs, since the handler may start another song, and a set flag
      // would make SetPaused and Stop treat that song as ended.
      EndFlag = 0;
      OnPlayEnd(*this);
    }
  }
}

void TMPEGPlayer::SetTimerEnabled(bool on) {
  auto& loop = platform::Service<platform::EventLoop>::Get();
  if (!on) {
    if (timerId_) loop.KillTimer(timerId_);
    timerId_ = 0;
    return;
  }
  // At most one loop timer exists per player; starting it again while it runs changes nothing.
  if (!timerCreated_ || timerInterval_ == 0 || timerId_) return;
  timerId_ = loop.SetTimer(timerInterval_, [this] {
    try {
      UpdatePosition();
    } catch (...) {
      // A timer tick has no caller to report to; the next tick tries again.
    }
  });
}

// Stream callbacks: the library calls these with the player as user data.
void MPEGDLL_CALL TMPEGPlayer::OpenThunk(void* user, std::uint8_t* nonSeekable, void** context) {
  auto* self = static_cast<TMPEGPlayer*>(user);
  // Set before the handler test, so the library gets a null context when no OnOpenStream is
  // assigned.
  if (context) *context = nullptr;
  if (!self->OnOpenStream) return;
  bool ns = nonSeekable && *nonSeekable != 0;
  void* ctx = nullptr;
  self->OnOpenStream(ns, ctx);
  if (nonSeekable) *nonSeekable = ns ? 1 : 0;
  if (context) *context = ctx;
}

void MPEGDLL_CALL TMPEGPlayer::CloseThunk(void* user, void* context) {
  auto* self = static_cast<TMPEGPlayer*>(user);
  if (self->OnCloseStream) self->OnCloseStream(context);
}

void MPEGDLL_CALL TMPEGPlayer::RestartThunk(void* user, void* context, std::uint8_t* result) {
  auto* self = static_cast<TMPEGPlayer*>(user);
  bool res = false;
  if (self->OnRestartStream) self->OnRestartStream(context, res);
  if (result) *result = res ? 1 : 0;
}

void MPEGDLL_CALL TMPEGPlayer::ReadThunk(void* user, void* context, void* buffer, std::int32_t bytesToRead,
                                         std::int32_t* bytesRead, std::uint8_t* result) {
  auto* self = static_cast<TMPEGPlayer*>(user);
  // Without a handler the library is told of a failed read of 0 bytes.
  bool res = false;
  int read = 0;
  if (self->OnReadStream) self->OnReadStream(context, buffer, bytesToRead, read, res);
  if (bytesRead) *bytesRead = read;
  if (result) *result = res ? 1 : 0;
}

void MPEGDLL_CALL TMPEGPlayer::SeekThunk(void* user, void* context, std::int32_t distance, std::int32_t moveMethod,
                                         std::int32_t* result) {
  auto* self = static_cast<TMPEGPlayer*>(user);
  // -1 stands for failure when no handler sets a result; SizeThunk does likewise.
  int res = -1;
  if (self->OnSeekStream) self->OnSeekStream(context, distance, moveMethod, res);
  if (result) *result = res;
}

void MPEGDLL_CALL TMPEGPlayer::SizeThunk(void* user, void* context, std::int32_t* result) {
  auto* self = static_cast<TMPEGPlayer*>(user);
  int res = -1;
  if (self->OnGetStreamSize) self->OnGetStreamSize(context, res);
  if (result) *result = res;
}

}  // namespace music
