/*
 * Keeps a settings dialog as plain data and moves values between it and the global SaverSettings.
 * The constructor lays out the controls once, FormShow copies the settings into them, and the OK
 * handler copies them back, saves the data file and, for a packaged saver, the registry. Clicks
 * arrive by control name in HandleClick, which picks the handler. Handlers look controls up by
 * name in the one shared model, so the names given in the constructor must match those used
 * further down. FormShow has to run before the dialog is shown, or OK would store the
 * constructor's values.
 */
#include "settings/ImageConfigFormP.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "package/MediaLists.h"
#include "package/Package.h"
#include "package/WorkingFolders.h"
#include "platform/Paths.h"
#include "platform/PictureDecoder.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/Service.h"
#include "settings/SaverSettings.h"
#include "settings/Settings.h"
#include "util/Files.h"
#include "util/Text.h"

#ifndef IMAGESAVER_BUILDER_URL
// Fallback for builds that define no address. Where the address is empty, the footer shows the
// name alone and gets neither underline nor hand cursor.
#define IMAGESAVER_BUILDER_URL ""
#endif
#ifndef IMAGESAVER_BUILDER_NAME
#define IMAGESAVER_BUILDER_NAME "Image Saver"
#endif

namespace settings {

using platform::DialogControl;
using platform::DialogControlKind;
using Kind = platform::DialogControlKind;

namespace {

constexpr gfx::Color kBlue = 0xFF0000;  // Windows colour values: 0x00BBGGRR
constexpr gfx::Color kGray = 0x808080;
// The header frame spans x = 18 to 18 + 468 = 486, so text ending at 476 keeps a 10 pixel margin
// inside it.
constexpr int kLinkRightEdge = 476;

// Only check boxes, buttons and link labels become clickable here. A control of another kind that
// should react to clicks needs the flag set by hand, as the banner does below and the author label
// does in FormShow.
DialogControl Make(std::string name, Kind kind, std::string parent, int left, int top, int width, int height,
                   std::string caption = {}) {
  DialogControl c;
  c.name = std::move(name);
  c.kind = kind;
  c.parent = std::move(parent);
  c.left = left;
  c.top = top;
  c.width = width;
  c.height = height;
  c.caption = std::move(caption);
  c.clickable = kind == Kind::CheckBox || kind == Kind::Button || kind == Kind::LinkLabel;
  return c;
}

// Only the text is lowered, so the prefix must be passed in lower case or it can never match. Text
// shorter than the prefix gives false.
bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && util::LowerCase(text.substr(0, prefix.size())) == prefix;
}

// Goes by the file extension alone, without opening the file. An unknown or missing extension
// gives Other.
platform::PictureFormat FormatOf(const std::string& path) {
  std::string ext = util::LowerCase(util::ExtractFileExt(path));
  if (ext == ".jpg" || ext == ".jpeg" || ext == ".jpe" || ext == ".jfif") return platform::PictureFormat::Jpeg;
  if (ext == ".gif") return platform::PictureFormat::Gif;
  return platform::PictureFormat::Other;
}

// The builder's address as shown: without its scheme and final "/".
std::string ShortAddress(std::string address);

// The name, and the address when there is one: "Image Saver (www.example.org)".
std::string BuilderFooter() {
  // ShortAddress is declared ahead because its body follows this function.
  const std::string address = ShortAddress(IMAGESAVER_BUILDER_URL);
  return address.empty() ? std::string(IMAGESAVER_BUILDER_NAME) : std::string(IMAGESAVER_BUILDER_NAME) + " (" + address + ")";
}

// The scheme goes first, three characters past the start of "://". Text that ends there becomes
// empty, hence the test before back(), which is undefined on an empty string. One final slash is
// removed, not several.
std::string ShortAddress(std::string address) {
  auto scheme = address.find("://");
  if (scheme != std::string::npos) address.erase(0, scheme + 3);
  if (!address.empty() && address.back() == '/') address.pop_back();
  return address;
}

}  // namespace

