// The music unit on the headless backend: which player gets which song,
// the order of songs, the end of a song, and stopping.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "music/FakeDecoderLibrary.h"
#include "music/QorMp3Class.h"
#include "package/SaverFixture.h"
#include "platform/headless/HeadlessEventLoop.h"
#include "platform/headless/HeadlessSound.h"
#include "settings/SaverSettings.h"

using platform::headless::RecordedPlayer;
using platform::headless::Recorded;

namespace {

platform::headless::HeadlessEventLoop& Clock() {
  return dynamic_cast<platform::headless::HeadlessEventLoop&>(platform::Service<platform::EventLoop>::Get());
}

class MusicTest : public SaverFixture {
 protected:
  void SetUp() override {
    SaverFixture::SetUp();
    music::ResetMusic();
    settings::SaverSettings = settings::TSaverSetting{};
    settings::UseMciForMp3 = true;
    // The engine's own library folder, where an unpackaged saver's player
    // finds the decoder library.
    Paths().SetEngineLibraryDir(EngineLibraries());
    fakelib::Install(EngineLibraries() + "mpegdll.dll");
  }
  std::string EngineLibraries() const { return At("usr/lib/imagesaver") + util::PathDelim; }
  void TearDown() override {
    music::ResetMusic();
    settings::SaverSettings = settings::TSaverSetting{};
    SaverFixture::TearDown();
  }
  // Every song started, in order: the source of each player that was told
  // to play (the decoder's opened file for decoder songs).
  std::vector<std::string> Started() const {
    std::vector<std::string> out;
    for (const auto& p : Recorded().players)
      if (std::count(p->calls.begin(), p->calls.end(), "Play")) out.push_back(p->source);
    return out;
  }
  // Ends whatever file song plays and lets the song-end check notice it.
  void EndFileSong() {
    for (auto& p : Recorded().Live(RecordedPlayer::File)) p->mode = platform::FileMode::Stopped;
    Clock().AdvanceTime(800);
  }
  // Forgets the players recorded so far (the sandbox and its files stay).
  static void FreshPlayers() { Recorded() = platform::headless::RecordedSound{}; }
  std::vector<std::string> Songs(int n, const std::string& ext = ".wav") {
    std::vector<std::string> out;
    for (int i = 1; i <= n; ++i) out.push_back(Write("music/s" + std::to_string(i) + ext, "RIFF"));
    return out;
  }
};

TEST_F(MusicTest, PlayerChoiceForFiles) {
  struct Case {
    std::string name;
    bool mediaPlayerMp3;
    bool decoder;
  } cases[] = {
      {"a.mp3", true, false}, {"a.mp3", false, true}, {"A.MP3", false, true},
      {"a.wav", false, false}, {"a.mp3.wav", false, false}, {"a.mid", true, false},
  };
  for (const Case& c : cases) {
    music::ResetMusic();
    FreshPlayers();
    fakelib::Install(EngineLibraries() + "mpegdll.dll");
    settings::UseMciForMp3 = c.mediaPlayerMp3;
    std::string path = Write("music/" + c.name, "ID3");
    music::PlaySong(path);
    auto files = Recorded().Live(RecordedPlayer::File);
    if (c.decoder) {
      EXPECT_TRUE(files.empty()) << c.name;
      EXPECT_EQ(fakelib::S().openedName, path) << c.name;
      EXPECT_EQ(fakelib::S().calls.back(), "GetCurrentPos") << c.name;  // played, timer ran once
    } else {
      ASSERT_EQ(files.size(), 1u) << c.name;
      std::vector<std::string> expected = {"Close", "SetFileName " + path, "Open", "Play"};
      EXPECT_EQ(files[0]->calls, expected) << c.name;
      EXPECT_TRUE(fakelib::S().openedName.empty()) << c.name;
    }
  }
}

TEST_F(MusicTest, PlayerChoiceForUrls) {
  struct Case {
    std::string url;
    bool real;
  } cases[] = {
      {"http://host/song.mp3", false},   {"rtsp://host/live", true},       {"http://host/list.ram", true},
      {"HTTP://HOST/A.RM", true},        {"http://host.rm/stream", false}, {"mms://host/a.smil", true},
      {"  http://h/a.ra \t", true},      {"http://h/a.rmx", false},        {"https://h/a.rtx", true},
      {"http://h/dir.rm/song", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(music::IsRealMediaUrl(c.url), c.real) << c.url;
    music::ResetMusic();
    FreshPlayers();
    music::PlaySong(c.url);
    auto kind = c.real ? RecordedPlayer::Real : RecordedPlayer::Url;
    auto live = Recorded().Live(kind);
    ASSERT_EQ(live.size(), 1u) << c.url;
    EXPECT_EQ(live[0]->source, c.url);
    EXPECT_EQ(live[0]->calls.back(), "Play");
    EXPECT_EQ(Recorded().players.size(), 1u) << c.url;
  }
  // A player that cannot be created leaves silence and no failure.
  music::ResetMusic();
  FreshPlayers();
  Recorded().refuseUrl = true;
  EXPECT_NO_THROW(music::PlaySong("http://host/a.mp3"));
  EXPECT_TRUE(Recorded().players.empty());
}

TEST_F(MusicTest, ListOrderOnceThenSilence) {
  auto songs = Songs(3);
  settings::SaverSettings.MusicList = songs;
  settings::SaverSettings.LoopMusic = false;
  music::StartMusic();
  for (int i = 0; i < 5; ++i) EndFileSong();
  EXPECT_EQ(Started(), songs);
  EXPECT_EQ(music::Music().Playlist.SongIndex, -1);
  EXPECT_TRUE(music::Music().Playlist.CurrentSong.empty());
}

TEST_F(MusicTest, ListOrderWithLoopStartsAgain) {
  auto songs = Songs(3);
  settings::SaverSettings.MusicList = songs;
  settings::SaverSettings.LoopMusic = true;
  music::StartMusic();
  for (int i = 0; i < 4; ++i) EndFileSong();
  std::vector<std::string> expected = {songs[0], songs[1], songs[2], songs[0], songs[1]};
  EXPECT_EQ(Started(), expected);
}

TEST_F(MusicTest, RandomOrderPicksAsManyAsSongsWithoutLoop) {
  auto songs = Songs(3);
  settings::SaverSettings.MusicList = songs;
  settings::SaverSettings.RandomMusic = true;
  settings::SaverSettings.LoopMusic = false;
  music::StartMusic();
  for (int i = 0; i < 6; ++i) EndFileSong();
  auto started = Started();
  EXPECT_EQ(started.size(), 3u);
  for (const auto& s : started) EXPECT_NE(std::find(songs.begin(), songs.end(), s), songs.end());

  // With loop it goes on.
  music::ResetMusic();
  FreshPlayers();
  settings::SaverSettings.MusicList = songs;
  settings::SaverSettings.LoopMusic = true;
  music::StartMusic();
  for (int i = 0; i < 9; ++i) EndFileSong();
  EXPECT_EQ(Started().size(), 10u);
}

TEST_F(MusicTest, UnresolvedEntriesLeaveTheListAndMissingFilesStopTheMusic) {
  auto songs = Songs(2);
  settings::SaverSettings.MusicList = {songs[0], At("music/gone.wav"), songs[1]};
  settings::SaverSettings.LoopMusic = false;
  music::StartMusic();
  EndFileSong();
  EXPECT_EQ(Started(), songs);
  EXPECT_EQ(settings::SaverSettings.MusicList, songs);

  // A file that vanished after the list was made: nothing plays, no next song.
  music::ResetMusic();
  FreshPlayers();
  music::SetPlaylist({At("music/gone.wav"), songs[1]}, false, false);
  music::PlaySong();
  Clock().AdvanceTime(5000);
  EXPECT_TRUE(Recorded().players.empty());
}

TEST_F(MusicTest, PlayMusicOffOrEmptyListPlaysNothing) {
  settings::SaverSettings.MusicList = Songs(1);
  settings::SaverSettings.PlayMusic = false;
  music::StartMusic();
  settings::SaverSettings.PlayMusic = true;
  settings::SaverSettings.MusicList.clear();
  music::StartMusic();
  EXPECT_TRUE(Recorded().players.empty());
}

TEST_F(MusicTest, DecoderSongsFollowEachOtherThroughTheEndByte) {
  auto songs = Songs(2, ".mp3");
  settings::UseMciForMp3 = false;
  settings::SaverSettings.MusicList = songs;
  settings::SaverSettings.LoopMusic = false;
  music::StartMusic();
  EXPECT_EQ(fakelib::S().openedName, songs[0]);
  ASSERT_NE(fakelib::S().endFlag, nullptr);
  *fakelib::S().endFlag = 1;
  Clock().AdvanceTime(1000);
  EXPECT_EQ(fakelib::S().openedName, songs[1]);
  *fakelib::S().endFlag = 1;
  fakelib::S().calls.clear();
  Clock().AdvanceTime(1000);
  EXPECT_EQ(std::count(fakelib::S().calls.begin(), fakelib::S().calls.end(), "Open"), 0);
}

TEST_F(MusicTest, WithoutTheLibraryMp3SongsAreSilent) {
  platform::headless::Install();  // no library registered
  auto songs = Songs(2, ".mp3");
  settings::UseMciForMp3 = false;
  settings::SaverSettings.MusicList = songs;
  EXPECT_NO_THROW(music::StartMusic());
  ASSERT_TRUE(music::Music().DecoderPlayer);
  EXPECT_FALSE(music::Music().DecoderPlayer->Loaded());
  EXPECT_TRUE(Recorded().players.empty());
}

TEST_F(MusicTest, StreamSongEndsThroughTheCheck) {
  music::SetPlaylist({"http://h/a.mp3", "rtsp://h/b"}, false, false);
  music::PlaySong();
  auto url = Recorded().Live(RecordedPlayer::Url).at(0);
  // Still going: position short of the duration.
  url->duration = 100;
  url->currentPosition = 50;
  Clock().AdvanceTime(800);
  EXPECT_FALSE(url->freed);
  // At the end but still reported playing: not yet.
  url->currentPosition = 99.5;
  Clock().AdvanceTime(800);
  EXPECT_FALSE(url->freed);
  url->playState = 1;
  Clock().AdvanceTime(800);
  EXPECT_TRUE(url->freed);
  auto real = Recorded().Live(RecordedPlayer::Real).at(0);
  EXPECT_EQ(real->source, "rtsp://h/b");
  real->length = 10000;
  real->position = 9999;
  Clock().AdvanceTime(800);
  EXPECT_TRUE(real->freed);
  EXPECT_TRUE(Recorded().Live(RecordedPlayer::Url).empty());
}

TEST_F(MusicTest, StopMusicStopsEveryPlayer) {
  settings::UseMciForMp3 = false;
  std::string mp3 = Write("music/a.mp3", "ID3");
  music::PlaySong(mp3);
  music::PlaySong(Write("music/b.wav", "RIFF"));
  music::PlaySong("http://h/c.mp3");
  music::PlaySong("rtsp://h/d");
  fakelib::S().calls.clear();
  music::StopMusic(true);
  std::vector<std::string> expected = {"GetPlayerMode", "Stop", "Close"};
  EXPECT_EQ(fakelib::S().calls, expected);
  for (const auto& p : Recorded().players) {
    EXPECT_TRUE(p->freed);
    if (p->kind == RecordedPlayer::File) {
      EXPECT_EQ(p->calls.back(), "Close");
    }
  }
  EXPECT_TRUE(music::Music().Playlist.CurrentSong.empty());
  // Nothing playing: the decoder is left alone.
  fakelib::S().calls.clear();
  music::StopMusic(false);
  EXPECT_EQ(fakelib::S().calls, std::vector<std::string>{"GetPlayerMode"});
}

TEST_F(MusicTest, LateNotificationOfAFreedPlayerIsIgnored) {
  // Packaged walk: the file player's notification starts the next song.
  std::string data = "[Set]\r\nLoopMusic=1\r\n";
  auto songs = Songs(2);
  settings::SaverSettings.MusicList = songs;
  package::IsPackaged = true;
  music::StartMusic();
  auto first = Recorded().Live(RecordedPlayer::File).at(0);
  // The platform hands the notification to the main thread.
  Clock().PostToMainThread(first->onNotify);
  EXPECT_EQ(Started(), std::vector<std::string>{songs[0]});  // not at once
  Clock().RunPending();
  EXPECT_EQ(Started(), songs);
  // The show closes; a notification the old player sent late does nothing.
  auto second = Recorded().Live(RecordedPlayer::File).at(0);
  music::StopMusic(true);
  Clock().PostToMainThread(second->onNotify);
  Clock().RunPending();
  EXPECT_EQ(Started(), songs);
}

// A packaged saver's file song ends: the 800 ms song-end check and the
// player's end notice may come in either order, and either way the next
// song starts, once.
TEST_F(MusicTest, PackagedFileSongsGoOnWhicheverEndNoticeComesFirst) {
  for (bool checkFirst : {true, false}) {
    music::ResetMusic();
    FreshPlayers();
    package::IsPackaged = true;
    auto songs = Songs(3);
    settings::SaverSettings.MusicList = songs;
    settings::SaverSettings.LoopMusic = false;
    settings::SaverSettings.RandomMusic = false;
    music::StartMusic();
    ASSERT_EQ(Started(), std::vector<std::string>{songs[0]});
    auto first = Recorded().Live(RecordedPlayer::File).at(0);
    first->mode = platform::FileMode::Stopped;  // played to its end
    first->length = 2000;
    first->position = 2000;
    if (checkFirst) {
      Clock().AdvanceTime(800);  // the check notices the end before the notice is handled
      Clock().PostToMainThread(first->onNotify);
      Clock().RunPending();
    } else {
      Clock().PostToMainThread(first->onNotify);
      Clock().RunPending();
      auto second = Recorded().Live(RecordedPlayer::File).at(0);
      second->mode = platform::FileMode::Playing;  // the next song plays on
      second->length = 2000;
      Clock().AdvanceTime(800);
    }
    EXPECT_EQ(Started(), (std::vector<std::string>{songs[0], songs[1]})) << (checkFirst ? "check first" : "notice first");
  }
}

TEST_F(MusicTest, PackagedWalkLoopsAndRandomNeverEnds) {
  package::IsPackaged = true;
  auto songs = Songs(3);
  settings::SaverSettings.MusicList = songs;
  settings::SaverSettings.LoopMusic = false;
  for (int i = 0; i < 4; ++i) music::StartMusic();
  EXPECT_EQ(Started(), songs);
  EXPECT_EQ(music::Music().MusicIndex, -1);

  music::ResetMusic();
  FreshPlayers();
  settings::SaverSettings.LoopMusic = true;
  for (int i = 0; i < 4; ++i) music::StartMusic();
  EXPECT_EQ(Started(), (std::vector<std::string>{songs[0], songs[1], songs[2], songs[0]}));

  music::ResetMusic();
  FreshPlayers();
  settings::SaverSettings.LoopMusic = false;
  settings::SaverSettings.RandomMusic = true;
  for (int i = 0; i < 12; ++i) music::StartMusic();
  EXPECT_EQ(Started().size(), 12u);
}

TEST_F(MusicTest, PackagedStreamSongsContinueTheList) {
  package::IsPackaged = true;
  settings::SaverSettings.MusicList = {"http://h/a.mp3", "http://h/b.mp3"};
  settings::SaverSettings.LoopMusic = false;
  music::StartMusic();
  auto a = Recorded().Live(RecordedPlayer::Url).at(0);
  a->duration = 10;
  a->currentPosition = 10;
  a->playState = 1;
  Clock().AdvanceTime(800);
  EXPECT_EQ(Started(), (std::vector<std::string>{"http://h/a.mp3", "http://h/b.mp3"}));
}

class DecoderLibraryExtraction : public SaverFixture {};

// The player loads the saver's own copy by its full path, else the engine's
// own, and nothing from anywhere else.
TEST_F(DecoderLibraryExtraction, PlayerLoadsTheExtractedCopyByFullPath) {
  for (bool raw : {true, false}) {
    platform::headless::Install();
    package::ResetSaverState();
    std::string data = std::string("[Music]\r\nsong.mp3=1\r\n");
    std::string saver = MakeSaver("out/saver.exe", "saver.002", data,
                                  {{"MPEGDLL.DLL", "library bytes", raw}, {"song.mp3", "ID3", true}});
    StartAs(saver);
    ASSERT_TRUE(package::IsPackaged);
    package::SaverDataFile().LoadFromFile(package::DataFilePath);
    package::ExtractDecoderLibrary();
    EXPECT_EQ(Read(package::WorkDir + "MPEGDLL.DLL"), "library bytes") << raw;
    EXPECT_FALSE(util::FileExists(package::SystemDir + "MPEGDLL.DLL")) << raw;
    // The player loads that copy by its full path.
    music::ResetMusic();
    settings::UseMciForMp3 = false;
    platform::headless::LoadRequests().clear();
    music::PlaySong(Write("music/x.mp3", "ID3"));
    ASSERT_FALSE(platform::headless::LoadRequests().empty());
    EXPECT_EQ(platform::headless::LoadRequests()[0], package::WorkDir + "mpegdll.dll") << raw;
    music::ResetMusic();
  }
  // A library in the system folder (or beside the program, or on the
  // loader's path) is never loaded: without the saver's own copy the
  // engine's own library folder is the one place, by full path.
  util::ForceDirectories(package::SystemDir);
  ASSERT_TRUE(util::WriteFileBytes(package::SystemDir + "MPEGDLL.DLL", "system copy"));
  util::DeleteFileQuiet(package::WorkDir + "MPEGDLL.DLL");
  music::ResetMusic();
  platform::headless::LoadRequests().clear();
  music::PlaySong(Write("music/y.mp3", "ID3"));
  EXPECT_TRUE(platform::headless::LoadRequests().empty());
  const std::string engineLibraries = At("usr/lib/imagesaver") + util::PathDelim;
  util::ForceDirectories(engineLibraries);
  Paths().SetEngineLibraryDir(engineLibraries);
  music::ResetMusic();
  music::PlaySong(Write("music/z.mp3", "ID3"));
  ASSERT_FALSE(platform::headless::LoadRequests().empty());
  EXPECT_EQ(platform::headless::LoadRequests()[0], engineLibraries + "mpegdll.dll");
  Paths().SetEngineLibraryDir("");
  music::ResetMusic();
  settings::UseMciForMp3 = true;
}

}  // namespace
