// TMPEGPlayer against the scripted test library on the headless backend.
#include <gtest/gtest.h>

#include "music/FakeDecoderLibrary.h"
#include "music/MPEGPlay.h"
#include "platform/Service.h"
#include "platform/headless/HeadlessEventLoop.h"
#include "platform/headless/HeadlessPlatform.h"
#include "util/Files.h"

using music::TMPEGError;
using music::TMPEGPlayer;

namespace {

// The cast to a reference throws std::bad_cast if another event loop is installed, so call this
// only after SetUp has installed the headless platform.
platform::headless::HeadlessEventLoop& Clock() {
  return dynamic_cast<platform::headless::HeadlessEventLoop&>(platform::Service<platform::EventLoop>::Get());
}

// Runs `f` and gives the message and code of the TMPEGError it raises.
template <class F>
std::pair<std::string, int> ErrorOf(F f) {
  try {
    f();
  } catch (const TMPEGError& e) {
    return {e.what(), e.ErrorCode};
  }
  // The code -1 with an empty message means that no TMPEGError came. Exceptions of other types
  // pass through and fail the test.
  return {"", -1};
}

// Googletest builds a new fixture for each test, so player_ starts fresh, but the fake's State is
// shared by the whole process and is reset only by Install in SetUp. player_ is constructed before
// SetUp runs, so it exists before the library is registered; nothing is loaded until a test calls
// Load.
class MPEGPlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::headless::Install();
    library_ = fakelib::Install("mpegdll.dll");
  }
  // A loaded player with the position timer at 1000 ms.
  void Load(bool useTimer = true) {
    player_.UseTimer = useTimer;
    player_.SetTimerFreq(1000);
    player_.LoadDecoder();
  }
  void OpenAndPlay(const std::string& name = "song.mp3") {
    player_.SetStreamName(name);
    player_.Open();
    player_.Play();
  }
  std::shared_ptr<platform::headless::TestLibrary> library_;
  TMPEGPlayer player_;
};

TEST_F(MPEGPlayTest, LibraryPathFromPathToDll) {
  const std::string d(1, util::PathDelim);
  struct Case {
    // A delimiter is added only where one is needed: "lib" gets one, while "lib" with its
    // delimiter and the drive prefix "C:" are used as they stand.
    std::string pathToDll, expected;
  } cases[] = {
      {"", "mpegdll.dll"},
      {"C:", "C:mpegdll.dll"},
      {"lib", "lib" + d + "mpegdll.dll"},
      {"lib" + d, "lib" + d + "mpegdll.dll"},
  };
  for (const Case& c : cases) {
    TMPEGPlayer p;
    p.PathToDLL = c.pathToDll;
    EXPECT_EQ(p.LibraryPath(), c.expected) << c.pathToDll;
    // LoadDecoder asks the platform for exactly that name.
    platform::headless::LoadRequests().clear();
    // SetUp registered only the plain name, so loading from the other paths may raise. The test
    // ignores that, because the request is recorded either way.
    try {
      p.LoadDecoder();
    } catch (const TMPEGError&) {
    }
    // Stops the test here if nothing was requested, as the next line indexes the first entry.
    ASSERT_EQ(platform::headless::LoadRequests().size(), 1u);
    EXPECT_EQ(platform::headless::LoadRequests()[0], c.expected);
  }
}

TEST_F(MPEGPlayTest, MissingLibraryAndMissingExportAreRefused) {
  TMPEGPlayer p;
  p.PathToDLL = "nowhere";
  EXPECT_EQ(ErrorOf([&] { p.LoadDecoder(); }), std::make_pair(std::string("Can't load MPEG library"), 0));

  // Each round leaves out a different export, so a library lacking even one must be refused.
  // Install also empties the call log, which lets the last check speak for this round alone.
  for (const char* name : mpegdll::kExportNames) {
    auto lib = fakelib::Install("mpegdll.dll", name);
    TMPEGPlayer q;
    EXPECT_EQ(ErrorOf([&] { q.LoadDecoder(); }), std::make_pair(std::string("MPEG library not loaded"), 0)) << name;
    EXPECT_FALSE(q.Loaded()) << name;
    EXPECT_EQ(lib->loads, 1) << name;
    EXPECT_EQ(lib->unloads, 1) << name;  // unloaded again
    EXPECT_TRUE(fakelib::S().calls.empty()) << name << ": init must not be called";
  }
}

