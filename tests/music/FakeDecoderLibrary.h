// A decoder library for the player tests: the 19 exports as plain
// functions over one scripted state, registered with the headless backend
// under a name the player loads. Tests set the codes the library answers
// and end a song by writing the end byte the player handed to "Play".
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mpegdll/MpegDllApi.h"
#include "platform/headless/HeadlessSound.h"

namespace fakelib {

struct State {
  std::vector<std::string> calls;  // export names in call order (LastError left out)
  int lastError = 0;
  int failNext = 0;         // error code the next call (not LastError) reports
  std::string failOn;       // ...only when it is this export ("" any)
  bool initResult = true;
  int mode = 0;
  int pos = 0, length = 0;
  std::string openedName;
  int device = -1;
  std::string outFile;
  int priority = 99;
  std::uint8_t* endFlag = nullptr;
  int playResult = 0;
};
State& S();

// All 19 exports by name; `without` leaves one out.
std::map<std::string, void*> Exports(const std::string& without = "");
// Registers the library under `path` (what TMPEGPlayer::LibraryPath gives)
// and resets the scripted state.
std::shared_ptr<platform::headless::TestLibrary> Install(const std::string& path, const std::string& without = "");

}  // namespace fakelib