// Each pair is the stored format and its label. The position of a pair is also its index in the
// drop-down on the "Photos" page: FormShow and _BtnOKClick translate through that index, so labels
// and values must stay in the same order.
const std::vector<std::pair<std::string, std::string>>& CaptionFormatChoices() {
  static const std::vector<std::pair<std::string, std::string>> choices = {
      {"", "Caption or file name"},
      {"%date%", "Date taken"},
      {"%date% - %caption%", "Date taken - caption"},
      {"%folder%", "Folder name"},
      {"%folder% - %date%", "Folder name - date taken"},
  };
  return choices;
}

std::string BuilderWebsite() { return IMAGESAVER_BUILDER_URL; }
std::string BuilderName() { return IMAGESAVER_BUILDER_NAME; }

void SaveRegistryOverrides() {
  std::string program = platform::Service<platform::Paths>::Get().ProgramPath();
  // The program's file name is part of the key, so savers with different file names keep separate
  // values.
  auto key = platform::Service<platform::Registry>::Get().OpenKey(
      platform::RegistryRoot::CurrentUser, "\\Software\\Brenvaltek\\" + util::ExtractFileName(program), true);
  if (!key) return;
  const TSaverSetting& s = SaverSettings;
  // Switches and numbers share one integer table; a bool is written as 0 or 1. A new numeric
  // setting needs just one more row, while text such as CaptionFormat is written separately below.
  const std::pair<const char*, std::int32_t> values[] = {
      {"MouseMoveExit", s.MouseMove},
      {"MousePressExit", s.MousePress},
      {"KeyboardPressExit", s.KeyboardPress},
      {"ShowCursor", s.ShowCursor},
      {"OnlyEscKeyExit", s.OnlyEscKeyExit},
      {"BackgroundColor", s.BackgroundColor},
      {"ImageInterval", s.ImageInterval},
      {"ImageSize", s.ImageSize},
      {"ImageSequence", s.ImageSequence},
      {"EffectSpeed2", s.EffectSpeed2},
      {"PlayMusic", s.PlayMusic},
      // Stored the other way round: 1 means the captions are shown.
      {"CaptionForceHide", !s.ForceHideCaption},
      {"UseFeed", s.UseFeed},
      {"PanZoom", s.PanZoom},
      {"PanZoomAmount", s.PanZoomAmount},
      {"BackgroundFill", s.BackgroundFill},
  };
  // Values are written in table order and the first failure ends the loop, so the rows before it
  // are already stored when the exception leaves.
  for (const auto& [name, value] : values) {
    try {
      key->WriteInteger(name, value);
    } catch (const std::exception&) {
      // Replaces the original error with one that names the setting, because HandleClick shows
      // this text to the user.
      throw std::runtime_error(std::string("The setting \"") + name + "\" could not be stored in the registry.");
    }
  }
  try {
    key->WriteString("CaptionFormat", s.CaptionFormat);
  } catch (const std::exception&) {
    throw std::runtime_error("The setting \"CaptionFormat\" could not be stored in the registry.");
  }
}

