// The decoder library's exports and its player: one open song at a time,
// played on a thread of its own, with the error code of the last call.
//
// States: closed -> (Open) stopped -> (Play) playing <-> paused;
// playing -> ended when the song has been played to its end position, at
// which point the caller's end byte is set. Stop goes back to stopped,
// Restart plays the open song again from its start position, Close drops the
// song. Every export sets the code LastError reports.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "mpegdll/MpegDllApi.h"
#include "mpegdll/MpegDllCore.h"

#ifdef _WIN32
#define MPEGDLL_EXPORT extern "C" __declspec(dllexport)
#else
#define MPEGDLL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace mpegdll {
namespace {

// The exports and the play thread share this state. The play thread never takes callMutex, so an
// export can hold it while joining that thread. Where both locks are needed, callMutex comes
// first, then decoderMutex.
struct Player {
  std::mutex callMutex;  // one export at a time
  std::atomic<int> lastError{kOk};
  bool initialised = false;

  std::mutex decoderMutex;  // the decoder is shared with the play thread
  std::unique_ptr<Decoder> decoder;
  std::int64_t lengthFrames = 0;

  int device = kDeviceWaveMapper;
  std::string outFile;
  int priority = 0;

  std::thread thread;
  std::atomic<bool> stopRequested{false};
  std::atomic<bool> paused{false};
  std::atomic<int> mode{kModeClosed};
  std::atomic<std::int64_t> positionFrames{0};
  // Made by StartPlaying before the thread starts and freed by EndThread after the join, so the
  // play thread uses it without a lock.
  std::unique_ptr<Sink> sink;
  std::int32_t startMs = 0, endMs = 0;
  // Owned by the caller and may be null. Restart keeps the pointer of the last Play, so the byte
  // must stay valid for as long as the song can still be played.
  std::uint8_t* endFlag = nullptr;
};

// Never deleting the player keeps static destruction away from its std::thread, whose destructor
// calls std::terminate while the thread is joinable.
Player& P() {
  static Player* player = new Player;  // lives as long as the process
  return *player;
}

// Needs 64 bits: one minute at 44100 Hz is 60000 * 44100 = 2646000000 before the division, too
// much for a signed 32-bit value. Both conversions round down, so 1 ms becomes 44 frames, and 44
// frames become 0 ms again.
std::int64_t MsToFrames(std::int64_t ms, int rate) { return ms * rate / 1000; }
std::int32_t FramesToMs(std::int64_t frames, int rate) {
  return rate > 0 ? std::int32_t(frames * 1000 / rate) : 0;
}

// Ends the play thread (when one runs) and drops what it had not played yet.
void EndThread(Player& p) {
  // A thread that ran to its end by itself is still joinable, so an ended song is cleaned up here
  // too.
  if (!p.thread.joinable()) return;
  p.stopRequested = true;
  // Callers must not hold decoderMutex here: the play thread may be waiting for it, and the join
  // would never return. The flags are cleared only after the join, or the thread could miss the
  // request.
  p.thread.join();
  p.stopRequested = false;
  p.paused = false;
  if (p.sink) p.sink->Discard();
  p.sink.reset();
}

// Moves blocks from decoder to sink until a stop request, the end frame, the end of the data or a
// failed write. An endFrame of 0 means no end position.
void PlayThread(Player& p, std::int64_t endFrame) {
  ApplyThreadPriority(p.priority);
  int rate, channels;
  {
    std::lock_guard lock(p.decoderMutex);
    rate = p.decoder->Rate();
    channels = p.decoder->Channels();
  }
  const std::size_t frameBytes = std::size_t(channels) * 2;
  // At 44100 Hz stereo this is 2206 frames of 4 bytes, 8824 bytes. The added frame keeps the
  // buffer from being empty at very low rates.
  std::vector<std::uint8_t> buffer(std::size_t(rate / 20 + 1) * frameBytes);  // 50 ms
  bool completed = false;
  bool sinkPaused = false;
  while (!p.stopRequested) {
    if (p.paused != sinkPaused) {
      sinkPaused = p.paused;
      p.sink->SetPaused(sinkPaused);
    }
    // Polling rather than blocking lets a paused thread notice a resume or a stop within about 10
    // ms.
    if (sinkPaused) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    std::size_t want = buffer.size();
    // Read afresh in each round, so that a position set by Seek counts towards the end position.
    std::int64_t pos = p.positionFrames;
    if (endFrame > 0) {
      if (pos >= endFrame) {
        completed = true;
        break;
      }
      // Cuts the last block to the end position: with 100 stereo frames left, 400 bytes are asked
      // for. The check above keeps the difference positive.
      want = std::min<std::size_t>(want, std::size_t(endFrame - pos) * frameBytes);
    }
    std::int64_t got;
    {
      // The lock covers the read alone, so exports that need the decoder don't have to wait for
      // the sink's Write.
      std::lock_guard lock(p.decoderMutex);
      got = p.decoder->Read(buffer.data(), want);
    }
    if (got <= 0) {  // the end, or damage the decoder cannot pass: the song is over
      completed = true;
      break;
    }
    // Only whole frames go on: 1023 bytes of 4-byte frames become 1020, and the rest is dropped.
    got -= got % std::int64_t(frameBytes);
    if (!p.sink->Write(buffer.data(), std::size_t(got))) {
      completed = true;
      break;
    }
    p.positionFrames += got / std::int64_t(frameBytes);
  }
  // After a stop request the end byte and the mode are left alone; the export that joins this
  // thread sets the mode itself.
  if (completed && !p.stopRequested) {
    p.sink->Drain();
    // The caller's end byte first: whoever sees the mode "ended" sees it set.
    if (p.endFlag) *reinterpret_cast<volatile std::uint8_t*>(p.endFlag) = 1;
    p.mode = kModeEnded;
  }
}

// Starts playing the open song from the start position.
int StartPlaying(Player& p) {
  // Expects an open decoder and no running play thread, so callers run EndThread first. On failure
  // the mode is left as it was.
  int rate, channels;
  std::int64_t startFrame;
  {
    std::lock_guard lock(p.decoderMutex);
    rate = p.decoder->Rate();
    channels = p.decoder->Channels();
    startFrame = MsToFrames(p.startMs, rate);
    // Failing to reach frame 0 means the input can't be read even from its start; any other frame
    // only shows that it can't be sought.
    if (!p.decoder->SeekFrame(startFrame)) return startFrame == 0 ? kInputError : kNotSeekable;
  }
  std::unique_ptr<Sink> sink = p.device == kDevicePcmFile ? MakeWavSink(p.outFile, rate, channels)
                                                          : MakeSoundSink(rate, channels);
  if (!sink) return kOutputFailure;
  p.sink = std::move(sink);
  p.positionFrames = startFrame;
  p.paused = false;
  p.stopRequested = false;
  // Set before the thread exists; set afterwards, it could overwrite the "ended" of a very short
  // song.
  p.mode = kModePlaying;
  std::int64_t endFrame = p.endMs > 0 ? MsToFrames(p.endMs, rate) : 0;
  p.thread = std::thread([&p, endFrame] { PlayThread(p, endFrame); });
  return kOk;
}

// Holds callMutex for the whole body of an export. The player reference must be declared before
// the lock, since members are initialised in that order.
struct Call {
  Player& p = P();
  std::lock_guard<std::mutex> lock{p.callMutex};
  int Done(int code) {
    p.lastError = code;
    return code;
  }
};

}  // namespace
}  // namespace mpegdll

