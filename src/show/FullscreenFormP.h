// TFullscreenForm: the window of the full-screen show. It covers one
// monitor, hides the cursor, owns the runner that fills it with pictures,
// covers the other monitors, shows the optional status line, carries out
// the show keys and ends the show on input as the settings say. Every input
// message of the program passes its ApplicationEvents1Message first.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "platform/Window.h"
#include "settings/SaverSettings.h"
#include "show/RunDovrascreen.h"
#include "show/ShowForm.h"
#include "show/Timer.h"

namespace show {

// Mouse-move messages still tolerated before the show ends; refilled to 20
// every second, on creation, after every exit attempt and by the settings
// load.
using settings::MoveAllowance;

class TFullscreenForm;
// The show window while it exists.
extern TFullscreenForm* FullscreenForm;

// Local hour and minute for the status line (replaceable for tests).
extern std::function<std::pair<int, int>()> StatusClock;

class TFullscreenForm : public TShowForm {
 public:
  // FormCreate: a hidden borderless black window over the show monitor.
  // `parentWindow` is the window given on the command line (0: none).
  explicit TFullscreenForm(platform::WindowId parentWindow = 0);
  ~TFullscreenForm() override;

  // Shows the window and sets the show up.
  void FormShow();
  bool ApplicationEvents1Message(const platform::Message& message);
  void MouseTimerTimer();
  void TryExit();
  void RefreshStatus();
  void ChangeZoom(bool in);
  void GoNext();
  void FormClose();
  void SetSaverRunning(bool ending, bool cursor);
  // Closes the window (FormClose) and reports it through OnCloseDone.
  void Close();
  bool IsClosed() const { return closed_; }

  TPanel& rssPanel() { return Panel(); }
  std::unique_ptr<TRunDovrascreen> Runner;
  // The runner of the last cover window that got one.
  TRunDovrascreen* CoverRunner = nullptr;
  TTimer MouseTimer;
  // Runs once the window has closed (the program then ends its loop).
  std::function<void()> OnCloseDone;

  // The monitor the show takes: the primary one (the first when none is
  // flagged), so that the show opens where the desktop has its taskbar and
  // the cover windows take every other monitor.
  static std::size_t ShowMonitorIndex(const std::vector<platform::Monitor>& monitors);

 private:
  void PageUp();
  void Pause();
  void ShowEntry(bool last);
  void ToggleSequence();
  void DeleteCurrent();
  void ToggleStatus();
  bool ShowKey(int virtualKey);

  platform::WindowId parentWindow_ = 0;
  bool closed_ = false;
};

}  // namespace show
