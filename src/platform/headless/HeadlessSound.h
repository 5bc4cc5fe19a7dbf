// The headless backend's sound players and run-time libraries, recorded in
// memory for tests.
//
// Players: every player created is kept in Recorded() (also after the
// caller has freed it, marked as freed), with everything it was told and the
// values it reports, which the test sets. A test can refuse to create a kind
// of player, and fire a file player's notification.
//
// Libraries: a test registers a library under a name with the exports it
// has (function addresses); Load finds it by that name, ignoring letter
// case. Every name asked for is recorded.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/DynamicLibrary.h"
#include "platform/SoundPlayers.h"

namespace platform::headless {

struct RecordedPlayer {
  enum Kind { File, Url, Real } kind;
  std::vector<std::string> calls;  // "SetFileName path", "Open", "Play", "Stop", "Close", "SetUrl u", ...
  std::string source;              // the file name or URL
  bool freed = false;
  std::function<void()> onNotify;  // file players
  // Reported values.
  FileMode mode = FileMode::NotReady;
  long position = 0, length = 0;  // file player (ms), RealMedia player (ms)
  bool hasMedia = false;          // URL player
  double duration = 0, currentPosition = 0;
  int playState = 0, openState = 0;
  bool openFails = false;  // file player: Open throws
};

struct RecordedSound {
  std::vector<std::shared_ptr<RecordedPlayer>> players;
  bool refuseFile = false, refuseUrl = false, refuseReal = false;
  // The live (not freed) players of a kind, oldest first.
  std::vector<std::shared_ptr<RecordedPlayer>> Live(RecordedPlayer::Kind kind) const;
};

RecordedSound& Recorded();

struct TestLibrary {
  std::map<std::string, void*> exports;
  int loads = 0, unloads = 0;
  bool kept = false;
};
// Registers (or replaces) a library; the returned record counts loads.
std::shared_ptr<TestLibrary> RegisterTestLibrary(const std::string& name, std::map<std::string, void*> exports);
// Every name Load was asked for.
std::vector<std::string>& LoadRequests();

std::unique_ptr<SoundPlayers> MakeSoundPlayers();
std::unique_ptr<DynamicLibraries> MakeDynamicLibraries();

}  // namespace platform::headless
