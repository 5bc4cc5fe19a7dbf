// The background music of a show: which song comes next (in list order or
// at random, once through or in a loop), which player plays it, noticing
// when it has ended, and stopping everything when the show ends.
//
// Players: MP3 files through the MPEG decoder player (TMPEGPlayer over our
// decoder library) when MediaPlayerMp3 is off; every other file (and MP3
// with it on) through the platform's file player; URLs through the
// platform's URL player, RealMedia addresses (rtsp:, .rm, .ram, ...)
// through its RealMedia player.
//
// Two walks of the list: a packaged saver's StartMusic keeps its own
// position (MusicIndex) and is called again at the end of every song; an
// unpackaged one resolves the whole list once into the Playlist, which then
// picks each next song itself. In packaged mode a stream song's end also
// goes through StartMusic, so a list mixing files and streams plays on (and
// loops) like a list of files.
//
// Everything runs on the main thread and swallows its failures: music never
// stops the show.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "music/MPEGPlay.h"
#include "platform/EventLoop.h"
#include "platform/SoundPlayers.h"

namespace music {

struct TMyMusicSet {
  std::vector<std::string> Songs;
  bool RandomOrder = false;
  bool LoopList = false;
  std::string CurrentSong;
  int SongIndex = -1;
  int PlayedCount = -1;
};

// The state of the music unit; process-wide.
struct MusicState {
  TMyMusicSet Playlist;
  std::unique_ptr<TMPEGPlayer> DecoderPlayer;
  std::unique_ptr<platform::FilePlayer> MciPlayer;
  std::unique_ptr<platform::UrlPlayer> MediaPlayer2;
  std::unique_ptr<platform::RealPlayer> RealAudio;
  platform::TimerId SongEndTimer = 0;  // 0: not created
  bool SongEndTimerEnabled = false;
  std::function<void()> DecoderEndHandler;
  std::function<void()> MciNotifyHandler;
  std::function<void()> StreamEndHandler;
  int MusicIndex = -1;
  unsigned MciGeneration = 0;  // a freed file player's late notification is ignored
};
MusicState& Music();

void StartMusic();
void StopMusic(bool freeMciPlayer = true);
void SetPlaylist(const std::vector<std::string>& songs, bool randomOrder, bool loop);
void PickNextSong();
// With a song: plays it (and clears the playlist); without: the next pick.
void PlaySong(std::optional<std::string> song = std::nullopt);
bool IsRealMediaUrl(const std::string& url);
void CheckSongEnd();
// Process end: frees every player and the playlist.
void FreeMusic();
// Back to the state of a new process (tests).
void ResetMusic();

}  // namespace music