using namespace mpegdll;

MPEGDLL_EXPORT std::int32_t MPEGDLL_CALL init() {
  Call c;
  // Repeated calls skip PlatformInit until deinit clears the flag. The result is 1 or 0, not an
  // error code.
  if (!c.p.initialised) c.p.initialised = PlatformInit();
  c.Done(c.p.initialised ? kOk : kInternal);
  return c.p.initialised ? 1 : 0;
}

MPEGDLL_EXPORT void MPEGDLL_CALL deinit() {
  Call c;
  EndThread(c.p);
  c.p.decoder.reset();
  c.p.mode = kModeClosed;
  c.p.initialised = false;
  c.Done(kOk);
}

MPEGDLL_EXPORT std::int32_t MPEGDLL_CALL Open(const char* fileName, std::int32_t streamFlag, OpenStreamFn openCb,
                                              CloseStreamFn closeCb, RestartStreamFn restartCb, ReadStreamFn readCb,
                                              SeekStreamFn seekCb, StreamSizeFn sizeCb, void* user) {
  Call c;
  Player& p = c.p;
  if (!p.initialised) return c.Done(kWrongMode);
  EndThread(p);
  {
    std::lock_guard lock(p.decoderMutex);
    p.decoder.reset();
  }
  // The previous song is gone from here on, so an Open that fails later leaves the player closed.
  p.mode = kModeClosed;
  std::unique_ptr<Decoder> decoder;
  if (streamFlag == 0) {
    if (!fileName || !*fileName) return c.Done(kInputError);
    decoder = MakeFileDecoder(fileName);
  } else {
    if (!readCb) return c.Done(kInputError);
    std::uint8_t nonSeekable = 0;
    void* context = nullptr;
    if (openCb) openCb(user, &nonSeekable, &context);
    StreamReader reader;
    reader.seekable = nonSeekable == 0 && seekCb;
    // Captures by value, because the reader is used long after Open has returned and its locals
    // are gone.
    reader.read = [=](void* buffer, std::size_t bytes) -> std::int64_t {
      std::int32_t done = 0;
      std::uint8_t ok = 0;
      readCb(user, context, buffer, std::int32_t(std::min<std::size_t>(bytes, 1u << 30)), &done, &ok);
      // A failed read that still delivered bytes counts as a normal one. Without bytes, a negative
      // count becomes -1 and zero is passed on as 0.
      if (!ok && done <= 0) return done < 0 ? -1 : 0;
      return std::max<std::int32_t>(done, 0);
    };
    reader.seek = [=](std::int64_t offset, int whence) -> std::int64_t {
      if (!seekCb || nonSeekable || offset > INT32_MAX || offset < INT32_MIN) return -1;
      // Stays -1, a failure, if the callback writes no result.
      std::int32_t result = -1;
      seekCb(user, context, std::int32_t(offset), whence, &result);
      return result;
    };
    reader.close = [=] {
      if (closeCb) closeCb(user, context);
    };
    (void)restartCb;  // rewinding goes through seek
    (void)sizeCb;
    decoder = MakeStreamDecoder(std::move(reader));
  }
  if (!decoder) return c.Done(kInputError);
  std::int64_t length = decoder->LengthFrames();
  std::lock_guard lock(p.decoderMutex);
  p.decoder = std::move(decoder);
  // A negative length is stored as 0, which also turns off the upper limit in Seek.
  p.lengthFrames = std::max<std::int64_t>(length, 0);
  p.positionFrames = 0;
  p.mode = kModeStopped;
  return c.Done(kOk);
}

