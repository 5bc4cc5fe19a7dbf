// Cover windows: while the show runs, every monitor but the show window's
// is covered by a black TMultiScreenForm, which may play the slideshow by
// itself with a runner of its own.
#pragma once

#include <memory>
#include <vector>

#include "platform/Window.h"
#include "show/RunDovrascreen.h"
#include "show/ShowForm.h"

namespace show {

class TMultiScreenForm : public TShowForm {
 public:
  TMultiScreenForm();
  ~TMultiScreenForm() override;
  std::unique_ptr<TRunDovrascreen> Runner;
};

extern std::vector<std::unique_ptr<TMultiScreenForm>> CoverWindows;

// Creates the cover windows once: one for every monitor of the list except
// `showMonitor` (the one the show window covers), in list order, each
// borderless, shown, placed over its monitor and topmost. Nothing when the
// list is empty or the cover windows exist.
void CreateCoverWindows(const std::vector<platform::Monitor>& monitors, std::size_t showMonitor);
// Frees every cover window (with its runner), errors swallowed.
void FreeCoverWindows();

}  // namespace show