// Builds the fixed layout only; captions and values that depend on the settings come from
// FormShow. Positions are relative to the parent, and parents are added before their children. A
// control is copied into the list by push_back, so its properties must be set before that call.
TDistributeConfigForm::TDistributeConfigForm() {
  platform::DialogModel& m = model_;
  m.caption = "Image Saver Setting";
  m.clientWidth = 503;
  m.clientHeight = 350;
  m.fontName = "MS Sans Serif";
  m.fontPoints = 8;
  auto& c = m.controls;

  // The header: banner (behind the title unless it hides it), frame, title,
  // author and link.
  DialogControl banner = Make("BannerImage", Kind::Picture, "", 18, 14, 468, 60);
  // Stays hidden until FormShow has found a picture that decodes.
  banner.visible = false;
  banner.clickable = true;
  // Added first so that it is drawn behind the frame and the header texts. FormShow moves it when
  // the banner is to cover the title.
  c.push_back(banner);
  c.push_back(Make("Shape1", Kind::Frame, "", 18, 14, 468, 60));
  DialogControl title = Make("title_label", Kind::Label, "", 28, 24, 228, 26);
  title.font.name = "Comic Sans MS";
  title.font.points = 14;
  c.push_back(title);
  DialogControl author = Make("AuthorLabel", Kind::Label, "", 0, 36, 0, 0);
  // Placed by its right edge, since the text is not known until FormShow fills it in.
  author.alignRight = true;
  author.rightEdge = kLinkRightEdge;
  c.push_back(author);
  DialogControl website = Make("WebsiteLabel", Kind::LinkLabel, "", 0, 51, 0, 0);
  website.alignRight = true;
  website.rightEdge = kLinkRightEdge;
  website.handCursor = true;
  website.font.underline = true;
  website.font.color = kBlue;
  website.font.colorSet = true;
  c.push_back(website);

  c.push_back(Make("PageControl1", Kind::PageControl, "", 17, 85, 468, 220));
  c.push_back(Make("OptionsPage", Kind::Page, "PageControl1", 0, 0, 0, 0, "Options"));
  c.push_back(Make("ExitPage", Kind::Page, "PageControl1", 0, 0, 0, 0, "Exit Conditions"));
  c.push_back(Make("PhotosPage", Kind::Page, "PageControl1", 0, 0, 0, 0, "Photos"));
  c.push_back(Make("ReadmePage", Kind::Page, "PageControl1", 0, 0, 0, 0, "Readme"));
  m.activePage = "OptionsPage";

  // Page "Options".
  // 195 wide (not 209), so that it ends 7 pixels before the "Effects" group
  // instead of running into it.
  c.push_back(Make("ImageOptionsGroup", Kind::GroupBox, "OptionsPage", 28, 15, 195, 98, "Image Options"));
  c.push_back(Make("SizeLabel", Kind::Label, "ImageOptionsGroup", 14, 32, 0, 0, "Image size:"));
  DialogControl size = Make("sizeCb", Kind::DropDown, "ImageOptionsGroup", 85, 28, 92, 0);
  // The item index is the stored ImageSize, 0 to 3. Adding an item means raising the limit of 4 in
  // FormShow too, and reordering items changes the meaning of saved settings.
  size.items = {"Optimization", "Original", "Stretch", "Fullscreen"};
  c.push_back(size);
  c.push_back(Make("SequenceLabel", Kind::Label, "ImageOptionsGroup", 14, 68, 0, 0, "Sequence:"));
  DialogControl sequence = Make("sequenceCb", Kind::DropDown, "ImageOptionsGroup", 85, 64, 92, 0);
  // The index is stored as ImageSequence, 0 to 2, with the matching limit of 3 in FormShow.
  sequence.items = {"In order", "Shuffle", "Intelligent"};
  c.push_back(sequence);

  c.push_back(Make("EffectsGroup", Kind::GroupBox, "OptionsPage", 230, 15, 195, 98, "Effects"));
  c.push_back(Make("SpeedLabel", Kind::Label, "EffectsGroup", 10, 32, 0, 0, "Transition speed:"));
  DialogControl speed = Make("SpeedEdit", Kind::SpinEdit, "EffectsGroup", 132, 28, 49, 0);
  // FormShow clamps the stored speed to these two limits, so the range is defined here alone. The
  // other spin edits work the same way.
  speed.minValue = 1;
  speed.maxValue = 5;
  c.push_back(speed);
  c.push_back(Make("IntervalLabel", Kind::Label, "EffectsGroup", 10, 68, 0, 0, "Redraw interval (sec):"));
  DialogControl interval = Make("IntervalEdit", Kind::SpinEdit, "EffectsGroup", 132, 64, 49, 0);
  interval.minValue = 1;
  interval.maxValue = 1000;
  c.push_back(interval);

  c.push_back(Make("PlayMusicCheck", Kind::CheckBox, "OptionsPage", 296, 125, 0, 0, "Play background music"));
  c.push_back(Make("RssCheck", Kind::CheckBox, "OptionsPage", 296, 141, 0, 0, "Display RSS content"));
  c.push_back(Make("CaptionCheck", Kind::CheckBox, "OptionsPage", 296, 157, 0, 0, "Show Image Caption"));

  // Page "Exit Conditions".
  c.push_back(Make("ExitGroup", Kind::GroupBox, "ExitPage", 28, 15, 255, 96, "Saver Exit Conditions"));
  c.push_back(Make("MouseMoveCheck", Kind::CheckBox, "ExitGroup", 20, 21, 0, 0, "Mouse Move Event"));
  c.push_back(Make("MousePressCheck", Kind::CheckBox, "ExitGroup", 20, 45, 0, 0, "Mouse Button Press"));
  c.push_back(Make("KeyboardCheck", Kind::CheckBox, "ExitGroup", 20, 69, 0, 0, "Keyboard Button Press"));
  // In a Windows caption "&&" shows as one "&"; a single one would mark a shortcut key, as in
  // "&OK". The box sits on the page, not in the group, because it governs the boxes in the group.
  c.push_back(Make("ShowCursorCheck", Kind::CheckBox, "ExitPage", 40, 127, 0, 0,
                   "Show mouse cursor && Ignore mouse events"));
  c.push_back(Make("EscKeyCheck", Kind::CheckBox, "ExitPage", 40, 152, 0, 0, "Exit only when press ESC key "));

  // Page "Photos": the photo-frame settings.
  c.push_back(Make("PhotosGroup", Kind::GroupBox, "PhotosPage", 28, 15, 397, 150, "Photos"));
  c.push_back(Make("PanZoomCheck", Kind::CheckBox, "PhotosGroup", 14, 26, 0, 0, "Slow pan and zoom"));
  c.push_back(Make("PanZoomLabel", Kind::Label, "PhotosGroup", 180, 28, 0, 0, "Extra zoom (%):"));
  DialogControl amount = Make("PanZoomEdit", Kind::SpinEdit, "PhotosGroup", 300, 24, 49, 0);
  amount.minValue = 0;
  amount.maxValue = 50;
  c.push_back(amount);
  c.push_back(Make("BlurFillCheck", Kind::CheckBox, "PhotosGroup", 14, 62, 0, 0,
                   "Fill the screen around a picture with a blurred copy of it"));
  c.push_back(Make("CaptionFormatLabel", Kind::Label, "PhotosGroup", 14, 100, 0, 0, "Caption text:"));
  DialogControl format = Make("CaptionFormatCb", Kind::DropDown, "PhotosGroup", 110, 96, 260, 0);
  // Labels are added in the order of the choices, so that an item index is also a choice index.
  for (const auto& choice : CaptionFormatChoices()) format.items.push_back(choice.second);
  c.push_back(format);

  // Page "Readme": the text view fills the page.
  c.push_back(Make("memo1", Kind::TextView, "ReadmePage", 0, 0, 0, 0));

  // Under the pages.
  DialogControl powered = Make("_Textsevrin", Kind::Label, "", 30, 322, 0, 0, "- Powered by");
  powered.font.color = kGray;
  powered.font.colorSet = true;
  c.push_back(powered);
  DialogControl builder = Make("_TextWebsite", Kind::LinkLabel, "", 95, 322, 0, 0, BuilderFooter());
  // The hint is more than a tool tip: _TextWebsiteClick opens whatever it holds.
  builder.hint = BuilderWebsite();
  // Looks like a link only when it leads somewhere.
  builder.handCursor = !BuilderWebsite().empty();
  builder.font.underline = !BuilderWebsite().empty();
  builder.font.color = kGray;
  builder.font.colorSet = true;
  c.push_back(builder);
  DialogControl ok = Make("_BtnOK", Kind::Button, "", 319, 315, 73, 25, "&OK");
  ok.isDefault = true;
  c.push_back(ok);
  c.push_back(Make("Button1", Kind::Button, "", 401, 315, 73, 25, "&Cancel"));
}