MPEGDLL_EXPORT void MPEGDLL_CALL Pause(std::int32_t resume) {
  Call c;
  int mode = c.p.mode;
  if (mode != kModePlaying && mode != kModePaused) {
    c.Done(kWrongMode);
    return;
  }
  // Only the low byte counts: 0 pauses, 1 resumes, and 256 pauses as well.
  bool pause = (resume & 0xFF) == 0;
  c.p.paused = pause;
  c.p.mode = pause ? kModePaused : kModePlaying;
  c.Done(kOk);
}

MPEGDLL_EXPORT void MPEGDLL_CALL Stop() {
  Call c;
  if (c.p.mode == kModeClosed) {
    c.Done(kWrongMode);
    return;
  }
  EndThread(c.p);
  c.p.mode = kModeStopped;
  c.Done(kOk);
}

MPEGDLL_EXPORT void MPEGDLL_CALL Restart() {
  Call c;
  Player& p = c.p;
  if (p.mode == kModeClosed) {
    c.Done(kWrongMode);
    return;
  }
  EndThread(p);
  p.mode = kModeStopped;
  // Uses the start and end of the last Play, or the whole song if there was none.
  c.Done(StartPlaying(p));
}

MPEGDLL_EXPORT void MPEGDLL_CALL SetPriority(std::int32_t priority) {
  Call c;
  // The play thread reads this once as it starts, so a change applies from the next Play or
  // Restart.
  c.p.priority = std::clamp<std::int32_t>(priority, -15, 15);
  c.Done(kOk);
}

MPEGDLL_EXPORT void MPEGDLL_CALL SetOutputDevice(std::int32_t device, const char* outFile) {
  Call c;
  if (device != kDeviceWaveMapper && device != kDevicePcmFile) {
    c.Done(kOutputFailure);
    return;
  }
  // A sink already in use stays; StartPlaying picks the device for the next one.
  c.p.device = device;
  c.p.outFile = outFile ? outFile : "";
  c.Done(kOk);
}