TEST_F(MPEGPlayTest, FailedInitForgetsTheLibraryWithItsErrorCode) {
  fakelib::S().initResult = false;
  // With failOn empty, the code goes to the next logged export. initResult only makes init answer
  // 0; the 1 in the exception has to come from LastError.
  fakelib::S().failNext = 1;
  EXPECT_EQ(ErrorOf([&] { player_.LoadDecoder(); }), std::make_pair(std::string("Internal decoder error"), 1));
  EXPECT_FALSE(player_.Loaded());
  EXPECT_EQ(library_->unloads, 0);  // forgotten, still loaded
}

TEST_F(MPEGPlayTest, EveryOperationWithoutLibraryRaisesNotLoaded) {
  TMPEGPlayer p;
  // A name is set so that Open cannot fail for an empty one, which has its own error, 254.
  p.SetStreamName("song.mp3");
  const std::pair<std::string, int> notLoaded{"MPEG library not loaded", 0};
  EXPECT_EQ(ErrorOf([&] { p.Open(); }), notLoaded);
  EXPECT_EQ(ErrorOf([&] { p.Play(); }), notLoaded);
  EXPECT_EQ(ErrorOf([&] { p.SetPaused(true); }), notLoaded);
  EXPECT_EQ(ErrorOf([&] { p.Restart(); }), notLoaded);
  EXPECT_EQ(ErrorOf([&] { p.Close(); }), notLoaded);
  EXPECT_EQ(ErrorOf([&] { p.PlayerMode(); }), notLoaded);
  EXPECT_EQ(ErrorOf([&] { p.CurrentPos(); }), notLoaded);
  // Stop checks its state first.
  EXPECT_EQ(ErrorOf([&] { p.Stop(); }), std::make_pair(std::string("Incorrect mode"), 2));
  // The setters work without the library.
  p.SetPlayerPriority(music::TPlayPriority::Highest);
  // The number is kept in the player, so it can be chosen before a library is loaded.
  EXPECT_EQ(p.PriorityValue, 2);
}

TEST_F(MPEGPlayTest, LibraryErrorsBecomeTheirMessages) {
  Load();
  // The blank first entry lets the error code serve directly as the index.
  const char* expected[] = {"", "Internal decoder error", "Incorrect mode", "Input stream error",
                            "Input stream is non-seekable", "Output device failure"};
  for (int code = 1; code <= 5; ++code) {
    fakelib::S().failNext = code;
    // Naming the export keeps an earlier call from using up the failure before Open is reached.
    fakelib::S().failOn = "Open";
    player_.SetStreamName("song.mp3");
    EXPECT_EQ(ErrorOf([&] { player_.Open(); }), std::make_pair(std::string(expected[code]), code));
    EXPECT_FALSE(player_.IsOpen());
    // The code stays readable after the exception has been handled.
    EXPECT_EQ(player_.LastErrorCode(), code);
  }
  player_.SetStreamName("");
  EXPECT_EQ(ErrorOf([&] { player_.Open(); }), std::make_pair(std::string("Can't play non-specified stream"), 254));
  // "Play" answering non-zero without an error code.
  player_.SetStreamName("song.mp3");
  // The stream is not open at this point, so Play has to open it first. The fake's "Play" then
  // answers 7 while LastError gives 0, and the player reports this with the same message as a
  // missing library.
  fakelib::S().playResult = 7;
  EXPECT_EQ(ErrorOf([&] { player_.Play(); }), std::make_pair(std::string("MPEG library not loaded"), 0));
  EXPECT_FALSE(player_.IsPlaying());
}

TEST_F(MPEGPlayTest, PlayHandsSettingsToTheLibraryInOrder) {
  Load();
  player_.OutFilename = "out.wav";
  player_.SetOutputDevice(music::TOutputDevice::pcmfile);
  player_.SetPlayerPriority(music::TPlayPriority::Idle);
  // Drops what loading and the setters logged, so the list below holds only the calls from Open
  // and Play.
  fakelib::S().calls.clear();
  OpenAndPlay("a/song.mp3");
  // The priority and device must reach the library before "Play" starts the song. The closing
  // "GetCurrentPos" belongs to the position report made at once on starting. LastError calls do
  // not appear, as the fake does not log them.
  std::vector<std::string> expected = {"Open", "GetLength", "SetPriority", "SetOutputDevice", "Play", "GetCurrentPos"};
  EXPECT_EQ(fakelib::S().calls, expected);
  EXPECT_EQ(fakelib::S().openedName, "a/song.mp3");
  EXPECT_EQ(fakelib::S().priority, -15);
  EXPECT_EQ(fakelib::S().device, 2);
  EXPECT_EQ(fakelib::S().outFile, "out.wav");
  // The library writes straight into the player's own byte, so the player must outlive the song.
  EXPECT_EQ(fakelib::S().endFlag, &player_.EndFlag);
  // The count reads 2 after the first play, 3 after a restart and 0 after Close.
  EXPECT_EQ(player_.PlayedXTimes(), 2);
  EXPECT_TRUE(player_.TimerEnabled());
}

