#include "show/SubsystemCalls.h"

#include "music/QorMp3Class.h"
#include "show/FullscreenFormP.h"
#include "show/RunDovrascreen.h"
#include "webpics/WebPictures.h"

namespace show {

// The background music is built: these two pass the show's calls on.
void StartMusic() { music::StartMusic(); }
void StopMusic() { music::StopMusic(true); }

// Web pictures: the harvester wakes the runner through its picture timer and
// writes its message into the show window's status panel.
void PrepareWebPictures(TRunDovrascreen& runner) {
  webpics::HarvestRunner harvest;
  harvest.id = &runner;
  harvest.previewMode = runner.PreviewMode;
  harvest.wake = [&runner] { runner.PictureTimer.SetEnabled(true); };
  if (FullscreenForm) {
    harvest.showStatus = [](const std::string& caption) {
      if (!FullscreenForm) return;
      TPanel& panel = FullscreenForm->rssPanel();
      panel.Visible = true;
      panel.Tag = webpics::kHarvestPanelTag;
      panel.Caption = caption;
      FullscreenForm->PanelChanged();
    };
  }
  webpics::PrepareWebPictures(harvest);
}
void ClearHarvestQueue() { webpics::ClearHarvestQueue(); }
void ForgetWebRunner(const TRunDovrascreen& runner) { webpics::ForgetRunner(&runner); }

}  // namespace show
