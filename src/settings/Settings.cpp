/*
 * Fills the process-wide settings record from the data file, lays registry values over it and
 * writes it back. Load and save walk the same field table and visit each member pointer, so the
 * C++ type of a field picks the read or write call. The full load has a fixed order: paths and
 * data file, then the keys, then the registry overrides of a packaged saver, then the media lists,
 * and last the shuffles, which depend on sequence values the overrides may have changed.
 */
#include "settings/Settings.h"

#include "package/Package.h"
#include "package/WorkingFolders.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/Service.h"
#include "util/Files.h"
#include "util/Random.h"
#include "util/Text.h"

namespace settings {

std::vector<std::string> CaptionNameList;

// Collects the numbers of a comma-separated list; duplicates just set the same bit again.
// "5,200,7" gives the set {5}: 200 is out of range and 7 has no comma behind it.
TEffectSet ParseEffectSet(const std::string& text) {
  TEffectSet set;
  size_t pos = 0;
  // Every value must be followed by a comma: what follows the last one is ignored.
  for (size_t comma; (comma = text.find(',', pos)) != std::string::npos; pos = comma + 1) {
    std::int32_t v;
    // The range test has to come before set(), because std::bitset throws for a position past its
    // end and a negative number would turn into a huge size_t. A piece that is no number is
    // skipped and the scan goes on.
    if (util::TryStrToInt(std::string_view(text).substr(pos, comma - pos), v) && v >= 0 && v <= 175) set.set(size_t(v));
  }
  return set;
}

// The table is written by hand, and the compiler does not compare it with the record: a field
// added to TSaverSetting without a row here is neither loaded nor saved by the two walks.
const std::vector<FieldInfo>& SaverSettingFields() {
// The member's identifier serves as both the name and the key, so renaming such a member also
// changes the key looked up in existing data files.
#define SET(f, w) FieldInfo{#f, "Set", #f, w, &TSaverSetting::f}
// The key is passed separately because it differs from the member name, as with "FontName" for
// CaptionFontName.
#define CAP(f, key) FieldInfo{#f, "Caption", key, true, &TSaverSetting::f}
// The empty section makes LoadDataFile skip the row, and the false flag keeps SaveDataFile away
// from it.
#define NOKEY(f) FieldInfo{#f, "", "", false, &TSaverSetting::f}
  // Built on the first call and kept for the run, so the returned reference stays valid.
  static const std::vector<FieldInfo> fields = {
      NOKEY(FeedList), SET(UseFeed, true), SET(RandomFeed, true), SET(BlogInterval, true),
      SET(BlogListBlendValue, true), SET(BlogBlendValue, true), SET(BlogListCustomized, true),
      SET(BlogListShow, true), SET(BlogListWidth, true), SET(BlogShow, true), SET(BlogAutoScroll, true),
      SET(HookApplete, true), NOKEY(PictureList), SET(ImageSize, true), SET(AllowReverseTransition, true),
      SET(ClearOldImage, true), SET(ImageInterval, true), SET(BackgroundColor, true), SET(PicturePath, true),
      NOKEY(MusicList), SET(PlayMusic, true), SET(RandomMusic, true), SET(LoopMusic, true), SET(MusicPath, true),
      SET(EffectSpeed2, true), FieldInfo{"UseEffects", "set", "useeffects", false, &TSaverSetting::UseEffects},
      CAP(ForceHideCaption, "ForceHide"), CAP(CaptionPosition, "Position"), CAP(CaptionX, "X"), CAP(CaptionY, "Y"),
      CAP(CaptionFontName, "FontName"), CAP(CaptionFontSize, "FontSize"), CAP(CaptionFontColor, "FontColor"),
      CAP(CaptionFontBold, "FontBold"), CAP(CaptionFontItalic, "FontItalic"),
      CAP(CaptionFontUnderline, "FontUnderline"), CAP(CaptionFontStrikeout, "FontStrikeout"),
      SET(PanZoom, true), SET(PanZoomAmount, true), SET(BackgroundFill, true), SET(CaptionFormat, true),
      SET(MouseMove, true), SET(MousePress, true), SET(KeyboardPress, true), SET(ShowCursor, true),
      SET(OnlyEscKeyExit, true), NOKEY(FlashList), SET(FlashSize, true), SET(FlashQuality, true),
      SET(FlashColor, true), SET(FlashMute, true), SET(FlashStopTime, true), SET(FlashDownloadTime, true),
      SET(FlashPreview, true), NOKEY(VideoList), SET(VideoSize, true), SET(VideoMute, true),
      SET(VideoDownloadTime, true), SET(VideoShowStatus, true), SET(VideoControlBar, true),
      SET(VideoPreview, true), NOKEY(WebList), SET(WebImage, true), SET(WebSound, true), SET(WebVideo, true),
      SET(WebScript, true), SET(WebActiveX, true), SET(WebOffline, true), SET(WebOnline, true),
      SET(WebHideScrollBar, true), SET(WebInterval, true), SET(WebShowStatus, true), SET(WebLastPage, true),
      SET(WebLinkExit, true), SET(WebAutoScroll, true), SET(ScrName, true), SET(RandomPosition, true),
      SET(BuildName, true), SET(BuildAuthor, true), SET(BuildWebsite, true), SET(BuildEmail, true),
      SET(IconFile, true), SET(ImageEncrypt, true), SET(HideSevrinText, true), SET(Build_NotCreateIcons, true),
      SET(Build_DisableSetupPrompt, true), SET(NoUserSetting, true), NOKEY(TempImagePath),
      SET(Back_Mode_UseColor, true), SET(Back_Image_UseTiled, true), SET(Back_Image_Filename, true),
      SET(Back_Image_Path, true), SET(Author, false), SET(Website, false), SET(ScrEmail, false),
      SET(MediaPlayerMp3, true), SET(TransparentMode, true), SET(TransparentModeColor, true),
      SET(ShowSplash, true), SET(SplashImage, true), SET(ImageSameMonitor, true), SET(FlashSameMonitor, true),
      SET(VideoSameMonitor, true), SET(WebSameMonitor, true), SET(ImageSequence, true), SET(FlashSequence, true),
      SET(VideoSequence, true), SET(WebSequence, true), SET(Build_UseBanner, false), SET(Build_HideTitle, false),
      SET(Build_BannerTips, false), SET(Build_BannerURL, false), SET(Build_BannerImage, false),
      SET(Build_UseStaticPreview, false), SET(Build_StaticImage, false), SET(Build_ReadmeText, true),
      SET(WebImageMinSize, true), SET(WebImageSilentMode, true),
  };
#undef SET
#undef CAP
#undef NOKEY
  return fields;
}

void BuildFeedList() { package::BuildFeedList(SaverSettings.FeedList); }

// Overwrites each keyed field, whatever the record held before, so it has to run ahead of
// LoadRegistryOverrides.
void LoadDataFile() {
  BuildFeedList();
  // Both names are set back to the bare file name before resolving, so a repeated load does not
  // resolve a path that was already resolved.
  RssTemplatePath = "rss_template.htm";
  package::ResolveMediaItem(RssTemplatePath);
  RssListPath = "rss_list.htm";
  package::ResolveMediaItem(RssListPath);

  const util::IniDocument& data = package::SaverDataFile();
  // Fallbacks come from a fresh record and not from SaverSettings: a key missing from the data
  // file returns to its default even if the run has changed the field since.
  const TSaverSetting defaults;
  TSaverSetting& s = SaverSettings;
  for (const FieldInfo& f : SaverSettingFields()) {
    // Rows without a section are the media lists and TempImagePath, which other steps of the load
    // fill.
    if (!*f.section) continue;
    // The lambda is instantiated for each type the variant can hold, and "if constexpr" drops the
    // branches that would not compile for that type. MediaList has no branch, so such a member
    // would be left untouched.
    std::visit(
        [&](auto member) {
          using T = std::remove_cvref_t<decltype(s.*member)>;
          if constexpr (std::is_same_v<T, bool>) {
            s.*member = data.ReadBool(f.section, f.key, defaults.*member);
          } else if constexpr (std::is_same_v<T, std::int32_t>) {
            s.*member = data.ReadInteger(f.section, f.key, defaults.*member);
          } else if constexpr (std::is_same_v<T, std::uint8_t>) {
            // A key value of 258 is therefore stored as 2, and -1 as 255.
            s.*member = std::uint8_t(data.ReadInteger(f.section, f.key, defaults.*member));  // low 8 bits
          } else if constexpr (std::is_same_v<T, std::string>) {
            s.*member = data.ReadString(f.section, f.key, defaults.*member);
          } else if constexpr (std::is_same_v<T, TEffectSet>) {
            // The fallback is the constant's text, since the record holds its default only as a
            // parsed set.
            s.*member = ParseEffectSet(data.ReadString(f.section, f.key, kDefaultUseEffects));
          }
        },
        f.member);
  }
  // Read a second time at full width, because the loop has already cut the value to 8 bits: 257
  // would have become 1 and passed as a valid position. Here it fails the range test and gives 0,
  // as does anything else outside 1 to 5.
  std::int32_t position = data.ReadInteger("Caption", "Position", 0);
  s.CaptionPosition = std::uint8_t(position >= 1 && position <= 5 ? position : 0);
  // Read again because this default depends on InstallDir, which is known only at run time; the
  // loop could offer no more than the record's own default.
  s.Back_Image_Path = data.ReadString("Set", "Back_Image_Path", package::InstallDir + "background" + util::PathDelim);
  // Copying here is early enough, although the registry overrides come later: none of them touches
  // MediaPlayerMp3.
  UseMciForMp3 = s.MediaPlayerMp3;
}

// Saves the record as it stands, including values that came from the registry overrides. The data
// document in memory is changed first, so it keeps the new values even when writing the file
// fails.
void SaveDataFile() {
  try {
    util::IniDocument& data = package::SaverDataFile();
    const TSaverSetting& s = SaverSettings;
    for (const FieldInfo& f : SaverSettingFields()) {
      // Keys of unmarked rows are not touched, so the document keeps what it holds for them.
      if (!f.written) continue;
      std::visit(
          [&](auto member) {
            using T = std::remove_cvref_t<decltype(s.*member)>;
            // There is no branch for MediaList or TEffectSet. A row of those types marked as
            // written would be passed over silently.
            if constexpr (std::is_same_v<T, bool>) data.WriteBool(f.section, f.key, s.*member);
            else if constexpr (std::is_same_v<T, std::int32_t>) data.WriteInteger(f.section, f.key, s.*member);
            else if constexpr (std::is_same_v<T, std::uint8_t>) data.WriteInteger(f.section, f.key, s.*member);
            else if constexpr (std::is_same_v<T, std::string>) data.WriteString(f.section, f.key, s.*member);
          },
          f.member);
    }
    // One write after the loop, so an exception while the fields are being set leaves the file on
    // disk as it was.
    data.SaveToFile(package::DataFilePath);
  } catch (const std::exception&) {
    // The values stay in memory.
  }
}

namespace {
// One bit per engine kind, equal to 1 shifted left by SaverKind: kind 2 gives 4, which is kVideo.
// kAll is the four bits together.
enum Kinds : unsigned { kAll = 0xF, kImage = 1, kFlash = 2, kVideo = 4, kWeb = 8 };
// One registry value that may replace a field: its name, the mask of kinds that read it, and the
// field it goes to.
struct Override {
  const char* value;
  unsigned kinds;
  FieldMember member;
  // Looked at for bool fields only. "CaptionForceHide" uses it: a stored 0 sets ForceHideCaption,
  // and any other number clears it.
  bool inverted;
};

// In reading order: the values for every kind, then the kind's own group
// ("PlayMusic" is read for images and, last of its group, for web savers).
const std::vector<Override>& Overrides() {
  using S = TSaverSetting;
  // Two rows may share a value name if their masks differ, as a run has just one kind bit and so
  // reads only one of them.
  static const std::vector<Override> table = {
      {"UseFeed", kAll, &S::UseFeed, false},
      {"RandomFeed", kAll, &S::RandomFeed, false},
      {"BlogInterval", kAll, &S::BlogInterval, false},
      {"HookApplete", kAll, &S::HookApplete, false},
      {"MouseMoveExit", kAll, &S::MouseMove, false},
      {"MousePressExit", kAll, &S::MousePress, false},
      {"KeyboardPressExit", kAll, &S::KeyboardPress, false},
      {"ShowCursor", kAll, &S::ShowCursor, false},
      {"OnlyEscKeyExit", kAll, &S::OnlyEscKeyExit, false},
      {"BackgroundColor", kImage, &S::BackgroundColor, false},
      {"ImageInterval", kImage, &S::ImageInterval, false},
      {"ImageSize", kImage, &S::ImageSize, false},
      {"ImageSequence", kImage, &S::ImageSequence, false},
      {"EffectSpeed2", kImage, &S::EffectSpeed2, false},
      {"PlayMusic", kImage, &S::PlayMusic, false},
      {"CaptionForceHide", kImage, &S::ForceHideCaption, true},
      {"PanZoom", kImage, &S::PanZoom, false},
      {"PanZoomAmount", kImage, &S::PanZoomAmount, false},
      {"BackgroundFill", kImage, &S::BackgroundFill, false},
      {"FlashSequence", kFlash, &S::FlashSequence, false},
      {"FlashSize", kFlash, &S::FlashSize, false},
      {"FlashQuality", kFlash, &S::FlashQuality, false},
      {"FlashColor", kFlash, &S::FlashColor, false},
      {"FlashDownloadTime", kFlash, &S::FlashDownloadTime, false},
      {"FlashMute", kFlash, &S::FlashMute, false},
      {"VideoSequence", kVideo, &S::VideoSequence, false},
      {"VideoSize", kVideo, &S::VideoSize, false},
      {"VideoMute", kVideo, &S::VideoMute, false},
      {"VideoDownloadTime", kVideo, &S::VideoDownloadTime, false},
      {"VideoShowStatus", kVideo, &S::VideoShowStatus, false},
      {"VideoControlBar", kVideo, &S::VideoControlBar, false},
      {"WebSequence", kWeb, &S::WebSequence, false},
      {"WebInterval", kWeb, &S::WebInterval, false},
      {"WebOffline", kWeb, &S::WebOffline, false},
      {"WebOnline", kWeb, &S::WebOnline, false},
      {"WebHideScrollBar", kWeb, &S::WebHideScrollBar, false},
      {"WebShowStatus", kWeb, &S::WebShowStatus, false},
      {"WebLastPage", kWeb, &S::WebLastPage, false},
      {"WebLinkExit", kWeb, &S::WebLinkExit, false},
      {"WebAutoScroll", kWeb, &S::WebAutoScroll, false},
      {"BlogAutoScroll", kWeb, &S::BlogAutoScroll, false},
      {"PlayMusic", kWeb, &S::PlayMusic, false},
  };
  return table;
}
}  // namespace

// The key is named after the program's file name, so a renamed copy of the saver reads a different
// key.
void LoadRegistryOverrides() {
  std::string program = platform::Service<platform::Paths>::Get().ProgramPath();
  auto key = platform::Service<platform::Registry>::Get().OpenKey(
      platform::RegistryRoot::CurrentUser, "\\Software\\Brenvaltek\\" + util::ExtractFileName(program), false);
  // Without a key the values from the data file stand.
  if (!key) return;
  // The mask keeps the shift within the four kind bits: 3 gives 8 (kWeb), and 5 would wrap to 1
  // and give 2 (kFlash).
  unsigned kind = 1u << (SaverKind & 3);
  // The try surrounds the whole loop, so a value that throws also skips the rows after it and the
  // caption format. The table order thus decides which values have been taken by then.
  try {
    for (const Override& o : Overrides()) {
      if (!(o.kinds & kind)) continue;
      std::optional<std::int32_t> v = key->ReadInteger(o.value);  // a value of another type ends the step
      // An absent value leaves the field as the data file set it.
      if (!v) continue;
      std::visit(
          [&](auto member) {
            using T = std::remove_cvref_t<decltype(SaverSettings.*member)>;
            if constexpr (std::is_same_v<T, bool>) SaverSettings.*member = o.inverted ? *v == 0 : *v != 0;
            else if constexpr (std::is_same_v<T, std::int32_t>) SaverSettings.*member = *v;
            else if constexpr (std::is_same_v<T, std::uint8_t>) SaverSettings.*member = std::uint8_t(*v);
          },
          o.member);
    }
    // The caption format is the one text among the overrides.
    if (kind & kImage)
      if (std::optional<std::string> format = key->ReadString("CaptionFormat")) SaverSettings.CaptionFormat = *format;
  } catch (const std::exception&) {
    // Values read before the bad one keep their new values.
  }
}

// Rearranges the lists themselves, so it has to run after they are built. Any other sequence value
// leaves a list in its built order, and MusicList is not handled here.
void ApplyListShuffles() {
  TSaverSetting& s = SaverSettings;
  if (s.ImageSequence == 2) package::ShuffleList(s.PictureList);
  if (s.FlashSequence == 2) package::ShuffleList(s.FlashList);
  if (s.VideoSequence == 2) package::ShuffleList(s.VideoList);
  if (s.WebSequence == 2) package::ShuffleList(s.WebList);
}

void LoadSettings() {
  // Seeds the shared generator before the shuffles at the end of the load.
  util::SharedRandom::Randomize();
  TSaverSetting& s = SaverSettings;
  MoveAllowance = 20;
  // Emptied first, so that a repeated load does not start from the entries of the previous one.
  s.PictureList.clear();
  s.MusicList.clear();
  s.FlashList.clear();
  s.VideoList.clear();
  s.WebList.clear();
  CaptionNameList.clear();
  package::ResolvePaths();
  // Has to follow ResolvePaths(). The field's table row has no section, so LoadDataFile does not
  // overwrite it.
  s.TempImagePath = package::TempImagePath;
  util::IniDocument& data = package::SaverDataFile();
  // A document that is already open is used as it stands, without reading the file again.
  if (!data.IsOpen()) {
    if (package::DataFilePath.empty()) data.SetText("");
    else data.LoadFromFile(package::DataFilePath);
  }

  LoadDataFile();
  // Placed after LoadDataFile so that the user's values win, and before the shuffles so that an
  // overridden sequence counts.
  if (package::IsPackaged) LoadRegistryOverrides();
  package::BuildMediaList("Pictures", s.PictureList);
  package::BuildMediaList("Music", s.MusicList);
  package::BuildMediaList("Flash", s.FlashList);
  package::BuildMediaList("Video", s.VideoList);
  package::BuildMediaList("Web", s.WebList);
  // Last, since it needs both the filled lists and the final sequence values.
  ApplyListShuffles();
}

}  // namespace settings
