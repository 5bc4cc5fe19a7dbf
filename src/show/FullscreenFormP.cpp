/*
 * Runs the full-screen picture show: it opens the window on the primary monitor, covers the other
 * monitors, and starts music, pictures and feeds. Once shown, a message hook sees the program's
 * messages first and sorts them into keys that steer the show and input that ends it. Steering
 * goes through the runner, which holds the current picture, its timer and the history. Every way
 * of closing sets the closed flag and runs the same teardown, which must cope with being called
 * while a picture is still being extracted.
 */
#include "show/FullscreenFormP.h"

#include <ctime>
#include <string>

#include "package/FolderItems.h"
#include "package/WorkingFolders.h"
#include "platform/Service.h"
#include "show/SubsystemCalls.h"
#include "show/MultiScreenFormP.h"
#include "show/ShowHelpers.h"
#include "show/ShowSettings.h"
#include "util/Random.h"
#include "util/Text.h"

namespace show {

TFullscreenForm* FullscreenForm = nullptr;

// Gives hour and minute for the status line. Being a variable, it can be replaced by another
// source of time.
std::function<std::pair<int, int>()> StatusClock = [] {
  const std::tm local = util::LocalTime(std::time(nullptr));
  return std::make_pair(local.tm_hour, local.tm_min);
};

namespace {

platform::Windows& Win() { return platform::Service<platform::Windows>::Get(); }

// Evaluated for the base class constructor, before any member of the form exists, so it can rely
// only on free and static functions.
platform::WindowOptions ShowWindowOptions() {
  platform::WindowOptions o;
  o.title = SurfaceTitle();
  o.borderless = true;
  o.color = 0;
  o.fullscreen = true;
  auto monitors = Win().Monitors();
  if (!monitors.empty()) {
    o.bounds = monitors[TFullscreenForm::ShowMonitorIndex(monitors)].bounds;
  } else {
    o.bounds = {0, 0, 800, 600};
  }
  return o;
}

// A sequence outside 0 to 2 gives an empty name, so the status line can still be built.
const char* SequenceName(int sequence) {
  switch (sequence) {
    case 0: return "In Order";
    case 1: return "Shuffle";
    case 2: return "Intelligent Random";
    default: return "";
  }
}

}  // namespace

// Falls back to 0 when no monitor is marked primary, and for an empty list too, so a caller must
// check for an empty list before indexing with the result.
std::size_t TFullscreenForm::ShowMonitorIndex(const std::vector<platform::Monitor>& monitors) {
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    if (monitors[i].primary) return i;
  }
  return 0;
}

TFullscreenForm::TFullscreenForm(platform::WindowId parentWindow)
    : TShowForm(ShowWindowOptions()), parentWindow_(parentWindow) {
  FullscreenForm = this;
  Panel().Visible = false;
  Panel().Tag = 0;
  // A close coming from the window itself takes the same path as one asked for by the program.
  OnClosed = [this] { Close(); };
  // FormCreate
  util::SharedRandom::Randomize();
  MoveAllowance = 20;
  // Each second the timer refills the mouse allowance, so small movements spread over time do not
  // add up to an exit.
  MouseTimer.SetInterval(1000);
  MouseTimer.OnTimer = [this] { MouseTimerTimer(); };
  MouseTimer.SetEnabled(true);
}

// Covers a form destroyed without having been closed. It calls FormClose directly, so OnCloseDone
// is not run from here. Exceptions are caught because one leaving a destructor would end the
// program.
TFullscreenForm::~TFullscreenForm() {
  MouseTimer.SetEnabled(false);
  if (!closed_) {
    try {
      FormClose();
    } catch (...) {
    }
  }
  try {
    FreeCoverWindows();  // kept by a close inside an extraction
  } catch (...) {
  }
  // The hook holds a pointer to this form and must not outlive it. The check allows for the window
  // service having been removed already.
  if (platform::Service<platform::Windows>::Installed()) Win().SetMessageHook(nullptr);
  // Cleared only if it still points here, as a form created later may have taken it over.
  if (FullscreenForm == this) FullscreenForm = nullptr;
}

// A form with a parent window does not report a running screen saver, even at the start: both
// calls take the first branch and leave the cursor visible. The second argument says whether the
// cursor is touched at all.
void TFullscreenForm::SetSaverRunning(bool ending, bool cursor) {
  if (ending || parentWindow_ != 0) {
    Win().SetScreenSaverRunning(false);
    if (cursor) Win().ShowCursor(true);
  } else {
    Win().SetScreenSaverRunning(true);
    if (cursor) Win().ShowCursor(false);
  }
}

