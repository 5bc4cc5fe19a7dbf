// The settings dialog as the platform shows it.
//
// The dialog's logic (what each control shows, what OK stores) lives above
// the platform and describes the dialog as a DialogModel: a flat list of
// controls with their kind, place, text and state. A backend turns that
// model into a real modal dialog, writes what the user changes back into
// the model (ticks, list choices, spin values), and reports every click on
// a button, check box or link to the logic, which may change the model in
// turn; the backend then brings the controls up to date with it.
//
// Captions are kept as written for the dialog: "&" marks the next letter as
// the keyboard mnemonic and "&&" stands for one "&" (see DisplayCaption).
// Positions are in pixels of a 96-dpi screen: form controls relative to the
// client area, page controls relative to their page, group-box children
// relative to their group box.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gfx/Geometry.h"

namespace platform {

enum class DialogControlKind {
  Frame,        // a rectangle outline without fill
  Label,        // static text
  LinkLabel,    // text that opens its tool tip when clicked
  Picture,      // a stretched picture (picturePath)
  PageControl,  // tabbed pages: the controls of kind Page whose parent it is
  Page,
  GroupBox,
  DropDown,     // a read-only drop-down list (items, itemIndex)
  SpinEdit,     // an integer edit with up/down buttons (value, minValue, maxValue)
  CheckBox,
  TextView,     // read-only multi-line text with both scroll bars (text)
  Button,
};

struct DialogFont {
  std::string name;        // "" = the dialog's font
  int points = 0;          // 0 = the dialog's size
  bool underline = false;
  gfx::Color color = 0;    // Windows colour value
  bool colorSet = false;   // false = the theme's text colour
};

struct DialogControl {
  std::string name;
  DialogControlKind kind = DialogControlKind::Label;
  std::string parent;      // "" = the form; else a Page or GroupBox name
  int left = 0, top = 0;
  int width = 0, height = 0;  // 0 = the control's natural size
  // Right-aligned labels keep their right edge here (left is then ignored).
  bool alignRight = false;
  int rightEdge = 0;
  std::string caption;
  std::string hint;        // tool tip; "" = none
  DialogFont font;
  bool visible = true;
  bool enabled = true;
  bool checked = false;
  bool handCursor = false;
  bool clickable = false;  // reports clicks (buttons, check boxes, links)
  bool isDefault = false;  // the button Return presses
  bool tabVisible = true;  // Page: its tab is shown
  bool onTop = false;      // drawn above overlapping siblings
  std::vector<std::string> items;
  int itemIndex = -1;
  int value = 0, minValue = 0, maxValue = 0;
  std::string text;        // TextView contents
  std::string picturePath; // Picture: the file to show
};

struct DialogModel {
  std::string caption;
  int clientWidth = 0, clientHeight = 0;
  std::string fontName;
  int fontPoints = 8;
  int hintPauseMs = 500;          // delay before a tool tip shows
  std::string activePage;         // name of the page in front (kept up to date by the backend)
  std::vector<DialogControl> controls;
  bool closed = false;            // the logic ended the dialog

  DialogControl* Find(const std::string& name) {
    for (auto& c : controls)
      if (c.name == name) return &c;
    return nullptr;
  }
  const DialogControl* Find(const std::string& name) const {
    for (auto& c : controls)
      if (c.name == name) return &c;
    return nullptr;
  }
};

// "&&" becomes "&", a single "&" (the mnemonic mark) disappears.
inline std::string DisplayCaption(const std::string& caption) {
  std::string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      if (i + 1 < caption.size() && caption[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += caption[i];
  }
  return out;
}

class ConfigDialog {
 public:
  virtual ~ConfigDialog() = default;
  // Shows the model as a modal dialog and returns when model.closed is set
  // by the logic or the user closes the window (onClose runs first then).
  // onClick(name) runs for each click on a clickable control, after the
  // backend has written the user's changes into the model.
  virtual void Run(DialogModel& model, const std::function<void(const std::string& name)>& onClick,
                   const std::function<void()>& onClose) = 0;
  // Ends a running dialog as the user closing its window would (onClose
  // runs first); nothing when no dialog runs. Main thread, from the loop the
  // dialog runs (an end request of the event loop, say).
  virtual void CloseWindow() = 0;
  // The platform's standard error message box, modal to the dialog.
  virtual void ShowError(const std::string& message) = 0;
};

}  // namespace platform