// An unknown name is a programming error and throws. The reference points into the model's control
// list, so it must not be kept across an insertion or removal there.
DialogControl& TDistributeConfigForm::Control(const std::string& name) {
  DialogControl* c = model_.Find(name);
  if (!c) throw std::logic_error("no control named " + name);
  return *c;
}

void TDistributeConfigForm::FormShow() {
  TSaverSetting& s = SaverSettings;
  model_.activePage = "OptionsPage";

  DialogControl& author = Control("AuthorLabel");
  DialogControl& website = Control("WebsiteLabel");
  author.caption = s.Author;
  website.caption = s.Website;
  Control("title_label").caption = s.ScrName;

  // Readme: beside the installed files, or the packaged item.
  DialogControl& memo = Control("memo1");
  // A missing readme is no error: the text view keeps the text it had, which after construction is
  // none. The NoUserSetting case below depends on this.
  if (!package::IsPackaged) {
    std::string readme = package::InstallDir + "readme.txt";
    if (util::FileExists(readme)) util::ReadFileBytes(readme, memo.text);
  } else {
    std::string readme = "readme.txt";
    if (package::ResolveMediaItem(readme)) util::ReadFileBytes(readme, memo.text);
  }
  memo.font = {};

  // A stored value beyond the list selects nothing. For example, 7 gives index -1, and OK then
  // stores 0, the first item.
  Control("sizeCb").itemIndex = s.ImageSize < 4 ? s.ImageSize : -1;
  Control("sequenceCb").itemIndex = s.ImageSequence < 3 ? s.ImageSequence : -1;
  DialogControl& interval = Control("IntervalEdit");
  // An interval of 5000 is shown as 1000, and OK stores the 1000.
  interval.value = std::clamp(s.ImageInterval, interval.minValue, interval.maxValue);
  DialogControl& speed = Control("SpeedEdit");
  speed.value = std::clamp(s.EffectSpeed2, speed.minValue, speed.maxValue);

  // The caption switch appears when captions are placed, or when the data
  // file names captions for single pictures; showing it places them at the
  // bottom of the screen unless a place is set.
  DialogControl& caption = Control("CaptionCheck");
  caption.visible = s.CaptionPosition != 0;
  if (!caption.visible) {
    // The data file is asked for caption names only when no position is set; otherwise the box is
    // visible already and CaptionNameList is left alone.
    CaptionNameList = package::SaverDataFile().Keys("captions");
    if (!CaptionNameList.empty()) caption.visible = true;
  }
  if (caption.visible && s.CaptionPosition == 0) s.CaptionPosition = 3;
  // Ticked from the setting even while hidden: OK copies the tick back, and
  // a hidden box must not switch captions off for a later version of the
  // saver that places them.
  caption.checked = !s.ForceHideCaption;

  DialogControl& music = Control("PlayMusicCheck");
  DialogControl& rss = Control("RssCheck");
  // Music and RSS boxes appear only when there is something to play or show. Their ticks are set
  // even when hidden, because OK reads them back regardless.
  music.visible = !s.MusicList.empty();
  rss.visible = !s.FeedList.empty();
  music.checked = s.PlayMusic;
  rss.checked = s.UseFeed;
  // Without the RSS row the caption switch moves up into it.
  if (!rss.visible && caption.visible && music.visible) caption.top -= 15;

  Control("MouseMoveCheck").checked = s.MouseMove;
  Control("MousePressCheck").checked = s.MousePress;
  Control("KeyboardCheck").checked = s.KeyboardPress;
  Control("ShowCursorCheck").checked = s.ShowCursor;
  Control("EscKeyCheck").checked = s.OnlyEscKeyExit;
  // Must follow the ticks of ShowCursorCheck and EscKeyCheck above, from which it works out what
  // is enabled.
  ShowCursorCheckClick();

  // Photos: a format of the data file that is none of the choices is offered
  // as it stands, so that OK keeps it.
  Control("PanZoomCheck").checked = s.PanZoom;
  DialogControl& panZoomAmount = Control("PanZoomEdit");
  panZoomAmount.value = std::clamp(s.PanZoomAmount, panZoomAmount.minValue, panZoomAmount.maxValue);
  // Only 1 counts as the blurred fill; OK writes back 1 or 0.
  Control("BlurFillCheck").checked = s.BackgroundFill == 1;
  DialogControl& format = Control("CaptionFormatCb");
  const auto& choices = CaptionFormatChoices();
  // Drops an extra entry left by an earlier call, so that repeated calls do not pile up entries.
  format.items.resize(choices.size());
  format.itemIndex = -1;
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (choices[i].first == s.CaptionFormat) format.itemIndex = int(i);
  if (format.itemIndex < 0) {
    // With five choices the extra entry gets index 5. OK sees that 5 is past the choices and
    // stores the item's own text instead of looking up a value.
    format.items.push_back(s.CaptionFormat);
    format.itemIndex = int(format.items.size() - 1);
  }

  Control("_TextWebsite").visible = !s.HideSevrinText;
  Control("_Textsevrin").visible = !s.HideSevrinText;

  // Leaves just the readme to the user. The test for an empty text needs the readme to have been
  // loaded above.
  if (s.NoUserSetting) {
    Control("OptionsPage").tabVisible = false;
    Control("ExitPage").tabVisible = false;
    Control("PhotosPage").tabVisible = false;
    if (memo.text.empty()) Control("ReadmePage").tabVisible = false;
    model_.activePage = "ReadmePage";  // the last page
  }

  model_.hintPauseMs = 100;

  // The link shows its address without "http://", the tool tip in full.
  website.hint = website.caption;
  if (StartsWithNoCase(website.caption, "http://")) website.caption = website.caption.substr(7, 100);

  // With both an address and an e-mail, the author's name becomes the mail link and the website
  // label keeps the site. With an e-mail alone, the website label carries it. With neither, the
  // author's name moves down into the empty link row, from 36 to 51. A website alone needs no
  // change.
  if (!s.ScrEmail.empty() && !s.Website.empty()) {
    author.font = website.font;
    author.handCursor = website.handCursor;
    // HandleClick accepts clicks on the author label only with this flag set.
    author.clickable = true;
    author.hint = "mailto:" + s.ScrEmail;
  } else if (!s.ScrEmail.empty()) {
    website.hint = "mailto:" + s.ScrEmail;
    website.caption = s.ScrEmail;
  } else if (s.Website.empty()) {
    author.top = website.top;
  }

  DialogControl& banner = Control("BannerImage");
  if (package::ResolveMediaItem(s.Build_BannerImage)) {
    if (s.Build_UseBanner) {
      bool loaded = true;
      try {
        // The decoded picture is discarded: the call only tests that the file can be read, and the
        // dialog receives the path.
        platform::Service<platform::PictureDecoder>::Get().Decode(s.Build_BannerImage,
                                                                  FormatOf(s.Build_BannerImage));
      } catch (const std::exception&) {
        loaded = false;
      }
      if (!loaded) {
        banner.visible = false;
      } else {
        banner.picturePath = s.Build_BannerImage;
        if (s.Build_HideTitle) {
          // In front of the title: after it in drawing order.
          auto& c = model_.controls;
          auto at = std::find_if(c.begin(), c.end(), [](const DialogControl& x) { return x.name == "BannerImage"; });
          // Copied first because erase destroys the element. Removing and inserting also shifts
          // the list, so the references taken earlier in this function must not be used after this
          // point.
          DialogControl moved = *at;
          c.erase(at);
          // Searched after the erase, when positions have changed. As built, the banner is at 0
          // and WebsiteLabel at 4; the erase moves the label to 3 and the banner goes in at 4, in
          // front of the whole header.
          auto after = std::find_if(c.begin(), c.end(), [](const DialogControl& x) { return x.name == "WebsiteLabel"; });
          c.insert(after + 1, moved);
        }
        // Looked up again, since the banner may have just moved and the earlier reference would
        // then show another control.
        DialogControl& b = Control("BannerImage");
        b.hint = s.Build_BannerTips;
        b.visible = true;
        b.handCursor = !s.Build_BannerURL.empty();
      }
    } else {
      banner.visible = false;
    }
  }

  // Fetched by name rather than through the references above, for the same reason.
  Control("WebsiteLabel").alignRight = true;
  Control("WebsiteLabel").rightEdge = kLinkRightEdge;
  Control("AuthorLabel").alignRight = true;
  Control("AuthorLabel").rightEdge = kLinkRightEdge;
}

