// The settings dialog: what it shows and what OK stores.
//
// TDistributeConfigForm holds the whole dialog as a platform::DialogModel
// (every control with its place, text and state) and the event handlers
// that work on it. The platform's ConfigDialog service shows the model and
// routes clicks back through HandleClick; tests drive the handlers directly
// on the headless backend.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/ConfigDialog.h"

namespace settings {

// The address of the builder's home page shown under the pages.
std::string BuilderWebsite();
// The name shown after "- Powered by" (a build option, like the address).
std::string BuilderName();
// The caption texts the "Photos" page offers: the CaptionFormat value and
// its label, the first being the caption as it always was.
const std::vector<std::pair<std::string, std::string>>& CaptionFormatChoices();

// Writes the dialog's values under "\Software\Brenvaltek\" + program file
// name (packaged savers). A value that cannot be written throws
// std::runtime_error naming it; a key that cannot be opened or created
// writes nothing.
void SaveRegistryOverrides();

class TDistributeConfigForm {
 public:
  TDistributeConfigForm();

  platform::DialogModel& Model() { return model_; }
  const platform::DialogModel& Model() const { return model_; }
  platform::DialogControl& Control(const std::string& name);
  bool Closed() const { return model_.closed; }

  // Fills the controls from SaverSettings before the dialog appears.
  void FormShow();
  // The five exit-condition boxes: the mouse and keyboard boxes are enabled
  // only while neither "show cursor" nor "Esc only" is ticked.
  void ShowCursorCheckClick();
  // Stores the controls in SaverSettings, the data file and (packaged) the
  // registry, then closes. A registry failure throws and leaves it open.
  void _BtnOKClick();
  // Closes without storing anything.
  void Button1Click();
  // Opens the tool tip of the clicked link label (an address or "mailto:").
  void _TextWebsiteClick(const std::string& sender);
  void BannerImageClick();

  // What the dialog service calls for each click: the handler of that
  // control; an error of OK is shown as the platform's error message and
  // the dialog stays open.
  void HandleClick(const std::string& name);
  // The user closed the window: the same as Cancel.
  void HandleClose();

  // Shows the dialog through the ConfigDialog service until it closes.
  void ShowModal();

 private:
  platform::DialogModel model_;
};

}  // namespace settings
