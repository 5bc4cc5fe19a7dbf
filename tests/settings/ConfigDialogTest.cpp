/*
 * Drives the settings dialog from stored settings to stored settings. A test writes a saver and
 * its data file, LoadSettings fills the global SaverSettings, FormShow copies that into the
 * controls, and clicks or a script then act on them. OK stores the result in the data file of an
 * unpackaged saver and in the user's registry key of a packaged one, and the tests read it back
 * from there. The order of load, FormShow and click matters, as each step works on what the one
 * before it left. Tests that loop over cases call SetUp again for each, because the settings are
 * shared globals.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "package/SaverFixture.h"
#include "platform/Registry.h"
#include "platform/headless/HeadlessConfigDialog.h"
#include "settings/ImageConfigFormP.h"
#include "settings/Settings.h"

using platform::RegistryRoot;
using settings::SaverSettings;
using settings::TDistributeConfigForm;

namespace {

// A 2 x 1 24-bit BMP file.
std::string TinyBmp() {
  const unsigned char bytes[] = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0,
                                 1, 0, 24, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 255, 0, 0, 0, 255, 0, 0, 0};
  // The length is passed explicitly because the data holds zero bytes, at which a string built
  // from the pointer alone would end.
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// Checks the nesting from both ends: the fill box names the group as its parent, and the group
// names the page.
void DialogControlCheck(TDistributeConfigForm& form) {
  EXPECT_EQ(form.Control("PhotosGroup").parent, "PhotosPage");
  EXPECT_EQ(form.Control("BlurFillCheck").parent, "PhotosGroup");
  EXPECT_EQ(form.Control("CaptionFormatCb").kind, platform::DialogControlKind::DropDown);
}

class ConfigDialogTest : public SaverFixture {
 protected:
  // Also called by hand between the cases of a test. Both globals outlive a test, so without the
  // reset a case would begin with what an earlier one loaded or saved.
  void SetUp() override {
    SaverFixture::SetUp();
    SaverSettings = settings::TSaverSetting{};
    settings::SaverKind = 0;
  }

  // An unpackaged saver <root>/bin/Holiday.scr with its data file beside it.
  void LoadUnpackaged(const std::string& dataText) {
    // Both files are written before LoadSettings runs, and they share the base name Holiday. The
    // path is kept so that a test can read the file again after OK.
    dataPath_ = Write("bin/Holiday.002", dataText);
    StartAs(Write("bin/Holiday.scr", "ENGINE"));
    settings::LoadSettings();
  }
  void LoadPackaged(const std::string& dataText, const std::vector<Item>& items = {}) {
    StartAs(MakeSaver("s/Holiday.scr", "Holiday.002", dataText, items));
    settings::LoadSettings();
    // Here the test does not choose the path of the data file; it takes the one the package code
    // holds once the settings are loaded.
    dataPath_ = package::DataFilePath;
  }
  // Gives null while the saver has no key, which tests use to show that nothing reached the
  // registry. The key is named after the saver's file, Holiday.scr.
  std::unique_ptr<platform::RegistryKey> UserKey() {
    return platform::Service<platform::Registry>::Get().OpenKey(RegistryRoot::CurrentUser,
                                                                "\\Software\\Brenvaltek\\Holiday.scr", false);
  }
  // A cast to a reference throws std::bad_cast if another kind of dialog is installed, so a wrong
  // setup fails the test at once instead of handing out a null pointer.
  static platform::headless::ScriptedConfigDialog& Dialog() {
    return dynamic_cast<platform::headless::ScriptedConfigDialog&>(
        platform::Service<platform::ConfigDialog>::Get());
  }
  static platform::headless::RecordedProcess& Process() {
    return dynamic_cast<platform::headless::RecordedProcess&>(platform::Service<platform::Process>::Get());
  }

  std::string dataPath_;
};

TEST_F(ConfigDialogTest, TheDialogHasEveryControlAtItsPlace) {
  TDistributeConfigForm form;
  const auto& m = form.Model();
  EXPECT_EQ(m.caption, "Image Saver Setting");
  EXPECT_EQ(m.clientWidth, 503);
  EXPECT_EQ(m.clientHeight, 350);
  EXPECT_EQ(m.fontName, "MS Sans Serif");

  struct Place {
    const char* name;
    const char* parent;
    int left, top, width, height;
    const char* caption;
  };
  // An empty parent means that the control lies on the form itself. BannerImage has the box of
  // Shape1, 18 to 486 across and 14 to 74 down, which encloses title_label at 28 to 256 and 24 to
  // 50. Whichever comes later in the model therefore matters for what is seen.
  const Place places[] = {
      {"Shape1", "", 18, 14, 468, 60, ""},
      {"title_label", "", 28, 24, 228, 26, ""},
      {"BannerImage", "", 18, 14, 468, 60, ""},
      {"PageControl1", "", 17, 85, 468, 220, ""},
      {"sizeCb", "ImageOptionsGroup", 85, 28, 92, 0, ""},
      {"sequenceCb", "ImageOptionsGroup", 85, 64, 92, 0, ""},
      {"EffectsGroup", "OptionsPage", 230, 15, 195, 98, "Effects"},
      {"SpeedEdit", "EffectsGroup", 132, 28, 49, 0, ""},
      {"IntervalEdit", "EffectsGroup", 132, 64, 49, 0, ""},
      {"PlayMusicCheck", "OptionsPage", 296, 125, 0, 0, "Play background music"},
      {"RssCheck", "OptionsPage", 296, 141, 0, 0, "Display RSS content"},
      {"CaptionCheck", "OptionsPage", 296, 157, 0, 0, "Show Image Caption"},
      {"ExitGroup", "ExitPage", 28, 15, 255, 96, "Saver Exit Conditions"},
      {"MouseMoveCheck", "ExitGroup", 20, 21, 0, 0, "Mouse Move Event"},
      {"MousePressCheck", "ExitGroup", 20, 45, 0, 0, "Mouse Button Press"},
      {"KeyboardCheck", "ExitGroup", 20, 69, 0, 0, "Keyboard Button Press"},
      {"ShowCursorCheck", "ExitPage", 40, 127, 0, 0, "Show mouse cursor && Ignore mouse events"},
      {"EscKeyCheck", "ExitPage", 40, 152, 0, 0, "Exit only when press ESC key "},
      {"_Textsevrin", "", 30, 322, 0, 0, "- Powered by"},
      {"_BtnOK", "", 319, 315, 73, 25, "&OK"},
      {"Button1", "", 401, 315, 73, 25, "&Cancel"},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.name);
    const platform::DialogControl* c = m.Find(p.name);
    // Stops the test on a missing control, since the lines below use the pointer.
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->parent, p.parent);
    EXPECT_EQ(c->left, p.left);
    EXPECT_EQ(c->top, p.top);
    EXPECT_EQ(c->width, p.width);
    EXPECT_EQ(c->height, p.height);
    EXPECT_EQ(c->caption, p.caption);
  }
  // In a caption a single & marks the access key and is dropped for display, while && stands for
  // one visible &.
  EXPECT_EQ(platform::DisplayCaption(m.Find("ShowCursorCheck")->caption), "Show mouse cursor & Ignore mouse events");
  EXPECT_EQ(platform::DisplayCaption("&OK"), "OK");
  EXPECT_EQ(m.Find("sizeCb")->items, (std::vector<std::string>{"Optimization", "Original", "Stretch", "Fullscreen"}));
  EXPECT_EQ(m.Find("sequenceCb")->items, (std::vector<std::string>{"In order", "Shuffle", "Intelligent"}));
  EXPECT_EQ(m.Find("title_label")->font.name, "Comic Sans MS");
  EXPECT_EQ(m.Find("title_label")->font.points, 14);
  EXPECT_TRUE(m.Find("_BtnOK")->isDefault);
  EXPECT_EQ(m.Find("_TextWebsite")->hint, settings::BuilderWebsite());
  // The foot names the engine, not a placeholder address.
  EXPECT_EQ(m.Find("_TextWebsite")->caption.find(settings::BuilderName()), 0u);
  EXPECT_EQ(m.Find("_TextWebsite")->caption.find("example"), std::string::npos);
  EXPECT_EQ(settings::BuilderWebsite().find("example"), std::string::npos);

  // The pages in their order.
  std::vector<std::string> pages;
  // The order of the tabs is the order in which the page controls stand in the model, so moving
  // one in the list moves its tab.
  for (const auto& c : m.controls)
    if (c.kind == platform::DialogControlKind::Page) pages.push_back(c.caption);
  EXPECT_EQ(pages, (std::vector<std::string>{"Options", "Exit Conditions", "Photos", "Readme"}));
}

TEST_F(ConfigDialogTest, CaptionSwitchFollowsPositionAndCaptionsSection) {
  struct Case {
    const char* data;
    bool visible, ticked;
    const char* storedPosition;   // [Caption] Position after OK
    const char* storedForceHide;  // [Caption] ForceHide after OK
  };
  // The box is ticked when ForceHide is not 1. It shows when Position is not 0 or when there are
  // captions; in the third case Position is absent from the data, and OK writes it as 3.
  const Case cases[] = {
      // A hidden box keeps the setting as it was.
      {"[Caption]\r\nPosition=0\r\n", false, true, "0", "0"},
      {"[Caption]\r\nPosition=0\r\nForceHide=1\r\n", false, false, "0", "1"},
      {"[captions]\r\na.jpg=Beach\r\n", true, true, "3", "0"},
      {"[Caption]\r\nForceHide=1\r\n[captions]\r\na.jpg=Beach\r\n", true, false, "3", "1"},
      {"[Caption]\r\nPosition=2\r\n", true, true, "2", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    SetUp();
    LoadUnpackaged(c.data);
    TDistributeConfigForm form;
    form.FormShow();
    EXPECT_EQ(form.Control("CaptionCheck").visible, c.visible);
    EXPECT_EQ(form.Control("CaptionCheck").checked, c.ticked);
    form._BtnOKClick();
    util::IniDocument saved;
    saved.LoadFromFile(dataPath_);
    // The default "?" tells a key that was not written from one with a stored value.
    EXPECT_EQ(saved.ReadString("Caption", "Position", "?"), c.storedPosition);
    EXPECT_EQ(saved.ReadString("Caption", "ForceHide", "?"), c.storedForceHide);
  }
}

TEST_F(ConfigDialogTest, MusicAndRssBoxesShowForTheirListsAndTheCaptionMovesUp) {
  struct Case {
    bool music, feeds;
    int captionTop;
  };
  // The caption box moves from 157 to 142 in one case: music without feeds, when the RSS box at
  // 141 is hidden and leaves its place free. With neither list it stays at 157.
  const Case cases[] = {{false, false, 157}, {true, false, 142}, {true, true, 157}, {false, true, 157}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.music) + std::to_string(c.feeds));
    SetUp();
    // PlayMusic and UseFeed get opposite values, and both ticks are checked in every case, so a
    // hidden box must still carry its setting. Position=1 keeps the caption box visible
    // throughout.
    std::string data = "[Set]\r\nPlayMusic=0\r\nUseFeed=1\r\n[Caption]\r\nPosition=1\r\n";
    if (c.music) data += "[Music]\r\nsong.mp3=1\r\n";
    if (c.feeds) data += "[feeds]\r\nNews=http://example.com/rss\r\n";
    LoadUnpackaged(data);
    TDistributeConfigForm form;
    form.FormShow();
    EXPECT_EQ(form.Control("PlayMusicCheck").visible, c.music);
    EXPECT_EQ(form.Control("RssCheck").visible, c.feeds);
    EXPECT_FALSE(form.Control("PlayMusicCheck").checked);
    EXPECT_TRUE(form.Control("RssCheck").checked);
    EXPECT_TRUE(form.Control("CaptionCheck").visible);
    EXPECT_EQ(form.Control("CaptionCheck").top, c.captionTop);
  }
}

TEST_F(ConfigDialogTest, ExitBoxesAreDisabledButKeepTheirTicksAndValues) {
  // The ticks are mixed on purpose: code that cleared or set all boxes while disabling them would
  // change at least one.
  LoadUnpackaged("[Set]\r\nMouseMove=1\r\nMousePress=1\r\nKeyboardPress=0\r\n");
  TDistributeConfigForm form;
  form.FormShow();
  const char* boxes[] = {"MouseMoveCheck", "MousePressCheck", "KeyboardCheck"};
  for (const char* b : boxes) EXPECT_TRUE(form.Control(b).enabled) << b;

  for (const char* switchBox : {"EscKeyCheck", "ShowCursorCheck"}) {
    SCOPED_TRACE(switchBox);
    // HandleClick does not toggle a box. The test sets the new state first and then reports the
    // click, and the handler reacts to the state it finds.
    form.Control(switchBox).checked = true;
    form.HandleClick(switchBox);
    for (const char* b : boxes) EXPECT_FALSE(form.Control(b).enabled) << b;
    EXPECT_TRUE(form.Control("MouseMoveCheck").checked);
    EXPECT_TRUE(form.Control("MousePressCheck").checked);
    EXPECT_FALSE(form.Control("KeyboardCheck").checked);
    form.Control(switchBox).checked = false;
    form.HandleClick(switchBox);
    for (const char* b : boxes) EXPECT_TRUE(form.Control(b).enabled) << b;
  }

  // Disabled boxes are still saved.
  form.Control("EscKeyCheck").checked = true;
  form.HandleClick("EscKeyCheck");
  form.HandleClick("_BtnOK");
  EXPECT_TRUE(form.Closed());
  util::IniDocument saved;
  saved.LoadFromFile(dataPath_);
  EXPECT_EQ(saved.ReadString("Set", "MouseMove", ""), "1");
  EXPECT_EQ(saved.ReadString("Set", "MousePress", ""), "1");
  EXPECT_EQ(saved.ReadString("Set", "KeyboardPress", ""), "0");
  EXPECT_EQ(saved.ReadString("Set", "OnlyEscKeyExit", ""), "1");

  // A saver that starts with "Esc only" shows the boxes disabled at once.
  SetUp();
  LoadUnpackaged("[Set]\r\nOnlyEscKeyExit=1\r\n");
  TDistributeConfigForm again;
  again.FormShow();
  EXPECT_FALSE(again.Control("KeyboardCheck").enabled);
  // KeyboardPress is absent from the data, so this tick is the default, and it shows although the
  // box is disabled.
  EXPECT_TRUE(again.Control("KeyboardCheck").checked);
}

TEST_F(ConfigDialogTest, LinkAndEmailRules) {
  const std::string longHost(120, 'h');
  struct Case {
    std::string website, email;
    std::string linkCaption, linkHint;
    std::string authorHint;
    bool authorClickable;
    int authorTop;
  };
  const Case cases[] = {
      {"http://www.example.com/x", "", "www.example.com/x", "http://www.example.com/x", "", false, 36},
      {"HTTP://Example.com", "", "Example.com", "HTTP://Example.com", "", false, 36},
      {"https://secure.example", "", "https://secure.example", "https://secure.example", "", false, 36},
      {"http://" + longHost, "", longHost.substr(0, 100), "http://" + longHost, "", false, 36},
      {"", "me@example.com", "me@example.com", "mailto:me@example.com", "", false, 36},
      {"http://w.example", "me@example.com", "w.example", "http://w.example", "mailto:me@example.com", true, 36},
      {"", "", "", "", "", false, 51},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.website + " / " + c.email);
    SetUp();
    LoadUnpackaged("[Set]\r\nAuthor=Jane\r\nWebsite=" + c.website + "\r\nScrEmail=" + c.email + "\r\n");
    TDistributeConfigForm form;
    form.FormShow();
    const auto& link = form.Control("WebsiteLabel");
    const auto& author = form.Control("AuthorLabel");
    EXPECT_EQ(link.caption, c.linkCaption);
    EXPECT_EQ(link.hint, c.linkHint);
    EXPECT_EQ(author.caption, "Jane");
    EXPECT_EQ(author.hint, c.authorHint);
    EXPECT_EQ(author.clickable, c.authorClickable);
    EXPECT_EQ(author.font.underline, c.authorClickable);
    EXPECT_EQ(author.top, c.authorTop);
    EXPECT_TRUE(link.alignRight && author.alignRight);
    // Both labels are right-aligned at the same edge, so a caption of any length ends at 476 and
    // grows to the left.
    EXPECT_EQ(link.rightEdge, 476);
    EXPECT_EQ(author.rightEdge, 476);

    // A click opens the tool tip, never the shortened caption.
    Process().opened.clear();
    form.HandleClick("WebsiteLabel");
    // Clicked in every case, also when the label is not clickable; then nothing more may be
    // opened.
    form.HandleClick("AuthorLabel");
    std::vector<std::string> expected;
    // Links are recorded in the order of the clicks, so the website label's entry comes first.
    // With a website and an e-mail address the list holds two entries, with neither it is empty.
    if (!c.linkHint.empty()) expected.push_back(c.linkHint);
    if (c.authorClickable) expected.push_back(c.authorHint);
    EXPECT_EQ(Process().opened, expected);
  }
}

TEST_F(ConfigDialogTest, NoUserSettingHidesThePagesAndShowsTheReadme) {
  struct Case {
    bool readme;
    bool readmeTab;
  };
  for (const Case& c : {Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(c.readme);
    SetUp();
    // The readme is put beside the saver before loading, so it is in place whenever the form looks
    // for it.
    if (c.readme) Write("bin/readme.txt", "Read me first.\r\n");
    LoadUnpackaged("[Set]\r\nNoUserSetting=1\r\nHideSevrinText=1\r\n");
    TDistributeConfigForm form;
    form.FormShow();
    EXPECT_FALSE(form.Control("OptionsPage").tabVisible);
    EXPECT_FALSE(form.Control("ExitPage").tabVisible);
    EXPECT_FALSE(form.Control("PhotosPage").tabVisible);
    EXPECT_EQ(form.Control("ReadmePage").tabVisible, c.readmeTab);
    // The readme page is the active one even when its own tab is hidden for lack of a readme; the
    // form then shows a page with an empty text.
    EXPECT_EQ(form.Model().activePage, "ReadmePage");
    EXPECT_EQ(form.Control("memo1").text, c.readme ? "Read me first.\r\n" : "");
    EXPECT_FALSE(form.Control("_TextWebsite").visible);
    EXPECT_FALSE(form.Control("_Textsevrin").visible);
  }
  SetUp();
  LoadUnpackaged("[Set]\r\n");
  TDistributeConfigForm plain;
  plain.FormShow();
  // The counterpart: without NoUserSetting the dialog opens on the first page, and without
  // HideSevrinText the foot shows.
  EXPECT_EQ(plain.Model().activePage, "OptionsPage");
  EXPECT_TRUE(plain.Control("ReadmePage").tabVisible);
  EXPECT_TRUE(plain.Control("_TextWebsite").visible);
  EXPECT_EQ(plain.Model().hintPauseMs, 100);
}

TEST_F(ConfigDialogTest, OkInAnUnpackagedSaverWritesOnlyItsDataFile) {
  LoadUnpackaged("[Set]\r\nImageSize=0\r\nImageSequence=1\r\nImageInterval=3\r\nEffectSpeed2=3\r\nAuthor=Jane\r\n"
                 "[Caption]\r\nPosition=1\r\n[Music]\r\nsong.mp3=1\r\n");
  // The script plays the user and runs inside ShowModal, after FormShow has filled the controls;
  // run earlier, its values would be overwritten. It sets values directly in the model and clicks
  // where a handler has to run.
  Dialog().SetScript([](platform::DialogModel& m, const std::function<void(const std::string&)>& click) {
    m.Find("sizeCb")->itemIndex = 3;
    m.Find("sequenceCb")->itemIndex = 2;
    m.Find("IntervalEdit")->value = 42;
    m.Find("SpeedEdit")->value = 5;
    m.Find("PlayMusicCheck")->checked = false;
    m.Find("CaptionCheck")->checked = false;
    m.Find("ShowCursorCheck")->checked = true;
    click("ShowCursorCheck");
    click("_BtnOK");
  });
  TDistributeConfigForm form;
  form.FormShow();
  form.ShowModal();
  EXPECT_TRUE(form.Closed());
  // Closed() is true for every way out of the dialog; closedByUser tells closing the window from
  // leaving by a button.
  EXPECT_FALSE(Dialog().closedByUser);

  util::IniDocument saved;
  saved.LoadFromFile(dataPath_);
  EXPECT_EQ(saved.ReadString("Set", "ImageSize", ""), "3");
  EXPECT_EQ(saved.ReadString("Set", "ImageSequence", ""), "2");
  EXPECT_EQ(saved.ReadString("Set", "ImageInterval", ""), "42");
  EXPECT_EQ(saved.ReadString("Set", "EffectSpeed2", ""), "5");
  EXPECT_EQ(saved.ReadString("Set", "PlayMusic", ""), "0");
  EXPECT_EQ(saved.ReadString("Set", "ShowCursor", ""), "1");
  EXPECT_EQ(saved.ReadString("Caption", "ForceHide", ""), "1");
  EXPECT_EQ(saved.ReadString("Set", "Author", ""), "Jane");  // kept as read
  // An unpackaged saver has a data file of its own to write to, so OK must leave no key in the
  // registry.
  EXPECT_EQ(UserKey(), nullptr);
  EXPECT_TRUE(Dialog().errors.empty());
}

TEST_F(ConfigDialogTest, CancelAndClosingTheWindowStoreNothing) {
  const std::string data = "[Set]\r\nImageInterval=3\r\n";
  for (bool byButton : {true, false}) {
    SCOPED_TRACE(byButton);
    SetUp();
    LoadPackaged(data);
    // A packaged saver could store in two places, so the test compares the data file with this
    // copy and also looks for the registry key.
    std::string before = Read(dataPath_);
    Dialog().SetScript([byButton](platform::DialogModel& m, const std::function<void(const std::string&)>& click) {
      m.Find("IntervalEdit")->value = 99;
      m.Find("EscKeyCheck")->checked = true;
      click("EscKeyCheck");
      if (byButton) click("Button1");
    });
    TDistributeConfigForm form;
    form.FormShow();
    form.ShowModal();
    EXPECT_TRUE(form.Closed());
    // A script that ends without clicking a button counts as closing the window, so the flag is
    // the opposite of byButton.
    EXPECT_EQ(Dialog().closedByUser, !byButton);
    EXPECT_EQ(Read(dataPath_), before);
    // The edits live in the dialog's model until OK; the settings in memory must not have taken
    // the 99 either.
    EXPECT_EQ(SaverSettings.ImageInterval, 3);
    EXPECT_EQ(UserKey(), nullptr);
  }
}

TEST_F(ConfigDialogTest, OkInAPackagedSaverWritesTheRegistry) {
  // BackgroundColor comes from the data file and is not changed in the dialog, yet it must reach
  // the registry with the rest.
  LoadPackaged("[Set]\r\nBackgroundColor=255\r\nUseFeed=1\r\n[Caption]\r\nPosition=4\r\nForceHide=0\r\n");
  TDistributeConfigForm form;
  form.FormShow();
  form.Control("IntervalEdit").value = 8;
  form.Control("MouseMoveCheck").checked = true;
  form.Control("sizeCb").itemIndex = 1;
  form.HandleClick("_BtnOK");
  ASSERT_TRUE(form.Closed());

  auto key = UserKey();
  ASSERT_NE(key, nullptr);
  struct Value {
    // Some names differ from those in the data file: MouseMove there is MouseMoveExit here.
    const char* name;
    std::int32_t value;
  };
  // RssCheck is hidden without feeds but carries its tick through.
  const Value values[] = {{"MouseMoveExit", 1},  {"MousePressExit", 1}, {"KeyboardPressExit", 1},
                          {"ShowCursor", 0},     {"OnlyEscKeyExit", 0}, {"BackgroundColor", 255},
                          {"ImageInterval", 8},  {"ImageSize", 1},      {"ImageSequence", 1},
                          {"EffectSpeed2", 3},   {"PlayMusic", 1},      {"CaptionForceHide", 1},
                          {"UseFeed", 1}};
  // CaptionForceHide in the registry holds the tick of the caption box, the reverse of ForceHide
  // in the data file: ForceHide=0 ticks the box and is stored as 1. Values such as ImageSequence
  // and EffectSpeed2 are not in this data and show that defaults are written too.
  for (const Value& v : values) EXPECT_EQ(key->ReadInteger(v.name), v.value) << v.name;
  EXPECT_FALSE(key->ValueExists("FlashSize"));

  // Unticking the caption switch stores 0: captions hidden.
  SetUp();
  LoadPackaged("[Caption]\r\nPosition=4\r\n");
  TDistributeConfigForm again;
  again.FormShow();
  again.Control("CaptionCheck").checked = false;
  again.HandleClick("_BtnOK");
  EXPECT_EQ(UserKey()->ReadInteger("CaptionForceHide"), 0);
}

// The "Photos" page: the blurred fill and the caption text, stored with the
// other overrides and read back over the data file at the next start; a
// format of the data file that the page does not offer is kept by OK.
TEST_F(ConfigDialogTest, PhotosPageStoresPanZoomTheFillAndTheCaptionFormat) {
  LoadPackaged("[Set]\r\nCaptionFormat=%name% (%folder%)\r\n[Caption]\r\nPosition=1\r\n");
  TDistributeConfigForm form;
  form.FormShow();
  EXPECT_FALSE(form.Control("BlurFillCheck").checked);
  DialogControlCheck(form);
  const auto& items = form.Control("CaptionFormatCb").items;
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.back(), "%name% (%folder%)");
  // The foreign format was added as the last entry and selected, so an OK without any change
  // writes it back instead of replacing it with an offered one.
  EXPECT_EQ(form.Control("CaptionFormatCb").itemIndex, int(items.size() - 1));
  form.HandleClick("_BtnOK");
  // The registry holds the format's text, not its place in the list, so the stored value does not
  // depend on how many entries the list has.
  EXPECT_EQ(UserKey()->ReadString("CaptionFormat"), "%name% (%folder%)");
  EXPECT_EQ(UserKey()->ReadInteger("BackgroundFill"), 0);

  // Neither value is in the data file: OK writes the defaults, off and 15.
  EXPECT_EQ(UserKey()->ReadInteger("PanZoom"), 0);
  EXPECT_EQ(UserKey()->ReadInteger("PanZoomAmount"), 15);

  // Choosing "Date taken", the fill and the pan and zoom.
  TDistributeConfigForm again;
  again.FormShow();
  EXPECT_EQ(again.Control("PanZoomEdit").maxValue, 50);
  again.Control("PanZoomCheck").checked = true;
  again.Control("PanZoomEdit").value = 30;
  again.Control("BlurFillCheck").checked = true;
  // Entry 1 of the list stands for %date%, as the stored text below shows; reordering the formats
  // would break this step.
  again.Control("CaptionFormatCb").itemIndex = 1;
  again.HandleClick("_BtnOK");
  EXPECT_EQ(UserKey()->ReadString("CaptionFormat"), "%date%");
  EXPECT_EQ(UserKey()->ReadInteger("BackgroundFill"), 1);

  // The next start reads them over the data file.
  SaverSettings = settings::TSaverSetting{};
  // The settings in memory were just reset, so the new values can come from storage alone. The
  // data file still names the old format, and reading %date% shows that the registry is laid over
  // it.
  settings::LoadSettings();
  EXPECT_EQ(SaverSettings.CaptionFormat, "%date%");
  EXPECT_EQ(SaverSettings.BackgroundFill, 1);
  EXPECT_TRUE(SaverSettings.PanZoom);
  EXPECT_EQ(SaverSettings.PanZoomAmount, 30);
}

// A registry whose key opens but refuses every write.
class RefusingRegistry : public platform::Registry {
  struct Key : platform::RegistryKey {
    bool ValueExists(std::string_view) override { return false; }
    std::optional<std::int32_t> ReadInteger(std::string_view) override { return std::nullopt; }
    std::optional<std::string> ReadString(std::string_view) override { return std::nullopt; }
    std::vector<std::string> ValueNames() override { return {}; }
    // Both kinds of write throw, so saving fails whichever value comes first, and the form has to
    // turn the exception into a message.
    void WriteInteger(std::string_view, std::int32_t) override { throw std::runtime_error("access denied"); }
    void WriteString(std::string_view, std::string_view) override { throw std::runtime_error("access denied"); }
  };

 public:
  // Gives a key for every request, so the failure comes from the write and not from a key that
  // could not be opened.
  std::unique_ptr<platform::RegistryKey> OpenKey(RegistryRoot, std::string_view, bool) override {
    return std::make_unique<Key>();
  }
};

TEST_F(ConfigDialogTest, AFailingRegistryWriteShowsAnErrorAndKeepsTheDialogOpen) {
  LoadPackaged("[Set]\r\n");
  // Installed after loading, so the settings are read through the fixture's registry and only
  // saving meets the refusal.
  platform::Service<platform::Registry>::Install(std::make_unique<RefusingRegistry>());
  int clicksAfterError = 0;
  Dialog().SetScript([&](platform::DialogModel& m, const std::function<void(const std::string&)>& click) {
    click("_BtnOK");
    // The failed OK must leave the form open for another try; the click on Button1 below then
    // closes it as a cancel.
    EXPECT_FALSE(m.closed);
    ++clicksAfterError;
    click("Button1");
  });
  TDistributeConfigForm form;
  form.FormShow();
  form.ShowModal();
  // Proves that the script ran past the failed OK; otherwise the check inside it could be skipped
  // unnoticed.
  EXPECT_EQ(clicksAfterError, 1);
  ASSERT_EQ(Dialog().errors.size(), 1u);
  // Every write is refused, yet one message is expected for the whole save, and it must name the
  // value concerned.
  EXPECT_NE(Dialog().errors[0].find("MouseMoveExit"), std::string::npos);
  EXPECT_TRUE(form.Closed());
  EXPECT_FALSE(Dialog().closedByUser);
}

TEST_F(ConfigDialogTest, PackagedReadmeAndBanner) {
  struct Case {
    const char* set;
    std::string bannerBytes;
    bool visible, inFrontOfTitle, hand;
  };
  // The hand cursor needs an address. Build_HideTitle puts the banner in front of the title. Bytes
  // that are no picture leave the banner hidden, just as Build_UseBanner=0 does.
  const Case cases[] = {
      {"Build_UseBanner=1\r\nBuild_BannerURL=www.example.com\r\nBuild_BannerTips=Visit", TinyBmp(), true, false, true},
      {"Build_UseBanner=1\r\nBuild_HideTitle=1", TinyBmp(), true, true, false},
      {"Build_UseBanner=1", "not a picture", false, false, false},
      {"Build_UseBanner=0", TinyBmp(), false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    SetUp();
    LoadPackaged(std::string("[Set]\r\nBuild_BannerImage=banner.bmp\r\n") + c.set + "\r\n",
                 {{"banner.bmp", c.bannerBytes}, {"readme.txt", "Packed readme"}});
    TDistributeConfigForm form;
    form.FormShow();
    EXPECT_EQ(form.Control("memo1").text, "Packed readme");
    const auto& banner = form.Control("BannerImage");
    EXPECT_EQ(banner.visible, c.visible);
    EXPECT_EQ(banner.handCursor, c.hand);
    if (c.visible) {
      EXPECT_EQ(banner.picturePath, package::WorkDir + "banner.bmp");
    }
    auto& cs = form.Model().controls;
    auto index = [&](const char* name) {
      // The place in the list serves as the stacking order: a later control lies in front.
      return std::find_if(cs.begin(), cs.end(), [&](const auto& x) { return x.name == name; }) - cs.begin();
    };
    EXPECT_EQ(index("BannerImage") > index("title_label"), c.inFrontOfTitle);
  }
  // A click opens the banner's address, made a web address when it has no
  // scheme; without an address it does nothing.
  SetUp();
  LoadPackaged("[Set]\r\nBuild_BannerImage=banner.bmp\r\nBuild_UseBanner=1\r\nBuild_BannerURL=www.example.com\r\n",
               {{"banner.bmp", TinyBmp()}});
  TDistributeConfigForm form;
  form.FormShow();
  // No Build_BannerTips is set here, so the hint stays empty and does not fall back to the
  // address.
  EXPECT_EQ(form.Control("BannerImage").hint, "");
  form.HandleClick("BannerImage");
  // Changed after FormShow on purpose: the click must read the setting at that moment, not a copy
  // made when the form was shown. An address with a scheme of its own is opened as it is.
  SaverSettings.Build_BannerURL = "ftp://files.example.com";
  form.HandleClick("BannerImage");
  SaverSettings.Build_BannerURL = "";
  form.HandleClick("BannerImage");
  // Three clicks leave two entries, because the one with the empty address opens nothing.
  EXPECT_EQ(Process().opened, (std::vector<std::string>{"http://www.example.com", "ftp://files.example.com"}));
}

}  // namespace