// Changes only whether the boxes can be used, not their ticks, so OK stores the ticks of disabled
// boxes as well and they return when enabled again.
void TDistributeConfigForm::ShowCursorCheckClick() {
  bool enabled = !Control("ShowCursorCheck").checked && !Control("EscKeyCheck").checked;
  Control("MouseMoveCheck").enabled = enabled;
  Control("MousePressCheck").enabled = enabled;
  Control("KeyboardCheck").enabled = enabled;
}

void TDistributeConfigForm::_BtnOKClick() {
  TSaverSetting& s = SaverSettings;
  // Nothing selected is index -1, which the cast alone would turn into 255; max makes it 0.
  s.ImageSize = std::uint8_t(std::max(0, Control("sizeCb").itemIndex));
  s.ImageSequence = std::uint8_t(std::max(0, Control("sequenceCb").itemIndex));
  s.ImageInterval = Control("IntervalEdit").value;
  s.EffectSpeed2 = Control("SpeedEdit").value;
  s.PlayMusic = Control("PlayMusicCheck").checked;
  s.UseFeed = Control("RssCheck").checked;
  // The box says "show" while the setting says "hide", so the value is inverted here and in
  // FormShow.
  s.ForceHideCaption = !Control("CaptionCheck").checked;
  s.MouseMove = Control("MouseMoveCheck").checked;
  s.MousePress = Control("MousePressCheck").checked;
  s.KeyboardPress = Control("KeyboardCheck").checked;
  s.ShowCursor = Control("ShowCursorCheck").checked;
  s.OnlyEscKeyExit = Control("EscKeyCheck").checked;
  s.PanZoom = Control("PanZoomCheck").checked;
  s.PanZoomAmount = Control("PanZoomEdit").value;
  s.BackgroundFill = Control("BlurFillCheck").checked ? 1 : 0;
  {
    // An index within the choices stores that choice's value, not its label. An index past them is
    // the entry FormShow added, whose text is the format itself. With no selection the setting
    // keeps its value.
    const DialogControl& format = Control("CaptionFormatCb");
    const auto& choices = CaptionFormatChoices();
    if (format.itemIndex >= 0 && std::size_t(format.itemIndex) < choices.size())
      s.CaptionFormat = choices[std::size_t(format.itemIndex)].first;
    else if (format.itemIndex >= 0 && std::size_t(format.itemIndex) < format.items.size())
      s.CaptionFormat = format.items[std::size_t(format.itemIndex)];
  }
  SaveDataFile();
  if (package::IsPackaged) SaveRegistryOverrides();
  // Comes last, so that an exception from either save skips it and the dialog stays open.
  model_.closed = true;
}