TEST_F(MPEGPlayTest, PriorityAndDeviceMappings) {
  const std::pair<music::TPlayPriority, int> priorities[] = {
      {music::TPlayPriority::Idle, -15},       {music::TPlayPriority::Lowest, -2},
      {music::TPlayPriority::BelowNormal, -1}, {music::TPlayPriority::Normal, 0},
      {music::TPlayPriority::AboveNormal, 1},  {music::TPlayPriority::Highest, 2},
      {music::TPlayPriority::TimeCritical, 15}};
  for (auto [priority, number] : priorities) {
    TMPEGPlayer p;
    p.SetPlayerPriority(priority);
    EXPECT_EQ(p.PriorityValue, number);
    EXPECT_EQ(p.PlayerPriority(), priority);
  }
  TMPEGPlayer p;
  // 7 belongs to none of the named priorities, and such a number reads back as Normal.
  p.PriorityValue = 7;
  EXPECT_EQ(p.PlayerPriority(), music::TPlayPriority::Normal);
  // A loaded library hears the priority at once.
  Load();
  player_.SetPlayerPriority(music::TPlayPriority::Lowest);
  EXPECT_EQ(fakelib::S().priority, -2);

  // Without OutFilename the device stays the wave mapper.
  TMPEGPlayer d;
  d.SetOutputDevice(music::TOutputDevice::pcmfile);
  EXPECT_EQ(d.DeviceCode, 0);
  EXPECT_EQ(d.OutputDevice(), music::TOutputDevice::wavemapper);
  // The order matters: the file name has to be there when pcmfile is chosen, since the setter
  // above left the device unchanged without one.
  d.OutFilename = "x.wav";
  d.SetOutputDevice(music::TOutputDevice::pcmfile);
  EXPECT_EQ(d.DeviceCode, 2);
  EXPECT_EQ(d.OutputDevice(), music::TOutputDevice::pcmfile);
  d.SetOutputDevice(music::TOutputDevice::wavemapper);
  EXPECT_EQ(d.DeviceCode, 0);
}

TEST_F(MPEGPlayTest, PauseAndStopInTheWrongState) {
  Load();
  player_.SetStreamName("song.mp3");
  player_.Open();
  // An empty log further down proves that the player refuses from its own state, without asking
  // the library.
  fakelib::S().calls.clear();
  // Not playing: pausing raises, resuming does nothing.
  EXPECT_EQ(ErrorOf([&] { player_.SetPaused(true); }), std::make_pair(std::string("Incorrect mode"), 2));
  EXPECT_NO_THROW(player_.SetPaused(false));
  EXPECT_TRUE(fakelib::S().calls.empty());
  EXPECT_EQ(ErrorOf([&] { player_.Stop(); }), std::make_pair(std::string("Incorrect mode"), 2));

  player_.Play();
  player_.SetPaused(true);
  // The fake's Pause does not change its mode, so this answer cannot come from GetPlayerMode.
  EXPECT_TRUE(player_.IsPaused());
  player_.Play();  // resumes
  EXPECT_FALSE(player_.IsPaused());
  EXPECT_EQ(fakelib::S().calls.back(), "Pause(resume)");

  // Ended: stop raises, pause raises, resume does nothing.
  *fakelib::S().endFlag = 1;
  // The clock has not moved since the byte was written: the player reads the byte itself here and
  // does not wait for a timer tick.
  EXPECT_EQ(ErrorOf([&] { player_.Stop(); }), std::make_pair(std::string("Incorrect mode"), 2));
  EXPECT_EQ(ErrorOf([&] { player_.SetPaused(true); }), std::make_pair(std::string("Incorrect mode"), 2));
}

TEST_F(MPEGPlayTest, PlayAfterStopOrEndRestartsFromTheBeginning) {
  Load();
  OpenAndPlay();
  player_.Stop();
  fakelib::S().calls.clear();
  player_.Play();
  // Playing a stopped song that is still open goes through "Restart", with no new "Open" before
  // it.
  EXPECT_EQ(fakelib::S().calls.front(), "Restart");
  EXPECT_EQ(player_.PlayedXTimes(), 3);
  EXPECT_TRUE(player_.IsPlaying());
  player_.Close();
  EXPECT_EQ(player_.PlayedXTimes(), 0);
  EXPECT_FALSE(player_.IsOpen());
}

