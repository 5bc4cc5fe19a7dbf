/*
 * Imitates the decoder library with plain functions over one shared State. Every export except
 * LastError first goes through Did, which logs the call and settles the error code; the function
 * then changes the mode, records its arguments or returns a scripted value. Install resets the
 * State and registers the table built by Exports, so a test scripts its failures after Install and
 * before the call that should fail.
 */
#include "music/FakeDecoderLibrary.h"

namespace fakelib {

State& S() {
  static State s;
  return s;
}

namespace {

// A scripted failure fires once. With failNext = 3 and failOn = "Open", a GetLength call still
// reports 0 and leaves the script armed; Open then takes the 3 and clears both fields.
void Did(const char* name) {
  State& s = S();
  s.calls.push_back(name);
  if (s.failNext && (s.failOn.empty() || s.failOn == name)) {
    s.lastError = s.failNext;
    s.failNext = 0;
    s.failOn.clear();
  } else {
    // Success wipes the earlier error, so a caller must ask LastError before it calls another
    // export.
    s.lastError = 0;
  }
}

std::int32_t MPEGDLL_CALL Init() {
  Did("init");
  return S().initResult ? 1 : 0;
}
void MPEGDLL_CALL Deinit() { Did("deinit"); }
std::int32_t MPEGDLL_CALL Open(const char* name, std::int32_t stream, mpegdll::OpenStreamFn, mpegdll::CloseStreamFn,
                               mpegdll::RestartStreamFn, mpegdll::ReadStreamFn, mpegdll::SeekStreamFn,
                               mpegdll::StreamSizeFn, void*) {
  Did("Open");
  S().openedName = stream ? "<stream>" : name;
  // A scripted failure leaves the mode as it was.
  if (!S().lastError) S().mode = 1;
  return 0;
}
void MPEGDLL_CALL Pause(std::int32_t resume) {
  // Only the low byte decides: 0x100 counts as a pause. The mode stays untouched either way.
  Did((resume & 0xFF) ? "Pause(resume)" : "Pause(pause)");
}
void MPEGDLL_CALL Restart() {
  Did("Restart");
  S().mode = 3;
}
void MPEGDLL_CALL Stop() {
  Did("Stop");
  S().mode = 1;
}
void MPEGDLL_CALL SetPriority(std::int32_t p) {
  Did("SetPriority");
  S().priority = p;
}
void MPEGDLL_CALL SetOutputDevice(std::int32_t device, const char* file) {
  Did("SetOutputDevice");
  S().device = device;
  S().outFile = file;
}
std::int32_t MPEGDLL_CALL Play(std::int32_t, std::int32_t, std::uint8_t* endFlag) {
  Did("Play");
  S().endFlag = endFlag;
  // Play can fail in two independent ways, by error code or by a non-zero answer; both keep the
  // old mode, though the end byte's address is already stored.
  if (!S().lastError && S().playResult == 0) S().mode = 3;
  return S().playResult;
}
void MPEGDLL_CALL Close() {
  Did("Close");
  S().mode = 0;
}
std::int32_t MPEGDLL_CALL Zero() {
  Did("other");
  return 0;
}
void MPEGDLL_CALL Nothing() { Did("other"); }
std::int32_t MPEGDLL_CALL SeekTo(std::int32_t) {
  Did("Seek");
  return 0;
}
std::int32_t MPEGDLL_CALL Mode() {
  Did("GetPlayerMode");
  return S().mode;
}
std::int32_t MPEGDLL_CALL Pos() {
  Did("GetCurrentPos");
  return S().pos;
}
std::int32_t MPEGDLL_CALL Length() {
  Did("GetLength");
  return S().length;
}
// Bypasses Did, since going through it would reset the very code being asked for.
std::int32_t MPEGDLL_CALL LastError() { return S().lastError; }

template <class F>
void* A(F f) {
  return reinterpret_cast<void*>(f);
}

}  // namespace

std::map<std::string, void*> Exports(const std::string& without) {
  std::map<std::string, void*> e = {
      {"init", A(&Init)},          {"deinit", A(&Deinit)},         {"Open", A(&Open)},
      {"Pause", A(&Pause)},        {"Restart", A(&Restart)},       {"Stop", A(&Stop)},
      {"SetPriority", A(&SetPriority)}, {"SetOutputDevice", A(&SetOutputDevice)}, {"Play", A(&Play)},
      {"Close", A(&Close)},        {"GetFrequency", A(&Zero)},     {"GetBitrate", A(&Zero)},
      {"GetLayer", A(&Zero)},      {"ResetPlayerMode", A(&Nothing)}, {"Seek", A(&SeekTo)},
      {"GetPlayerMode", A(&Mode)}, {"GetCurrentPos", A(&Pos)},     {"GetLength", A(&Length)},
      {"LastError", A(&LastError)},
  };
  // Erasing a name that is not in the map, such as the default "", removes nothing.
  e.erase(without);
  return e;
}

std::shared_ptr<platform::headless::TestLibrary> Install(const std::string& path, const std::string& without) {
  S() = State{};
  return platform::headless::RegisterTestLibrary(path, Exports(without));
}

}  // namespace fakelib