void TDistributeConfigForm::Button1Click() { model_.closed = true; }

void TDistributeConfigForm::_TextWebsiteClick(const std::string& sender) {
  // Uses the hint, not the caption, which may have lost its scheme. Both link labels and the
  // author label come through here, told apart by the sender's name.
  const std::string& target = Control(sender).hint;
  if (target.empty()) return;
  platform::Service<platform::Process>::Get().OpenUrl(target);
}

void TDistributeConfigForm::BannerImageClick() {
  // Works on a copy, so the scheme added below does not end up in the settings.
  std::string url = SaverSettings.Build_BannerURL;
  if (url.empty()) return;
  if (url.find("://") == std::string::npos) url = "http://" + url;
  platform::Service<platform::Process>::Get().OpenUrl(url);
}

// Names not listed here are ignored; drop-downs and spin edits need no handler because OK reads
// their state from the model.
void TDistributeConfigForm::HandleClick(const std::string& name) {
  if (name == "MouseMoveCheck" || name == "MousePressCheck" || name == "KeyboardCheck" ||
      name == "ShowCursorCheck" || name == "EscKeyCheck") {
    ShowCursorCheckClick();
  } else if (name == "_BtnOK") {
    // An exception from storing is turned into a message here. The closed flag is then still
    // unset, so the user can try again or cancel.
    try {
      _BtnOKClick();
    } catch (const std::exception& e) {
      platform::Service<platform::ConfigDialog>::Get().ShowError(e.what());
    }
  } else if (name == "Button1") {
    Button1Click();
  } else if (name == "WebsiteLabel" || name == "_TextWebsite" ||
             (name == "AuthorLabel" && Control("AuthorLabel").clickable)) {
    _TextWebsiteClick(name);
  } else if (name == "BannerImage") {
    BannerImageClick();
  }
}

void TDistributeConfigForm::HandleClose() { Button1Click(); }

// Does not fill the controls itself, so FormShow must have been called before. Both callbacks hold
// a pointer to this form, which therefore has to outlive the dialog.
void TDistributeConfigForm::ShowModal() {
  platform::Service<platform::ConfigDialog>::Get().Run(
      model_, [this](const std::string& name) { HandleClick(name); }, [this] { HandleClose(); });
}

}  // namespace settings