TEST_F(MPEGPlayTest, TimerReportsPositionAndEnd) {
  Load();
  // Set before opening, because the player asks for the length right after "Open".
  fakelib::S().length = 5000;
  std::vector<std::pair<int, int>> reports;
  int ends = 0;
  player_.OnPosUpdate = [&](int pos, int len) { reports.emplace_back(pos, len); };
  player_.OnPlayEnd = [&](TMPEGPlayer& sender) {
    EXPECT_EQ(&sender, &player_);
    EXPECT_EQ(player_.EndFlag, 0);  // cleared before the call
    ++ends;
  };
  // Also set before playing, since the first report is made during Play and not on the first tick.
  fakelib::S().pos = 100;
  OpenAndPlay();
  ASSERT_EQ(reports.size(), 1u);  // once at once
  EXPECT_EQ(reports[0], std::make_pair(100, 5000));
  fakelib::S().pos = 6000;  // above the length: reported as 0
  Clock().AdvanceTime(1000);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1], std::make_pair(0, 5000));
  EXPECT_EQ(ends, 0);
  *fakelib::S().endFlag = 1;
  // The ticks come at 1000 and 2000 ms. The byte is written at 1000, just after a tick, so at 1999
  // the end is still unnoticed and one more millisecond brings it.
  Clock().AdvanceTime(999);
  EXPECT_EQ(ends, 0);  // noticed on the next tick
  Clock().AdvanceTime(1);
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(player_.IsPlaying());
  EXPECT_FALSE(player_.TimerEnabled());
  // Five more periods pass without a second report, as the timer was switched off with the first.
  Clock().AdvanceTime(5000);
  EXPECT_EQ(ends, 1);
}

TEST_F(MPEGPlayTest, WithoutTimerTheEndIsNeverReported) {
  // The first round turns the timer off directly and keeps a valid period; the second asks for the
  // timer but gives a period of 0. Both must end up without one.
  for (int variant = 0; variant < 2; ++variant) {
    TMPEGPlayer p;
    fakelib::Install("mpegdll.dll");
    if (variant == 0) {
      p.UseTimer = false;
      p.SetTimerFreq(1000);
    } else {
      p.UseTimer = true;
      p.SetTimerFreq(0);  // also turns UseTimer off
      EXPECT_FALSE(p.UseTimer);
    }
    int ends = 0;
    p.OnPlayEnd = [&](TMPEGPlayer&) { ++ends; };
    p.LoadDecoder();
    p.SetStreamName("song.mp3");
    p.Open();
    p.Play();
    EXPECT_FALSE(p.TimerEnabled());
    *fakelib::S().endFlag = 1;
    // Ten periods of the first round's 1000 ms, ample time for a running timer to notice the end
    // byte.
    Clock().AdvanceTime(10000);
    EXPECT_EQ(ends, 0) << variant;
  }
}

TEST_F(MPEGPlayTest, StreamNameChangeClosesAndAutoPlayPlaysOnce) {
  Load();
  player_.SetStreamName("a.mp3");
  player_.Open();
  player_.SetStreamName("b.mp3");
  EXPECT_FALSE(player_.IsOpen());
  // Changing the name closes the song in the library too, not just in the player's own state.
  EXPECT_EQ(fakelib::S().calls.back(), "Close");
  player_.AutoPlay = true;
  fakelib::S().calls.clear();
  player_.Play();  // opens, and AutoPlay plays it: no restart on top
  EXPECT_TRUE(player_.IsPlaying());
  // Play opens the song and Open, through AutoPlay, already starts it. Play must notice this, or
  // the song would be started a second time.
  EXPECT_EQ(std::count(fakelib::S().calls.begin(), fakelib::S().calls.end(), "Play"), 1);
  EXPECT_EQ(std::count(fakelib::S().calls.begin(), fakelib::S().calls.end(), "Restart"), 0);
}

TEST_F(MPEGPlayTest, StreamModeHandsTheCallbacksToTheLibrary) {
  Load();
  player_.FromStream = true;
  // No stream name is set, yet Open succeeds: the empty-name error does not apply in stream mode.
  // The fake records its marker instead of a name when the stream argument is non-zero.
  player_.Open();
  EXPECT_EQ(fakelib::S().openedName, "<stream>");
  EXPECT_TRUE(player_.IsOpen());
}

}  // namespace