void TFullscreenForm::FormShow() {
  Show();
  // 1. Every message of the program passes the show's handler first.
  Win().SetMessageHook([this](const platform::Message& m) { return ApplicationEvents1Message(m); });
  // 2. The program has no taskbar entry of its own to hide on this desktop.
  // 3.
  SetSaverRunning(false, !cfg::Settings().ShowCursor);
  // 4. The window already covers its monitor, without a border.
  // 5. Cover windows on the other monitors.
  auto monitors = Win().Monitors();
  if (monitors.size() > 1) {
    CreateCoverWindows(monitors, ShowMonitorIndex(monitors));
    // Without this setting the other monitors get cover windows but no pictures of their own.
    if (cfg::Settings().ImageSameMonitor) {
      for (auto& cover : CoverWindows) {
        cover->Runner = std::make_unique<TRunDovrascreen>(*cover);
        cover->Runner->Display->SetThreaded(true);
        cover->Runner->Display->StartTransition();
        // With several covers the last one's runner stays here. The pointer does not own it, so
        // FormClose clears it before the covers are freed.
        CoverRunner = cover->Runner.get();
      }
    }
  }
  // A background picture's extraction handles the messages: the show may
  // have ended in it.
  if (closed_) return;
  // The pictures of folder entries are found while the show runs.
  package::StartFolderListing(cfg::PictureList(), cfg::Settings().ImageSequence);
  // 6.
  StartMusic();
  // 7.
  if (Runner) {
    // A runner that already exists keeps its history and its place in the sequence; only its
    // transition is started.
    Runner->Display->StartTransition();
  } else {
    Runner = std::make_unique<TRunDovrascreen>(*this);
    Runner->Display->SetThreaded(true);
  }
  // Tested again, because a form closed in the meantime must not be made topmost or have feeds
  // started.
  if (closed_) return;
  // 8.
  SetTopmost(Handle(), true);
  // 9.
  StartFeeds(*this, rssPanel(), 2);
}

// Returns true for a key it acts on. The hook repeats this list of keys in its own condition, so a
// new key has to be added in both places to get here.
bool TFullscreenForm::ShowKey(int vk) {
  switch (vk) {
    case platform::vk::Pause: Pause(); return true;
    case platform::vk::Prior: PageUp(); return true;
    case platform::vk::Next: GoNext(); return true;
    case platform::vk::End: ShowEntry(true); return true;
    case platform::vk::Home: ShowEntry(false); return true;
    case platform::vk::Insert: ToggleSequence(); return true;
    case platform::vk::Delete: DeleteCurrent(); return true;
    case platform::vk::F1: ToggleStatus(); return true;
    case platform::vk::OemPlus: ChangeZoom(true); return true;
    case platform::vk::OemMinus: ChangeZoom(false); return true;
    default: return false;
  }
}

// Returns true for messages that are dealt with here. Input that ends the show through the
// keyboard or mouse-move branches still returns false, while an exit by mouse button returns true.
bool TFullscreenForm::ApplicationEvents1Message(const platform::Message& m) {
  if (closed_ || !Visible()) return false;
  bool handled = false;
  try {
    const auto& s = cfg::Settings();
    const bool keyDown = m.message == platform::msg::KeyDown || m.message == platform::msg::SysKeyDown;
    // The steering keys are tested before the exit rules. Delete or F1 therefore acts on the show
    // even when KeyboardPress lets a key end it.
    if (keyDown && (m.wParam == platform::vk::Pause || m.wParam == platform::vk::Prior ||
                    m.wParam == platform::vk::Next || m.wParam == platform::vk::End ||
                    m.wParam == platform::vk::Home || m.wParam == platform::vk::Insert ||
                    m.wParam == platform::vk::Delete || m.wParam == platform::vk::F1 ||
                    m.wParam == platform::vk::OemPlus || m.wParam == platform::vk::OemMinus)) {
      // Set before the call, so the key counts as handled even if it is ignored during an
      // extraction or its action throws.
      handled = true;
      try {
        // Keys that move the show do nothing while a picture's item is
        // being extracted: its loading is under way.
        if (!package::ExtractionWaiting()) ShowKey(int(m.wParam));
      } catch (...) {
      }
    } else if (keyDown || m.message == platform::msg::MButtonUp || m.message == platform::msg::MouseWheel ||
               m.message == platform::msg::XButtonUp) {
      if (HandleFeedInput(m)) {
        // When the feed has taken the message, Return is the one key that also ends the show.
        if (m.wParam == platform::vk::Return) TryExit();
        rssPanel().Tag = 0;
      } else if (s.OnlyEscKeyExit) {
        if (m.wParam == platform::vk::Escape) TryExit();
      } else if (s.ShowCursor || s.KeyboardPress ||
                 (!s.MouseMove && !s.MousePress && !s.KeyboardPress && !s.OnlyEscKeyExit)) {
        // Reached only with OnlyEscKeyExit off. The last part of the condition keeps a way out:
        // with mouse movement, mouse button and keyboard all switched off, a key still ends the
        // show.
        TryExit();
      }
    } else if (m.message == platform::msg::MouseMove) {
      if (!s.ShowCursor && !s.OnlyEscKeyExit && s.MouseMove) {
        // From a full allowance of 20, twenty move messages count it down to 0 and the next one
        // ends the show, unless the timer refills it in between.
        if (MoveAllowance > 0) {
          --MoveAllowance;
        } else {
          TryExit();
        }
      }
    } else if (m.message == platform::msg::LButtonDown || m.message == platform::msg::RButtonDown) {
      if (!s.ShowCursor && !s.OnlyEscKeyExit && s.MousePress) {
        TryExit();
        handled = true;
      }
    } else if (m.message == platform::msg::SysCommand && (m.wParam & 0xFFF0) == platform::msg::ScScreenSave) {
      // Claims the system's request to start a screen saver while the show is up. The low four
      // bits of this wParam are reserved for system use, hence the mask.
      handled = true;
    }
  } catch (...) {
  }
  return handled;
}

