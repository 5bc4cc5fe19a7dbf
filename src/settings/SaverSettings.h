// The settings record of a run: every value the data file can set, with
// its default, in one process-wide record `SaverSettings`, plus the few
// values the settings load keeps beside it.
//
// Each field that comes from a data-file key bears that key's name; the
// [Caption] group carries the prefix "Caption" and "useeffects" is
// `UseEffects`. `SaverSettingFields()` describes every field (its key,
// section, type and whether `SaveDataFile` writes it back), so the loader,
// the writer and the tools walk one table.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "package/MediaLists.h"

namespace settings {

using package::MediaList;
// A set of transition styles 0..175.
using TEffectSet = std::bitset<176>;

// The 105 styles a data file without "useeffects" enables.
inline constexpr const char* kDefaultUseEffects =
    "59,58,70,69,82,83,81,80,84,85,6,5,23,22,7,8,14,15,31,32,113,112,111,110,114,115,116,65,66,76,77,100,102,101,"
    "103,106,107,104,105,67,68,78,79,108,109,86,88,87,89,93,91,92,90,96,97,94,95,98,99,16,17,33,34,123,124,125,"
    "126,60,61,71,72,63,62,73,74,75,64,11,12,28,29,53,54,55,57,24,25,45,44,46,43,117,118,127,129,128,133,132,131,"
    "130,135,134,142,143,144,";

TEffectSet ParseEffectSet(const std::string& text);

struct TSaverSetting {
  MediaList FeedList;
  bool UseFeed = false;
  bool RandomFeed = true;
  std::int32_t BlogInterval = 12;
  std::int32_t BlogListBlendValue = 200;
  std::int32_t BlogBlendValue = 250;
  bool BlogListCustomized = false;
  bool BlogListShow = true;
  std::int32_t BlogListWidth = 437;
  bool BlogShow = true;
  bool BlogAutoScroll = false;
  bool HookApplete = false;
  MediaList PictureList;
  std::uint8_t ImageSize = 0;
  bool AllowReverseTransition = false;
  bool ClearOldImage = false;
  std::int32_t ImageInterval = 3;
  std::int32_t BackgroundColor = 0;
  std::string PicturePath;
  MediaList MusicList;
  bool PlayMusic = true;
  bool RandomMusic = false;
  bool LoopMusic = true;
  std::string MusicPath;
  std::int32_t EffectSpeed2 = 3;
  TEffectSet UseEffects = ParseEffectSet(kDefaultUseEffects);
  bool ForceHideCaption = false;
  std::uint8_t CaptionPosition = 0;
  std::int32_t CaptionX = 10;
  std::int32_t CaptionY = 10;
  std::string CaptionFontName = "MS Sans Serif";
  std::int32_t CaptionFontSize = 9;
  std::int32_t CaptionFontColor = 16777215;
  bool CaptionFontBold = false;
  bool CaptionFontItalic = false;
  bool CaptionFontUnderline = false;
  bool CaptionFontStrikeout = false;
  // Photo-frame presentation, all off by default: slow pan and zoom while a
  // picture stays (extra zoom in percent, 0 to 50), a blurred copy of the
  // picture behind it instead of the background (1), and a caption made
  // from a format with fields (empty: the caption as it always was).
  bool PanZoom = false;
  std::int32_t PanZoomAmount = 15;
  std::int32_t BackgroundFill = 0;
  std::string CaptionFormat;
  bool MouseMove = false;
  bool MousePress = true;
  bool KeyboardPress = true;
  bool ShowCursor = false;
  bool OnlyEscKeyExit = false;
  MediaList FlashList;
  std::int32_t FlashSize = 0;
  std::int32_t FlashQuality = 1;
  std::int32_t FlashColor = 0;
  bool FlashMute = false;
  std::int32_t FlashStopTime = 10;
  std::int32_t FlashDownloadTime = 20;
  bool FlashPreview = true;
  MediaList VideoList;
  std::int32_t VideoSize = 0;
  bool VideoMute = false;
  std::int32_t VideoDownloadTime = 20;
  bool VideoShowStatus = false;
  bool VideoControlBar = false;
  bool VideoPreview = false;
  MediaList WebList;
  bool WebImage = true;
  bool WebSound = true;
  bool WebVideo = true;
  bool WebScript = true;
  bool WebActiveX = true;
  bool WebOffline = false;
  bool WebOnline = false;
  bool WebHideScrollBar = true;
  std::int32_t WebInterval = 10;
  bool WebShowStatus = true;
  bool WebLastPage = false;
  bool WebLinkExit = false;
  bool WebAutoScroll = false;
  std::string ScrName = "Screensaver Setting";
  bool RandomPosition = false;
  std::string BuildName;
  std::string BuildAuthor;
  std::string BuildWebsite;
  std::string BuildEmail;
  std::string IconFile;
  bool ImageEncrypt = false;
  bool HideSevrinText = false;
  bool Build_NotCreateIcons = false;
  bool Build_DisableSetupPrompt = false;
  bool NoUserSetting = false;
  std::string TempImagePath;  // AppDataDir + "tempimagefile", set by the load
  bool Back_Mode_UseColor = true;
  bool Back_Image_UseTiled = true;
  std::string Back_Image_Filename;
  std::string Back_Image_Path;  // default InstallDir + "background" + delimiter, set by the load
  std::string Author;
  std::string Website;
  std::string ScrEmail;
  bool MediaPlayerMp3 = true;
  bool TransparentMode = false;
  std::int32_t TransparentModeColor = 0;
  bool ShowSplash = false;
  std::string SplashImage;
  bool ImageSameMonitor = true;
  bool FlashSameMonitor = true;
  bool VideoSameMonitor = true;
  bool WebSameMonitor = true;
  std::uint8_t ImageSequence = 1;
  std::uint8_t FlashSequence = 0;
  std::uint8_t VideoSequence = 0;
  std::uint8_t WebSequence = 0;
  bool Build_UseBanner = false;
  bool Build_HideTitle = false;
  std::string Build_BannerTips;
  std::string Build_BannerURL;
  std::string Build_BannerImage = "sevrinbanner.jpg";
  bool Build_UseStaticPreview = false;
  std::string Build_StaticImage;
  std::string Build_ReadmeText;
  std::int32_t WebImageMinSize = 20;
  bool WebImageSilentMode = true;
};

// The one settings record of the run.
inline TSaverSetting SaverSettings;

// Kept beside the record by the settings load:
inline std::string RssTemplatePath;  // "rss_template.htm" as the resolver left it
inline std::string RssListPath;      // "rss_list.htm" as the resolver left it
// The settings dialog's caption names. Defined once in Settings.cpp: as an
// inline variable the 32-bit Windows linker met copies of different padding.
extern std::vector<std::string> CaptionNameList;
// The show window's mouse-move allowance; every settings load sets it to 20.
inline int MoveAllowance = 20;
// MP3 files play through the media player (true) or the MPEG decoder; the
// music part reads it, the load copies "MediaPlayerMp3" into it.
inline bool UseMciForMp3 = true;
// Engine kind from the program path (0 image, 1 flash, 2 video, 3 web); the
// command line sets it, the registry overrides read by it.
inline std::uint8_t SaverKind = 0;

// How a field of the record is read, written and shown.
using FieldMember = std::variant<bool TSaverSetting::*, std::int32_t TSaverSetting::*, std::uint8_t TSaverSetting::*,
                                 std::string TSaverSetting::*, MediaList TSaverSetting::*, TEffectSet TSaverSetting::*>;
struct FieldInfo {
  const char* name;     // field name
  const char* section;  // "" for fields without a key
  const char* key;
  bool written;         // SaveDataFile writes it back
  FieldMember member;
};
// Every field in declaration order.
const std::vector<FieldInfo>& SaverSettingFields();

}  // namespace settings
