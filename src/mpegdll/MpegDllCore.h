// Inside the decoder library: what the platform gives the shared player
// core. A Decoder turns MP3 data (a file, or the caller's stream callbacks)
// into 16-bit signed little-endian PCM; a Sink takes that PCM somewhere (the
// sound server or a WAV file). The core (MpegDllCore.cpp) keeps the state of
// the exports, the play thread and the error code; each platform file
// (linux/, windows/) supplies the decoders, the sound output and the file
// and thread calls declared below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace mpegdll {

// How a decoder reads a stream the caller supplies.
struct StreamReader {
  std::function<std::int64_t(void* buffer, std::size_t bytes)> read;  // -1 on error
  std::function<std::int64_t(std::int64_t offset, int whence)> seek;  // new offset, -1 when it cannot
  bool seekable = true;
  std::function<void()> close;
};

class Decoder {
 public:
  virtual ~Decoder() = default;
  virtual int Rate() const = 0;
  virtual int Channels() const = 0;
  virtual int Bitrate() const = 0;  // kbit/s of the current frame, 0 when unknown
  virtual int Layer() const = 0;
  // Length in sample frames, -1 when unknown.
  virtual std::int64_t LengthFrames() = 0;
  // Decodes up to `bytes` bytes of PCM into `out`; 0 at the end, -1 on a
  // damaged stream that cannot go on.
  virtual std::int64_t Read(std::uint8_t* out, std::size_t bytes) = 0;
  // Moves to a sample frame; false when the input cannot seek.
  virtual bool SeekFrame(std::int64_t frame) = 0;
};

class Sink {
 public:
  virtual ~Sink() = default;
  virtual bool Write(const std::uint8_t* pcm, std::size_t bytes) = 0;
  // Paused output holds what it has and plays nothing.
  virtual void SetPaused(bool paused) { (void)paused; }
  // Waits until everything written has been heard (or written out).
  virtual void Drain() = 0;
  // Drops whatever waits to be heard, at once.
  virtual void Discard() = 0;
};

// Platform parts. Both return null on failure.
std::unique_ptr<Decoder> MakeFileDecoder(const std::string& fileName);
std::unique_ptr<Decoder> MakeStreamDecoder(StreamReader reader);
std::unique_ptr<Sink> MakeSoundSink(int rate, int channels);
// Platform set-up for "init"; false when the decoder cannot run.
bool PlatformInit();
// Applies a Windows thread priority number (-15 .. 15) to the calling thread.
void ApplyThreadPriority(int priority);
// Opens a file for writing, its name read as the platform's callers write
// names; null on failure.
std::FILE* OpenFileForWriting(const std::string& fileName);

// A WAV file of 16-bit PCM (shared by every platform).
std::unique_ptr<Sink> MakeWavSink(const std::string& fileName, int rate, int channels);

}  // namespace mpegdll