void TFullscreenForm::MouseTimerTimer() { MoveAllowance = 20; }

// Gives up the topmost place before closing. FormClose shows the cursor as well, so with
// ShowCursor off the hide after Close() offsets one of the two show calls, leaving the other to
// pair with the hide made in FormShow.
void TFullscreenForm::TryExit() {
  Exiting = true;
  SetTopmost(Handle(), false);
  Win().ShowCursor(true);
  Close();
  if (!cfg::Settings().ShowCursor) Win().ShowCursor(false);
  MoveAllowance = 20;
}

void TFullscreenForm::Close() {
  if (closed_) return;
  // Set before the teardown, so a nested call, for instance one raised by hiding the window,
  // returns at once.
  closed_ = true;
  // The show ends however the window was closed: nothing more is loaded.
  Exiting = true;
  try {
    FormClose();
  } catch (...) {
  }
  // Called through a copy, so the callable stays alive even if the callback replaces OnCloseDone.
  if (auto done = OnCloseDone) done();
}

// Each step has its own try, so a failing one does not keep the later ones from running.
void TFullscreenForm::FormClose() {
  try {
    SetSaverRunning(true, true);
  } catch (...) {
  }
  try {
    Hide();
  } catch (...) {
  }
  try {
    StopMusic();
  } catch (...) {
  }
  try {
    if (Runner) {
      // The timer stops before the transition, so it cannot bring up another picture during the
      // teardown.
      Runner->PictureTimer.SetEnabled(false);
      Runner->Display->StopTransition();
    }
  } catch (...) {
  }
  try {
    ClearHarvestQueue();
  } catch (...) {
  }
  // Closed from a handler run while a picture's item is being extracted:
  // the runner that loads it (this form's or a cover window's) is on the
  // stack below, so the runners go with the form, once that has returned.
  const bool keepRunners = package::ExtractionWaiting();
  try {
    CoverRunner = nullptr;
    if (!keepRunners) FreeCoverWindows();
  } catch (...) {
  }
  try {
    StopFeeds();
  } catch (...) {
  }
  // The kept cover windows are freed by the destructor, and Runner goes with the form's members.
  if (keepRunners) return;
  try {
    Runner.reset();
  } catch (...) {
  }
  Runner.reset();
}

// Rebuilds the status line in the panel shared with the feeds, so it leaves the panel alone while
// those are paused. Tag 1 means the status is switched on.
void TFullscreenForm::RefreshStatus() {
  if (!Visible() || !Runner || FeedsPaused) return;
  try {
    TPanel& panel = rssPanel();
    if (panel.Tag == 1) {
      const auto& s = cfg::Settings();
      auto [hour, minute] = StatusClock();
      const std::string file = FileNameOf(Runner->CurrentPath);
      std::string text = "Time: " + std::to_string(hour) + ":" + std::to_string(minute) +
                         "   -   Total images: " + std::to_string(cfg::PictureList().size()) +
                         "   -   Play Sequence: " + SequenceName(s.ImageSequence) +
                         "   -   Current image: " + file;
      if (auto caption = cfg::DataFileValue("captions", file); caption && !caption->empty()) {
        text += ", Image Caption: " + *caption;
      }
      int zoom = Runner->Display->ZoomSteps;
      // Each step is 25 percent: 2 steps show 150%, -1 shows 75%.
      if (zoom != 0) text += "   -   Manual Size: " + std::to_string(100 + 25 * zoom) + "%";
      panel.Caption = text;
      panel.Visible = true;
    } else if (panel.Tag != kEmptyFolderPanelTag) {  // the notice of an empty folder stays
      panel.Visible = false;
    }
    PanelChanged();
  } catch (...) {
  }
}

