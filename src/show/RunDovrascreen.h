// TRunDovrascreen plays the slideshow on one window: it owns the display
// control that fills the window and a picture timer; each tick takes the
// next picture of the sequence (or a named one), loads and composes it,
// draws a transition style for it and starts the transition. The control's
// OnComplete switches the timer on again, so the interval counts from the
// end of a transition.
//
// The next picture is decoded and composed on a worker thread while the
// current one is on display (PicturePrefetch), so a large photo does not
// freeze the show;
// everything the show can observe still happens here, on the main thread,
// in the order described above.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "show/ShowForm.h"
#include "show/Timer.h"
#include "transitions/Dovrascreen.h"

namespace transitions {
class TPanZoomMotion;
}

namespace show {

// Set by TryExit; from then on every runner operation returns at once.
// Cleared when a runner is created.
extern bool Exiting;

constexpr std::size_t kHistoryLimit = 1000;

// The status panel's tag while it tells that a folder saver's folders hold
// no pictures (1 is the status line, 100 the web-picture notice).
constexpr int kEmptyFolderPanelTag = 101;

// The runner's first tick (the web step and the first picture), in ms after
// it is made: as soon as the event loop runs. The window is already made and
// sized by then, so any longer wait only keeps the screen black.
constexpr std::uint32_t kFirstTickMs = 1;

class TRunDovrascreen {
 public:
  TRunDovrascreen(TShowForm& host, bool previewMode = false);
  ~TRunDovrascreen();
  TRunDovrascreen(const TRunDovrascreen&) = delete;
  TRunDovrascreen& operator=(const TRunDovrascreen&) = delete;

  std::unique_ptr<transitions::TDovrascreen> Display;
  TTimer PictureTimer;
  std::string CurrentPath;
  std::int32_t SequenceIndex = -1;
  bool PreviewMode = false;
  std::deque<std::string> History;
  std::int32_t HistoryPos = -1;
  bool WebStepDone = false;
  bool FirstPicture = true;
  // The PictureList entry the picture on display came from; empty when it
  // came from no entry (the splash, or a name no entry resolves to). Delete
  // and Page Up find the current picture by it: the list holds entries, while
  // CurrentPath holds what an entry resolved to, and an entry's resolved
  // path need not equal any entry.
  std::string CurrentEntry;

  void ApplySettings();
  void TimerTick();
  // Loads the named entry (or path) or, with none, the next of the sequence.
  void ShowNext(const std::optional<std::string>& name = std::nullopt);
  bool SplashPending();
  void StartNext();
  void SetCaption();
  // A show whose pictures come from folders: while the folders are being
  // listed and none has come yet, the next tick follows soon; when the
  // listing found nothing, a notice on the screen says so (instead of a
  // black screen for ever).
  void FollowFolderListing();
  // The caption SetCaption gives the picture at `path`.
  std::string CaptionOf(const std::string& path) const;
  void LoadScrambled(const std::string& path);
  void TransitionDone();

  TShowForm& Host() { return host_; }

 private:
  int NextSequenceIndex();
  // Entries may join or leave PictureList while the show runs (a folder's
  // pictures as they are found, the folder's entry once they all are): the
  // sequence then goes on from where its entry now stands, so that no
  // picture of the pass shows twice or is skipped.
  void FollowListChanges();
  void Repaint();
  void PrefetchNext();
  // Sets the worker on the picture that PrefetchNext chose.
  void StartPrefetch();

  TShowForm& host_;
  int restartDepth_ = 0;
  std::uint64_t transitionsEnded_ = 0;  // counts TransitionDone
  // The pan and zoom of the picture on display (with PanZoom set).
  std::unique_ptr<transitions::TPanZoomMotion> panZoom_;
  // Entry that each resolved path came from (for pictures named by path).
  std::deque<std::pair<std::string, std::string>> entryOfPath_;
  int anchorIndex_ = -1;     // the SequenceIndex the sequence last set
  std::string anchorEntry_;  // and the entry it stood for
  std::optional<int> predictedIndex_;  // a drawn but not yet used Shuffle index
  std::int32_t predictedAfter_ = -2;    // the SequenceIndex the prediction follows
  // The next picture is prepared only this long before the tick that shows
  // it, so that a long interval does not hold a second screen-sized picture
  // all along (ample for decoding a large photo on a busy machine).
  static constexpr std::uint32_t kPrefetchLeadMs = 5000;
  TTimer prefetchTimer_;  // until the prepared picture is started
  std::string prefetchPath_;
};

// The file-name part of a path (after the last "\" or "/").
std::string FileNameOf(const std::string& path);
// The key of a picture in [effects] and [intervals]: its file name with every
// "[" and "]" removed.
std::string EffectKey(const std::string& path);

}  // namespace show
