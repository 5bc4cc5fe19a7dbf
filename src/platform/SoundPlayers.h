// The players the background music hands songs to, other than the MPEG
// decoder library: a file player (the media control interface on Windows)
// and a URL player for streams (the Windows Media Player control where it is
// registered; elsewhere a player that accepts the same addresses), with a
// second URL player for RealMedia addresses.
//
// Each player reports what the music's song-end check reads: mode, position
// and length for the file player; duration, position, play state and open
// state for the URL player; position, play state and length for the
// RealMedia player. Every call is made on the main thread and returns at
// once; the playing itself happens elsewhere.
//
// Backends: GStreamer's playbin on Linux; on Windows MCI for files, the
// Windows Media Player control or else Media Foundation's player for URLs,
// and the RealPlayer control where it is registered; recorded players that
// tests drive on the headless backend.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform {

// The media control interface's modes, as the file player reports them.
enum class FileMode { NotReady, Stopped, Playing, Recording, Seeking, Paused, Open };

class FilePlayer {
 public:
  virtual ~FilePlayer() = default;
  virtual void Close() = 0;
  virtual void SetFileName(const std::string& path) = 0;
  // Opens the file set last; the device is chosen from the file. Throws
  // std::runtime_error when it cannot be opened.
  virtual void Open() = 0;
  // Plays the open file; the notification handler given at creation runs on
  // the main thread when play reaches the file's end (not when it fails or
  // is stopped).
  virtual void Play() = 0;
  virtual void Stop() = 0;
  virtual FileMode Mode() = 0;
  // Position and length in milliseconds.
  virtual long Position() = 0;
  virtual long Length() = 0;
};

class UrlPlayer {
 public:
  virtual ~UrlPlayer() = default;
  virtual void SetUrl(const std::string& url) = 0;
  virtual void Play() = 0;
  // The current media item: whether there is one and its duration in
  // seconds (0 while unknown).
  virtual bool HasCurrentMedia() = 0;
  virtual double Duration() = 0;
  virtual double CurrentPosition() = 0;  // seconds
  // The Windows Media Player's play state (0 undefined, 1 stopped,
  // 2 paused, 3 playing, 6 buffering, 8 media ended, 9 transitioning,
  // 10 ready) and open state (0 undefined, 13 media open).
  virtual int PlayState() = 0;
  virtual int OpenState() = 0;
};

class RealPlayer {
 public:
  virtual ~RealPlayer() = default;
  virtual void SetSource(const std::string& url) = 0;
  virtual void Play() = 0;
  // Position and length in milliseconds; play state 0 stopped, 1 contacting,
  // 2 buffering, 3 playing, 4 paused, 5 seeking.
  virtual long Position() = 0;
  virtual int PlayState() = 0;
  virtual long Length() = 0;
};

class SoundPlayers {
 public:
  virtual ~SoundPlayers() = default;
  // Each returns null when the player cannot be created here.
  virtual std::unique_ptr<FilePlayer> CreateFilePlayer(std::function<void()> onNotify) = 0;
  virtual std::unique_ptr<UrlPlayer> CreateUrlPlayer() = 0;
  virtual std::unique_ptr<RealPlayer> CreateRealPlayer() = 0;
};

}  // namespace platform
