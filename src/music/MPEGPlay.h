// TMPEGPlayer: a non-visual player of MP3 files over the MPEG decoder
// library (mpegdll/MpegDllApi.h), loaded at run time by name. The component
// keeps the open / playing / paused state, turns the library's error codes
// into TMPEGError with fixed messages, maps its priority enumeration onto
// Windows thread priority numbers, and polls the library on a main-thread
// timer for the position and for the end of play, which the library signals
// by writing a byte of the component (EndFlag).
//
// The component catches nothing: every failure is a TMPEGError. It never
// unloads the library and never calls "deinit".
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "mpegdll/MpegDllApi.h"
#include "platform/DynamicLibrary.h"
#include "platform/EventLoop.h"

namespace music {

enum class TPlayPriority { Idle, Lowest, BelowNormal, Normal, AboveNormal, Highest, TimeCritical };
enum class TOutputDevice { wavemapper, pcmfile };

class TMPEGError : public std::runtime_error {
 public:
  TMPEGError(const std::string& message, std::uint8_t code) : std::runtime_error(message), ErrorCode(code) {}
  std::uint8_t ErrorCode;
};

// Messages by error code 0..5.
extern const std::array<const char*, 6> MpegErrorMessages;
inline constexpr const char* kCantLoadMessage = "Can't load MPEG library";
inline constexpr const char* kNoStreamMessage = "Can't play non-specified stream";

class TMPEGPlayer {
 public:
  TMPEGPlayer();
  virtual ~TMPEGPlayer();
  TMPEGPlayer(const TMPEGPlayer&) = delete;
  TMPEGPlayer& operator=(const TMPEGPlayer&) = delete;

  // Published properties, in their order. Plain fields are stored only;
  // the others have setters with effects.
  bool Seekable = false;
  bool FromStream = false;
  TPlayPriority PlayerPriority() const;
  void SetPlayerPriority(TPlayPriority value);
  bool UseTimer = false;
  int TimerFreq() const { return timerFreq_; }
  void SetTimerFreq(int value);
  bool AutoPlay = false;
  const std::string& StreamName() const { return streamName_; }
  void SetStreamName(const std::string& value);
  TOutputDevice OutputDevice() const { return DeviceCode != 0 ? TOutputDevice::pcmfile : TOutputDevice::wavemapper; }
  void SetOutputDevice(TOutputDevice value);
  std::string OutFilename;
  std::string PathToDLL;
  int StartPos = 0;
  int EndPos = 0;
  int PlayedXTimes() const { return playedXTimes_; }

  std::function<void(bool& nonSeekable, void*& context)> OnOpenStream;
  std::function<void(void* context)> OnCloseStream;
  std::function<void(void* context, bool& res)> OnRestartStream;
  std::function<void(void* context, int& res)> OnGetStreamSize;
  std::function<void(void* context, int numBytes, int moveMethod, int& res)> OnSeekStream;
  std::function<void(void* context, void* readBuffer, int bytesToRead, int& bytesRead, bool& res)> OnReadStream;
  std::function<void(int pos, int len)> OnPosUpdate;
  std::function<void(TMPEGPlayer& sender)> OnPlayEnd;

  // Operations; each raises TMPEGError on failure.
  void LoadDecoder();
  void Open();
  void Play();
  void SetPaused(bool value);
  void Stop();
  void Restart();
  void Close();
  int PlayerMode();
  int CurrentPos();

  // The library path LoadDecoder asks for, from PathToDLL.
  std::string LibraryPath() const;

  // Internal state, readable for tests and the music unit.
  bool Loaded() const { return library_ != nullptr; }
  bool IsOpen() const { return isOpen_; }
  bool IsPlaying() const { return isPlaying_; }
  bool IsPaused() const { return isPaused_; }
  int SongLength() const { return songLength_; }
  int LastErrorCode() const { return lastErrorCode_; }
  bool TimerEnabled() const { return timerId_ != 0; }
  std::uint32_t TimerInterval() const { return timerInterval_; }
  int DeviceCode = 0;
  int PriorityValue = 0;
  volatile std::uint8_t EndFlag = 0;

 protected:
  // The position timer's handler; also run once after every play or restart.
  virtual void UpdatePosition();

 private:
  struct Exports;
  void RequireLoaded() const;
  void Check();  // reads "LastError" and raises for a code above 0
  [[noreturn]] void Raise(int code);
  void StartTimer();
  void SetTimerEnabled(bool on);

  static void MPEGDLL_CALL OpenThunk(void* user, std::uint8_t* nonSeekable, void** context);
  static void MPEGDLL_CALL CloseThunk(void* user, void* context);
  static void MPEGDLL_CALL RestartThunk(void* user, void* context, std::uint8_t* result);
  static void MPEGDLL_CALL ReadThunk(void* user, void* context, void* buffer, std::int32_t bytesToRead,
                                     std::int32_t* bytesRead, std::uint8_t* result);
  static void MPEGDLL_CALL SeekThunk(void* user, void* context, std::int32_t distance, std::int32_t moveMethod,
                                     std::int32_t* result);
  static void MPEGDLL_CALL SizeThunk(void* user, void* context, std::int32_t* result);

  std::unique_ptr<platform::LoadedLibrary> library_;
  std::unique_ptr<Exports> fn_;
  int timerFreq_ = 0;
  std::string streamName_;
  int playedXTimes_ = 0;
  bool isOpen_ = false, isPlaying_ = false, isPaused_ = false;
  int songLength_ = 0;
  int lastErrorCode_ = 0;
  bool timerCreated_ = false;
  std::uint32_t timerInterval_ = 0;
  platform::TimerId timerId_ = 0;
};

// Process end: ends and unloads every decoder library this process loaded
// (players already freed), before the working folder that may hold one is
// emptied. The players must be gone by then.
void UnloadDecoderLibraries();

}  // namespace music
