/*
 * Checks how the saver's settings are gathered from three sources: built-in defaults, the data
 * file and, for packaged savers, per-user registry values. A test first puts files and registry
 * values in place, then starts the saver at a path, calls LoadSettings and inspects the globals it
 * filled. Those globals outlive a load, so a test that loads more than once calls ResetSaverState
 * in between. Saving is checked in the other direction, by changing the fields in memory, writing
 * them out and loading the result again.
 */
#include <algorithm>

#include "package/SaverFixture.h"
#include "platform/Registry.h"
#include "settings/Settings.h"

using platform::RegistryRoot;
using settings::SaverSettings;
using settings::TEffectSet;

namespace {

class SettingsTest : public SaverFixture {
 protected:
  void SetUp() override {
    SaverFixture::SetUp();
    // The settings are global, so values left by an earlier test could otherwise pass for loaded
    // ones. SaverKind is put back for the same reason, as one test sets it to 1.
    SaverSettings = settings::TSaverSetting{};
    settings::SaverKind = 0;
  }
  // An unpackaged saver <root>/bin/Holiday.scr with this data file beside it.
  void LoadUnpackaged(const std::string& dataText, const std::string& program = "bin/Holiday.scr") {
    // The data file keeps the name Holiday.002 whatever the program is called, and must be on disk
    // before LoadSettings runs.
    Write(util::ExtractFilePath(program) + "Holiday.002", dataText);
    StartAs(Write(program, "ENGINE"));
    package::SaverDataFile().Clear();
    settings::LoadSettings();
  }
  // Values are stored under the saver's file name, extension included, so they reach only a saver
  // started under that name. Call it before LoadSettings, which is when they are read.
  void Override(const std::string& saverFile, const std::string& name, std::int32_t v) {
    platform::Service<platform::Registry>::Get()
        .OpenKey(RegistryRoot::CurrentUser, "\\Software\\Brenvaltek\\" + saverFile, true)
        ->WriteInteger(name, v);
  }
  // Turns the set into an ascending list, so that a failed comparison prints style numbers. Bits
  // from 176 up would not be seen.
  static std::vector<int> Styles(const TEffectSet& set) {
    std::vector<int> v;
    for (int i = 0; i < 176; ++i)
      if (set.test(size_t(i))) v.push_back(i);
    return v;
  }
};

TEST_F(SettingsTest, EffectSetsNeedACommaAfterEveryValue) {
  // A value counts only once its comma is reached, so "1,2,3" loses the 3. Text and numbers
  // outside 0 to 175 are skipped without ending the list: "180,-1,172," still gives 172. A space
  // before a number is accepted, one between number and comma is not.
  struct Case {
    const char* text;
    std::vector<int> styles;
  } cases[] = {
      {"1,2,3", {1, 2}}, {"", {}},          {"5,abc,7,", {5, 7}}, {"180,-1,172,", {172}},
      {",,0,", {0}},     {"175,176,", {175}}, {" 9,", {9}}, {"9 ,", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Styles(settings::ParseEffectSet(c.text)), c.styles) << c.text;
  EXPECT_EQ(settings::ParseEffectSet(settings::kDefaultUseEffects).count(), 105u);
}

TEST_F(SettingsTest, AMissingDataFileGivesEveryDefault) {
  // No Holiday.002 is written here, so loading has only the defaults to go on.
  StartAs(Write("bin/Holiday.scr", "ENGINE"));
  settings::LoadSettings();
  const settings::TSaverSetting defaults;
  const auto& s = SaverSettings;
  EXPECT_EQ(s.ScrName, "Screensaver Setting");
  EXPECT_EQ(s.ImageInterval, 3);
  EXPECT_EQ(s.ImageSequence, 1);
  EXPECT_EQ(s.CaptionFontName, "MS Sans Serif");
  EXPECT_EQ(s.CaptionFontColor, 16777215);
  EXPECT_EQ(s.Build_BannerImage, "sevrinbanner.jpg");
  EXPECT_EQ(s.UseEffects, defaults.UseEffects);
  EXPECT_EQ(s.UseEffects.count(), 105u);
  EXPECT_EQ(s.Back_Image_Path, package::InstallDir + "background" + util::PathDelim);
  EXPECT_EQ(s.TempImagePath, package::AppDataDir + "tempimagefile");
  EXPECT_TRUE(s.PictureList.empty());
  EXPECT_EQ(settings::MoveAllowance, 20);
  EXPECT_EQ(settings::RssTemplatePath, At("bin/sample/rss_template.htm"));  // as the resolver left it
}

TEST_F(SettingsTest, KeysAreReadWithTheirTypesAndSpecialRules) {
  // Section and key names are matched regardless of case, as [SET], useeffects and [caption] show.
  LoadUnpackaged(
      "[SET]\r\nImageInterval=7\r\nScrName=Beach Days\r\nImageSize=258\r\nBackgroundColor=0x00FF00\r\n"
      "PlayMusic=0\r\nMouseMove=5\r\nBlogInterval=soon\r\nuseeffects=1,2,3\r\nMediaPlayerMp3=0\r\n"
      "Back_Image_Path=D:\\bg\\\r\n[caption]\r\nPosition=7\r\nX=-4\r\nFontName=Arial\r\n");
  const auto& s = SaverSettings;
  EXPECT_EQ(s.ImageInterval, 7);
  EXPECT_EQ(s.ScrName, "Beach Days");
  EXPECT_EQ(s.ImageSize, 2);  // low 8 bits
  EXPECT_EQ(s.BackgroundColor, 0x00FF00);
  EXPECT_FALSE(s.PlayMusic);
  // A nonzero number counts as true, not just 1.
  EXPECT_TRUE(s.MouseMove);
  EXPECT_EQ(s.BlogInterval, 12);  // not a number: the default
  EXPECT_EQ(Styles(s.UseEffects), (std::vector<int>{1, 2}));
  EXPECT_FALSE(settings::UseMciForMp3);
  EXPECT_EQ(s.Back_Image_Path, "D:\\bg\\");
  // 7 lies outside the accepted positions, so the field falls back to 0.
  EXPECT_EQ(s.CaptionPosition, 0);
  EXPECT_EQ(s.CaptionX, -4);
  EXPECT_EQ(s.CaptionFontName, "Arial");
  // The range is checked on the whole number before it is narrowed: the low 8 bits of 261 are 5, a
  // valid position, yet the result is 0.
  for (auto [text, expected] : {std::pair{"-1", 0}, {"5", 5}, {"1", 1}, {"0", 0}, {"261", 0}}) {
    package::ResetSaverState();
    LoadUnpackaged(std::string("[Caption]\r\nPosition=") + text + "\r\n");
    EXPECT_EQ(SaverSettings.CaptionPosition, expected) << text;
  }
}

TEST_F(SettingsTest, SavingWritesEveryWrittenFieldAndKeepsEverythingElse) {
  const std::string original =
      "; the builder's comment\r\n[Set]\r\nAuthor=Ann\r\nUnknownKey=stays\r\nImageInterval=4\r\n"
      "[Pictures]\r\na.jpg=1\r\n[effects]\r\na.jpg=1,2,\r\n";
  LoadUnpackaged(original);
  // Change every field that is written back to a value unlike its default.
  auto& s = SaverSettings;
  int n = 0;
  // Fields that are not written back are changed too; otherwise the second loop could not tell
  // that saving left them out. The counter makes integers and strings distinct, while bytes stay
  // between 1 and 5 (n = 7 gives 3). Lists and effect sets match no branch and keep their loaded
  // values.
  for (const auto& f : settings::SaverSettingFields()) {
    ++n;
    std::visit(
        [&](auto member) {
          using T = std::remove_cvref_t<decltype(s.*member)>;
          if constexpr (std::is_same_v<T, bool>) s.*member = !(s.*member);
          else if constexpr (std::is_same_v<T, std::int32_t>) s.*member = 1000 + n;
          else if constexpr (std::is_same_v<T, std::uint8_t>) s.*member = std::uint8_t(n % 5 + 1);
          else if constexpr (std::is_same_v<T, std::string>) s.*member = "value " + std::to_string(n);
        },
        f.member);
  }
  // A copy is needed because s refers to the global, which is reset before the reload.
  const settings::TSaverSetting changed = s;
  settings::SaveDataFile();

  std::string saved = Read(package::DataFilePath);
  EXPECT_NE(saved.find("; the builder's comment\r\n[Set]\r\nAuthor=Ann\r\nUnknownKey=stays\r\n"), std::string::npos);
  EXPECT_NE(saved.find("[Pictures]\r\na.jpg=1\r\n[effects]\r\na.jpg=1,2,\r\n"), std::string::npos);

  SaverSettings = settings::TSaverSetting{};
  package::ResetSaverState();
  // The program is only located, not written again, so the load reads the file just saved.
  StartAs(At("bin/Holiday.scr"));
  settings::LoadSettings();
  for (const auto& f : settings::SaverSettingFields()) {
    std::visit(
        [&](auto member) {
          using T = std::remove_cvref_t<decltype(s.*member)>;
          if constexpr (!std::is_same_v<T, settings::MediaList> && !std::is_same_v<T, TEffectSet>) {
            // Written fields must come back as changed. The others must differ from the change,
            // since the file still holds their old value; fields with an empty section name are
            // not compared.
            if (f.written) {
              EXPECT_EQ(SaverSettings.*member, changed.*member) << f.name;
            } else if (*f.section) {
              EXPECT_NE(SaverSettings.*member, changed.*member) << f.name;  // kept as read
            }
          }
        },
        f.member);
  }
  EXPECT_EQ(SaverSettings.Author, "Ann");
}

TEST_F(SettingsTest, SavingIntoAnUnwritableFileIsSilent) {
  // Loading needs a good path, so the path is broken only afterwards, just before the save.
  LoadUnpackaged("[Set]\r\nImageInterval=4\r\n");
  package::DataFilePath = At("no/such/folder/Holiday.002");
  SaverSettings.ImageInterval = 9;
  EXPECT_NO_THROW(settings::SaveDataFile());
  EXPECT_EQ(SaverSettings.ImageInterval, 9);
}

TEST_F(SettingsTest, MediaListsAndShufflesFollowTheSettings) {
  std::string pictures = "[Pictures]\r\n";
  // With 40 entries, a shuffle that happens to restore the original order is practically
  // impossible.
  for (int i = 0; i < 40; ++i) pictures += "p" + std::to_string(i) + ".jpg=1\r\n";
  LoadUnpackaged("[Set]\r\nImageSequence=0\r\nWebSequence=2\r\n" + pictures +
                 "[Music]\r\nm.mp3=1\r\n[Web]\r\nw1=1\r\nw2=1\r\n[feeds]\r\nN=http://n\r\n");
  std::vector<std::string> inOrder;
  for (int i = 0; i < 40; ++i) inOrder.push_back("p" + std::to_string(i) + ".jpg");
  EXPECT_EQ(SaverSettings.PictureList, inOrder);
  EXPECT_EQ(SaverSettings.MusicList, std::vector<std::string>{"m.mp3"});
  // Only the size is checked, because two shuffled entries may well land in their original order.
  EXPECT_EQ(SaverSettings.WebList.size(), 2u);
  // A feed is listed by its key, not by the address after the equals sign.
  EXPECT_EQ(SaverSettings.FeedList, std::vector<std::string>{"N"});

  package::ResetSaverState();
  LoadUnpackaged("[Set]\r\nImageSequence=2\r\n" + pictures);
  EXPECT_NE(SaverSettings.PictureList, inOrder);
  auto sorted = SaverSettings.PictureList;
  std::sort(sorted.begin(), sorted.end());
  // The expected list needs sorting as well: as text, p10.jpg comes before p2.jpg. Equal sorted
  // lists show that the shuffle neither lost nor repeated a picture.
  auto expected = inOrder;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sorted, expected);
}

TEST_F(SettingsTest, RegistryOverridesApplyToPackagedSaversOnly) {
  std::string data = "[Set]\r\nImageInterval=4\r\nImageSequence=1\r\n[Pictures]\r\n";
  for (int i = 0; i < 40; ++i) data += "p" + std::to_string(i) + ".jpg=1\r\n";
  Override("Holiday.scr", "ImageInterval", 11);
  Override("Holiday.scr", "ImageSequence", 2);
  Override("Holiday.scr", "CaptionForceHide", 0);
  Override("Holiday.scr", "FlashSize", 3);  // not read for an image saver
  Override("Holiday.scr", "MouseMoveExit", 1);

  LoadUnpackaged(data);  // unpackaged: ignored
  EXPECT_EQ(SaverSettings.ImageInterval, 4);
  EXPECT_FALSE(SaverSettings.ForceHideCaption);

  package::ResetSaverState();
  StartAs(MakeSaver("s/Holiday.scr", "Holiday.002", data, {}));
  settings::LoadSettings();
  EXPECT_EQ(SaverSettings.ImageInterval, 11);
  EXPECT_TRUE(SaverSettings.ForceHideCaption);  // the stored value says "shown" = 0
  EXPECT_TRUE(SaverSettings.MouseMove);
  EXPECT_EQ(SaverSettings.FlashSize, 0);
  // The data file says 1, so the override has to be in place before the picture list is ordered.
  EXPECT_EQ(SaverSettings.ImageSequence, 2);
  EXPECT_EQ(SaverSettings.PictureList.size(), 40u);
  EXPECT_NE(SaverSettings.PictureList.front() + SaverSettings.PictureList.back(), "p0.jpgp39.jpg");  // shuffled at load

  // Renamed, the saver has a fresh key.
  package::ResetSaverState();
  // Clears the overridden values of the previous load, so that the 4 can only come from the data
  // file.
  SaverSettings = settings::TSaverSetting{};
  StartAs(MakeSaver("s/Beach.scr", "Holiday.002", data, {}));
  settings::LoadSettings();
  EXPECT_EQ(SaverSettings.ImageInterval, 4);
}

TEST_F(SettingsTest, OverridesAreChosenByKindAndStopAtAValueOfTheWrongType) {
  const std::string data = "[Set]\r\nImageSize=1\r\nEffectSpeed2=2\r\nFlashSize=1\r\n";
  struct Case {
    const char* file;
    int kind;
  };
  Override("Flash Show.scr", "FlashSize", 3);
  Override("Flash Show.scr", "ImageSize", 3);
  // The kind must be set before loading, as it selects which overrides are read: for 1 FlashSize
  // is taken and ImageSize ignored.
  settings::SaverKind = 1;
  StartAs(MakeSaver("s/Flash Show.scr", "Holiday.002", data, {}));
  settings::LoadSettings();
  EXPECT_EQ(SaverSettings.FlashSize, 3);
  EXPECT_EQ(SaverSettings.ImageSize, 1);

  package::ResetSaverState();
  settings::SaverKind = 0;
  auto key = platform::Service<platform::Registry>::Get().OpenKey(RegistryRoot::CurrentUser,
                                                                   "\\Software\\Brenvaltek\\Holiday.scr", true);
  key->WriteInteger("UseFeed", 1);
  key->WriteInteger("BackgroundColor", 255);
  // Reading stops here. UseFeed and BackgroundColor come earlier in the loader's order and keep
  // their overrides; ImageSize and EffectSpeed2 come later and keep the data file's 1 and 2.
  // ImageInterval is in neither place, so it stays at its default of 3.
  key->WriteString("ImageInterval", "9");  // text where a number belongs
  key->WriteInteger("ImageSize", 3);
  key->WriteInteger("EffectSpeed2", 5);
  StartAs(MakeSaver("s/Holiday.scr", "Holiday.002", data, {}));
  settings::LoadSettings();
  EXPECT_TRUE(SaverSettings.UseFeed);
  EXPECT_EQ(SaverSettings.BackgroundColor, 255);
  EXPECT_EQ(SaverSettings.ImageInterval, 3);
  EXPECT_EQ(SaverSettings.ImageSize, 1);
  EXPECT_EQ(SaverSettings.EffectSpeed2, 2);
}

TEST_F(SettingsTest, PackagedSaverLoadsItsDataAndTemplatesFromThePackage) {
  StartAs(MakeSaver("s/Holiday.scr", "Holiday.002",
                    "[Set]\r\nScrName=Packed\r\n[Pictures]\r\na.jpg=1\r\n(Resource) helper.txt=1\r\n",
                    {{"a.jpg", "A"}, {"rss_template.htm", "<t/>", false}, {"helper.txt", "H"}}));
  settings::LoadSettings();
  EXPECT_EQ(SaverSettings.ScrName, "Packed");
  // The "(Resource)" entry is unpacked to the work folder but does not become a picture.
  EXPECT_EQ(SaverSettings.PictureList, std::vector<std::string>{"a.jpg"});
  EXPECT_EQ(settings::RssTemplatePath, package::WorkDir + "rss_template.htm");
  EXPECT_EQ(Read(settings::RssTemplatePath), "<t/>");
  EXPECT_EQ(settings::RssListPath, package::WorkDir + "rss_list.htm");  // missing, as the resolver left it
  EXPECT_EQ(Read(package::WorkDir + "helper.txt"), "H");
}

TEST_F(SettingsTest, ADamagedDataArchiveGivesDefaultSettings) {
  std::string saver = MakeSaver("s/Holiday.scr", "Holiday.002", "[Set]\r\nScrName=Packed\r\nImageInterval=9\r\n", {});
  std::string bytes = Read(saver);
  // Overwrites 15 bytes, from 40 to 26 before the end. The last 25 stay intact, and the saver is
  // still recognised as packaged although its data can't be read.
  for (size_t i = bytes.size() - 40; i < bytes.size() - 25; ++i) bytes[i] = char(0xA5);
  util::WriteFileBytes(saver, bytes);
  StartAs(saver);
  settings::LoadSettings();
  EXPECT_TRUE(package::IsPackaged);
  EXPECT_EQ(SaverSettings.ScrName, "Screensaver Setting");
  EXPECT_EQ(SaverSettings.ImageInterval, 3);
}

}  // namespace