// The display's manual flag is the pause state. Flag and timer change together, so a paused
// picture is not replaced by the timer.
void TFullscreenForm::Pause() {
  if (!Runner) return;
  auto& d = *Runner->Display;
  if (d.Manual()) {
    d.SetManual(false);
    Runner->PictureTimer.SetEnabled(true);
  } else {
    d.SetManual(true);
    Runner->PictureTimer.SetEnabled(false);
  }
}

void TFullscreenForm::GoNext() {
  if (!Runner) return;
  Runner->Display->SetManual(false);
  Runner->ShowNext();
  Runner->StartNext();
  // Switching off and on restarts the interval, so the new picture stays for its full time.
  Runner->PictureTimer.SetEnabled(false);
  Runner->PictureTimer.SetEnabled(true);
  RefreshStatus();
}

void TFullscreenForm::ChangeZoom(bool in) {
  if (!Runner) return;
  // Changed before GoNext(), so the new step count is in place when the next picture is brought
  // up.
  Runner->Display->ZoomSteps += in ? 1 : -1;
  GoNext();
}

// Goes back one picture. Sequence 1 has no fixed order to step back through, so it follows the
// history; the others look up the current entry in the list.
void TFullscreenForm::PageUp() {
  if (!Runner) return;
  TRunDovrascreen& r = *Runner;
  r.Display->SetManual(false);
  if (cfg::Settings().ImageSequence == 1) {
    if (!r.History.empty()) {
      r.PictureTimer.SetEnabled(false);
      // -1 means no step back has been taken, and the newest history entry is the picture on
      // screen, so the walk starts at the one before it. With five entries the positions are 3, 2,
      // 1, 0, and then it stays at 0.
      int pos = r.HistoryPos == -1 ? int(r.History.size()) - 2 : r.HistoryPos - 1;
      if (pos < 0) pos = 0;
      r.ShowNext(r.History[std::size_t(pos)]);
      r.StartNext();
      // Stored after the two show calls, so this position holds whatever they do to it.
      r.HistoryPos = pos;
    }
  } else {
    auto& list = cfg::PictureList();
    int found = -1;
    for (std::size_t i = 0; i < list.size(); ++i) {
      // An empty current entry matches nothing. If an entry occurs twice, the first one is taken.
      if (!r.CurrentEntry.empty() && list[i] == r.CurrentEntry) {
        found = int(i);
        break;
      }
    }
    if (found >= 0) {
      r.PictureTimer.SetEnabled(false);
      // Wraps around: stepping back from the first entry shows the last.
      int previous = found == 0 ? int(list.size()) - 1 : found - 1;
      r.ShowNext(list[std::size_t(previous)]);
      r.StartNext();
      r.SequenceIndex = previous;
    }
  }
  RefreshStatus();
  // Runs even when no earlier picture was found, so this key also ends a pause.
  r.PictureTimer.SetEnabled(true);
}

void TFullscreenForm::ShowEntry(bool last) {
  if (!Runner) return;
  auto& list = cfg::PictureList();
  // front() and back() are undefined on an empty list.
  if (list.empty()) return;
  Runner->ShowNext(last ? list.back() : list.front());
  Runner->StartNext();
  Runner->PictureTimer.SetEnabled(false);
  Runner->PictureTimer.SetEnabled(true);
  RefreshStatus();
}

// Switches between 0 and 1 only; sequence 2 becomes 0 and cannot be reached again by this key.
void TFullscreenForm::ToggleSequence() {
  auto& s = cfg::Settings();
  s.ImageSequence = s.ImageSequence == 0 ? 1 : 0;
  RefreshStatus();
}

// Takes the current picture out of the list in memory; the file itself is not touched here.
void TFullscreenForm::DeleteCurrent() {
  if (!Runner) return;
  auto& list = cfg::PictureList();
  TRunDovrascreen& r = *Runner;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!r.CurrentEntry.empty() && list[i] == r.CurrentEntry) {
      // With SequenceIndex 4, removing entry 2 lowers it to 3, while removing entry 6 leaves it at
      // 4. The loop has to stop after the erase, since it would otherwise skip the entry that
      // moved up.
      list.erase(list.begin() + std::ptrdiff_t(i));
      // The entries behind the removed one moved up by one: keep the
      // sequence pointing at the same next picture instead of skipping it.
      if (int(i) <= r.SequenceIndex) --r.SequenceIndex;
      break;
    }
  }
  // Moves on even when nothing was removed, so the key always leaves the current picture if there
  // is a runner.
  GoNext();
}

void TFullscreenForm::ToggleStatus() {
  TPanel& panel = rssPanel();
  // Any tag other than 1 turns the status on, so it also replaces the notice of an empty folder;
  // the next press then hides the panel.
  panel.Tag = panel.Tag == 1 ? 0 : 1;
  RefreshStatus();
}

}  // namespace show