MPEGDLL_EXPORT std::int32_t MPEGDLL_CALL Play(std::int32_t startPos, std::int32_t endPos, std::uint8_t* endFlag) {
  Call c;
  Player& p = c.p;
  if (p.mode != kModeStopped && p.mode != kModeEnded) return c.Done(kWrongMode);
  EndThread(p);  // an ended song's thread is finished; collect it
  p.startMs = std::max<std::int32_t>(startPos, 0);
  p.endMs = std::max<std::int32_t>(endPos, 0);
  // An end of 0 passes as "to the end of the song"; start 5000 with end 3000 is refused.
  if (p.endMs > 0 && p.endMs <= p.startMs) return c.Done(kWrongMode);
  p.endFlag = endFlag;
  // Cleared before the thread starts, so that it can't wipe out the 1 that the thread writes.
  if (endFlag) *endFlag = 0;
  int code = StartPlaying(p);
  if (code != kOk) p.mode = kModeStopped;
  return c.Done(code);
}

MPEGDLL_EXPORT void MPEGDLL_CALL Close() {
  Call c;
  EndThread(c.p);
  std::lock_guard lock(c.p.decoderMutex);
  c.p.decoder.reset();
  c.p.lengthFrames = 0;
  c.p.positionFrames = 0;
  c.p.mode = kModeClosed;
  c.Done(kOk);
}

namespace {
// One property of the open song's stream; 0 and "wrong mode" without a song.
template <typename Get>
std::int32_t StreamProperty(Get get) {
  Call c;
  std::lock_guard lock(c.p.decoderMutex);
  if (!c.p.decoder) return c.Done(kWrongMode), 0;
  c.Done(kOk);
  return get(*c.p.decoder);
}
}  // namespace

MPEGDLL_EXPORT std::int32_t MPEGDLL_CALL GetFrequency() {
  return StreamProperty([](Decoder& d) { return d.Rate(); });
}

MPEGDLL_EXPORT std::int32_t MPEGDLL_CALL GetBitrate() {
  return StreamProperty([](Decoder& d) { return d.Bitrate(); });
}

MPEGDLL_EXPORT std::int32_t MPEGDLL_CALL GetLayer() {
  return StreamProperty([](Decoder& d) { return d.Layer(); });
}

MPEGDLL_EXPORT void MPEGDLL_CALL ResetPlayerMode() {
  Call c;
  // An ended song counts as stopped again.
  if (c.p.mode == kModeEnded) {
    EndThread(c.p);
    c.p.mode = kModeStopped;
  }
  c.Done(kOk);
}

// Moves the decoder even during playback, and the next block comes from the new place. Play and
// Restart seek to their own start position, so an earlier Seek doesn't carry over to them.
MPEGDLL_EXPORT std::int32_t MPEGDLL_CALL Seek(std::int32_t position) {
  Call c;
  Player& p = c.p;
  std::lock_guard lock(p.decoderMutex);
  if (!p.decoder) return c.Done(kWrongMode);
  std::int64_t frame = MsToFrames(std::max<std::int32_t>(position, 0), p.decoder->Rate());
  if (p.lengthFrames > 0) frame = std::min(frame, p.lengthFrames);
  if (!p.decoder->SeekFrame(frame)) return c.Done(kNotSeekable);
  p.positionFrames = frame;
  return c.Done(kOk);
}

MPEGDLL_EXPORT std::int32_t MPEGDLL_CALL GetPlayerMode() {
  Call c;
  c.Done(kOk);
  return c.p.mode;
}

MPEGDLL_EXPORT std::int32_t MPEGDLL_CALL GetCurrentPos() {
  Call c;
  std::lock_guard lock(c.p.decoderMutex);
  // Without a song this gives 0 and still reports success, unlike the stream properties above.
  if (!c.p.decoder) return c.Done(kOk), 0;
  c.Done(kOk);
  return FramesToMs(c.p.positionFrames, c.p.decoder->Rate());
}

MPEGDLL_EXPORT std::int32_t MPEGDLL_CALL GetLength() {
  Call c;
  std::lock_guard lock(c.p.decoderMutex);
  if (!c.p.decoder) return c.Done(kOk), 0;
  c.Done(kOk);
  return FramesToMs(c.p.lengthFrames, c.p.decoder->Rate());
}

// Takes no lock and records no code, so it neither waits for a running export nor changes the
// value it reports.
MPEGDLL_EXPORT std::int32_t MPEGDLL_CALL LastError() { return P().lastError; }
