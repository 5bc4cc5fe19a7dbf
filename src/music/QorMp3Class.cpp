/*
 * Plays the saver's music by choosing one of four players for each song: the MP3 decoder, a file
 * player, a URL player or a RealAudio player. StartMusic prepares the list and PlaySong picks the
 * player by the song's address or file extension. The end of a song is learned from the decoder's
 * callback, the file player's notice or the polling in CheckSongEnd, and handlers kept in the
 * shared MusicState decide what follows. A packaged saver steps through its list by calling
 * StartMusic again, while others advance the playlist with PlaySong.
 */
#include "music/QorMp3Class.h"

#include "package/MediaLists.h"
#include "package/Package.h"
#include "package/WorkingFolders.h"
#include "platform/Service.h"
#include "settings/SaverSettings.h"
#include "util/Files.h"
#include "util/Random.h"
#include "util/Text.h"

namespace music {

namespace {

platform::EventLoop& Loop() { return platform::Service<platform::EventLoop>::Get(); }
platform::SoundPlayers& Players() { return platform::Service<platform::SoundPlayers>::Get(); }

// With no MciNotifyHandler the file player's own notice does nothing, and CheckSongEnd moves on to
// the next song by polling.
void DefaultHandlers(MusicState& m) {
  m.DecoderEndHandler = [] { PlaySong(); };
  m.MciNotifyHandler = nullptr;
  m.StreamEndHandler = [] { PlaySong(); };
}


// The loop timer is created once and then kept. Switching off only clears the flag its tick tests;
// FreeMusic removes the timer itself.
void SetSongEndTimer(bool on) {
  MusicState& m = Music();
  m.SongEndTimerEnabled = on;
  if (on && !m.SongEndTimer) {
    m.SongEndTimer = Loop().SetTimer(800, [] {
      if (Music().SongEndTimerEnabled) CheckSongEnd();
    });
  }
}

void PlayWithDecoder(const std::string& file) {
  MusicState& m = Music();
  if (!m.DecoderPlayer) {
    auto p = std::make_unique<TMPEGPlayer>();
    p->Seekable = false;
    p->FromStream = false;
    p->SetPlayerPriority(TPlayPriority::Normal);
    p->UseTimer = true;
    // UseTimer and the frequency must be set before LoadDecoder, which fixes the timer interval.
    // Without the timer OnPlayEnd would not be called.
    p->SetTimerFreq(1000);
    p->AutoPlay = false;
    p->SetOutputDevice(TOutputDevice::wavemapper);
    p->StartPos = 0;
    p->EndPos = 0;
    p->PathToDLL = package::DecoderLibraryFolder();
    // Copied when the player is created, so later changes to DecoderEndHandler do not reach an
    // existing player.
    std::function<void()> onEnd = m.DecoderEndHandler;
    p->OnPlayEnd = [onEnd](TMPEGPlayer&) {
      if (onEnd) onEnd();
    };
    const bool haveLibrary = !p->PathToDLL.empty();
    // Stored before loading, so after a failed load the unloaded player stays in place and the
    // next song does not try the load again.
    m.DecoderPlayer = std::move(p);
    try {
      // Nothing is looked for by bare name: without a folder no library.
      if (haveLibrary) m.DecoderPlayer->LoadDecoder();
    } catch (const std::exception&) {
      // Without the library every later call answers "MPEG library not loaded".
    }
  }
  // Setting the name closes the song the reused player still has open.
  m.DecoderPlayer->SetStreamName(file);
  m.DecoderPlayer->Open();
  m.DecoderPlayer->Play();
}

void FreeMciPlayer() {
  MusicState& m = Music();
  // The notice callback remembers the generation it was created with, so raising the number
  // silences a notice from the old player that arrives late.
  ++m.MciGeneration;
  m.MciPlayer.reset();
}

void PlayWithMci(const std::string& file) {
  MusicState& m = Music();
  if (!m.MciPlayer) {
    unsigned generation = ++m.MciGeneration;
    std::function<void()> handler = m.MciNotifyHandler;
    m.MciPlayer = Players().CreateFilePlayer([generation, handler] {
      if (Music().MciGeneration == generation && handler) handler();
    });
    if (!m.MciPlayer) return;
  }
  // The player may be a reused one that still holds the previous file.
  m.MciPlayer->Close();
  m.MciPlayer->SetFileName(file);
  m.MciPlayer->Open();
  m.MciPlayer->Play();
  SetSongEndTimer(true);
}

void PlayWithMediaPlayer(const std::string& url) {
  MusicState& m = Music();
  if (!m.MediaPlayer2) {
    m.MediaPlayer2 = Players().CreateUrlPlayer();
    if (!m.MediaPlayer2) return;
  }
  m.MediaPlayer2->SetUrl(url);
  m.MediaPlayer2->Play();
  SetSongEndTimer(true);
}

void PlayWithRealAudio(const std::string& url) {
  MusicState& m = Music();
  if (!m.RealAudio) {
    m.RealAudio = Players().CreateRealPlayer();
    if (!m.RealAudio) return;
  }
  m.RealAudio->SetSource(url);
  m.RealAudio->Play();
  SetSongEndTimer(true);
}

// Space counts as a control character here. Without the cast, bytes above 0x7F could be negative
// and pass the test as well.
bool IsControlChar(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

MusicState& Music() {
  static MusicState* state = [] {
    auto* s = new MusicState;  // freed piecewise by FreeMusic
    DefaultHandlers(*s);
    return s;
  }();
  return *state;
}

void StartMusic() {
  auto& s = settings::SaverSettings;
  if (!s.PlayMusic || s.MusicList.empty()) return;
  try {
    // Freeing the file player matters: it captured its handler when created, and only a new one
    // picks up the handlers set below.
    StopMusic(true);
  } catch (...) {
  }
  MusicState& m = Music();
  if (package::IsPackaged) {
    try {
      package::ExtractDecoderLibrary();
    } catch (...) {
    }
    m.DecoderEndHandler = [] { StartMusic(); };
    m.MciNotifyHandler = [] { StartMusic(); };
    m.StreamEndHandler = [] { StartMusic(); };
    int count = int(s.MusicList.size());
    if (s.RandomMusic) {
      util::SharedRandom::Randomize();
      m.MusicIndex = util::SharedRandom::Next(count);
    } else {
      // With three songs, index 2 moves to 3 and then to 0 when looping or to -1 otherwise. At -1
      // nothing plays, and the next StartMusic begins at 0 again.
      ++m.MusicIndex;
      if (m.MusicIndex >= count) m.MusicIndex = s.LoopMusic ? 0 : -1;
    }
    if (m.MusicIndex != -1) {
      std::string item = s.MusicList[size_t(m.MusicIndex)];
      if (package::ResolveMediaItem(item)) PlaySong(item);
    }
  } else {
    // Runs backwards so that erasing an unresolvable item does not shift those still to be
    // visited. The resolved names replace the entries in the settings list itself.
    for (int i = int(s.MusicList.size()) - 1; i >= 0; --i) {
      std::string item = s.MusicList[size_t(i)];
      if (package::ResolveMediaItem(item)) s.MusicList[size_t(i)] = item;
      else s.MusicList.erase(s.MusicList.begin() + i);
    }
    SetPlaylist(s.MusicList, s.RandomMusic, s.LoopMusic);
    PlaySong();
  }
}

void StopMusic(bool freeMciPlayer) {
  MusicState& m = Music();
  if (m.DecoderPlayer) {
    try {
      // Stop raises unless a song is playing, hence the mode test. With no library loaded
      // PlayerMode throws, which the catch absorbs.
      if (m.DecoderPlayer->PlayerMode() == mpegdll::kModePlaying) {
        m.DecoderPlayer->Stop();
        m.DecoderPlayer->Close();
      }
    } catch (...) {
    }
  }
  if (m.MciPlayer) {
    try {
      if (m.MciPlayer->Mode() == platform::FileMode::Playing) {
        m.MciPlayer->Stop();
        m.MciPlayer->Close();
      }
    } catch (...) {
    }
    if (freeMciPlayer) FreeMciPlayer();
  }
  m.MediaPlayer2.reset();
  m.RealAudio.reset();
  // Only the current song is forgotten; the list and the position in it remain.
  m.Playlist.CurrentSong.clear();
}

void SetPlaylist(const std::vector<std::string>& songs, bool randomOrder, bool loop) {
  TMyMusicSet& p = Music().Playlist;
  p.Songs = songs;
  p.RandomOrder = randomOrder;
  p.LoopList = loop;
  util::SharedRandom::Randomize();
  p.CurrentSong.clear();
  // -1 means no song has been picked yet; PickNextSong starts from there.
  p.SongIndex = -1;
  p.PlayedCount = -1;
}

// Three songs in order without looping give indexes 0, 1, 2 and then -1, which leaves CurrentSong
// empty; a further call starts over at 0.
void PickNextSong() {
  TMyMusicSet& p = Music().Playlist;
  p.CurrentSong.clear();
  int count = int(p.Songs.size());
  if (count == 0) return;
  if (p.RandomOrder) {
    // PlayedCount starts at -1, so three songs without looping allow three picks (counts 0, 1, 2)
    // and the fourth ends the round. Picks are not compared with earlier ones, so a song can
    // repeat.
    ++p.PlayedCount;
    p.SongIndex = p.LoopList || p.PlayedCount < count ? util::SharedRandom::Next(count) : -1;
  } else if (p.SongIndex == -1) {
    p.SongIndex = 0;
  } else {
    ++p.SongIndex;
    if (p.SongIndex >= count) p.SongIndex = p.LoopList ? 0 : -1;
  }
  if (p.SongIndex == -1) {
    p.CurrentSong.clear();
    p.PlayedCount = -1;
  } else {
    p.CurrentSong = p.Songs[size_t(p.SongIndex)];
  }
}

void PlaySong(std::optional<std::string> song) {
  try {
    TMyMusicSet& p = Music().Playlist;
    if (song) {
      p.CurrentSong = *song;
      // An explicitly given song empties the playlist, so a later PlaySong without an argument
      // finds nothing to play.
      p.Songs.clear();
    } else {
      PickNextSong();
    }
    const std::string current = p.CurrentSong;
    if (current.find("://") != std::string::npos) {
      if (IsRealMediaUrl(current)) PlayWithRealAudio(current);
      else PlayWithMediaPlayer(current);
    } else if (!current.empty() && util::FileExists(current)) {
      // Upper-casing the extension lets ".mp3" match too. With UseMciForMp3 set, MP3 files go to
      // the file player like other formats.
      if (util::UpperCase(util::ExtractFileExt(current)) == ".MP3" && !settings::UseMciForMp3)
        PlayWithDecoder(current);
      else
        PlayWithMci(current);
    }
  } catch (...) {
    // The song does not sound.
  }
}

bool IsRealMediaUrl(const std::string& url) {
  std::string s = util::LowerCase(url);
  size_t b = 0, e = s.size();
  while (b < e && IsControlChar(s[b])) ++b;
  while (e > b && IsControlChar(s[e - 1])) --e;
  s = s.substr(b, e - b);
  size_t slash = s.rfind('/');
  size_t dot = s.rfind('.');
  // A dot counts only after the last slash: "a.b/clip" has no ending, "a.b/clip.ram" has ".ram".
  if (dot != std::string::npos && (slash == std::string::npos || slash < dot)) {
    static const char* const kEndings[] = {".rm",  ".ra",   ".rmj", ".ram", ".rmm", ".smi",
                                           ".swf", ".smil", ".rp",  ".rt",  ".rtx"};
    std::string ending = s.substr(dot);
    for (const char* k : kEndings)
      if (ending == k) return true;
  }
  return util::StartsWith(s, "rtsp:");
}

// Looks at the file, URL and RealAudio players in turn. The decoder is not checked because it
// reports its end through OnPlayEnd.
void CheckSongEnd() {
  MusicState& m = Music();
  try {
    if (m.MciPlayer) {
      long length = m.MciPlayer->Length();
      if (m.MciPlayer->Mode() == platform::FileMode::Stopped || m.MciPlayer->Position() >= length - 1) {
        // Must come before the next song starts, since that song may switch the polling on again.
        SetSongEndTimer(false);
        // Freeing the player drops its end notice, which may still be on its
        // way: the check goes on as the notice would have (a packaged saver
        // walks its own list), or else to the playlist's next song.
        std::function<void()> next = m.MciNotifyHandler;
        FreeMciPlayer();
        if (next) next();
        else PlaySong();
        return;
      }
    }
  } catch (...) {
  }
  try {
    if (m.MediaPlayer2 && m.MediaPlayer2->HasCurrentMedia()) {
      double duration = m.MediaPlayer2->Duration();
      double position = m.MediaPlayer2->CurrentPosition();
      // With duration and position both 0 the comparison with the end would hold, so the first
      // test keeps a stream that has not reported anything from counting as finished.
      if ((duration > 0 || position > 0) && position >= duration - 1 &&
          (m.MediaPlayer2->PlayState() < 2 || m.MediaPlayer2->OpenState() == 0)) {
        m.MediaPlayer2.reset();
        // The handler is copied because it may be StartMusic, which assigns StreamEndHandler while
        // running. The old player is released first, so that a new one can take its place.
        std::function<void()> next = m.StreamEndHandler;
        if (next) next();
        return;
      }
    }
  } catch (...) {
  }
  try {
    if (m.RealAudio) {
      long position = m.RealAudio->Position();
      int state = m.RealAudio->PlayState();
      long length = m.RealAudio->Length();
      // At length 100, position 99 counts as the end and 98 does not; a length of 0 is treated as
      // unknown.
      if ((position > 0 || state == 0 || state == 3) && length != 0 && position > length - 2) {
        m.RealAudio.reset();
        std::function<void()> next = m.StreamEndHandler;
        if (next) next();
      }
    }
  } catch (...) {
  }
}

// Ends playback and frees the players and the timer, but keeps MusicIndex and the handlers;
// ResetMusic resets those as well.
void FreeMusic() {
  MusicState& m = Music();
  try {
    StopMusic(true);
  } catch (...) {
  }
  if (m.SongEndTimer) {
    try {
      Loop().KillTimer(m.SongEndTimer);
    } catch (...) {
    }
  }
  m.SongEndTimer = 0;
  m.SongEndTimerEnabled = false;
  m.DecoderPlayer.reset();
  m.MediaPlayer2.reset();
  m.RealAudio.reset();
  m.Playlist = TMyMusicSet{};
}

void ResetMusic() {
  FreeMusic();
  MusicState& m = Music();
  m.MusicIndex = -1;
  // Restored after the players are freed, so the next ones created capture the default handlers.
  DefaultHandlers(m);
}

}  // namespace music
