/*
 * Fills the monitors beside the show's own with black windows, kept in the global CoverWindows.
 * CreateCoverWindows does nothing until that list is empty, so FreeCoverWindows must run before a
 * new set.
 */
#include "show/MultiScreenFormP.h"

#include "platform/Service.h"
#include "show/ShowHelpers.h"

namespace show {

std::vector<std::unique_ptr<TMultiScreenForm>> CoverWindows;

namespace {
platform::WindowOptions CoverOptions() {
  platform::WindowOptions o;
  o.title = SurfaceTitle("(other screen)");
  o.borderless = true;
  o.fullscreen = true;
  o.bounds = {0, 0, 164, 106};
  o.color = 0;
  // The show window keeps the focus; the covers only fill their monitors.
  o.takesFocus = false;
  return o;
}
}  // namespace

TMultiScreenForm::TMultiScreenForm() : TShowForm(CoverOptions()) {}

// The runner detaches its display from this form as it goes, so the form must still exist.
TMultiScreenForm::~TMultiScreenForm() { Runner.reset(); }

void CreateCoverWindows(const std::vector<platform::Monitor>& monitors, std::size_t showMonitor) {
  if (monitors.empty() || !CoverWindows.empty()) return;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    // With three monitors and showMonitor 1, monitors 0 and 2 get covers.
    if (i == showMonitor) continue;
    auto cover = std::make_unique<TMultiScreenForm>();
    TMultiScreenForm& form = *cover;
    // Stored before placing and showing, so that FreeCoverWindows also reaches a cover whose
    // set-up threw.
    CoverWindows.push_back(std::move(cover));
    // Placed first, so that it appears on its monitor only.
    platform::Service<platform::Windows>::Get().SetBounds(form.Handle(), monitors[i].bounds);
    form.Show();
    SetTopmost(form.Handle(), true);
  }
}

void FreeCoverWindows() {
  for (auto& cover : CoverWindows) {
    try {
      cover.reset();
    } catch (...) {
    }
  }
  CoverWindows.clear();
}

}  // namespace show
