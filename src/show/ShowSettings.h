// What the show reads from the settings, the media lists and the package,
// gathered in one place.
#pragma once

#include <bitset>
#include <optional>
#include <string>

#include "package/MediaLists.h"
#include "package/Package.h"
#include "package/WorkingFolders.h"
#include "settings/SaverSettings.h"

namespace show::cfg {

inline settings::TSaverSetting& Settings() { return settings::SaverSettings; }
inline package::MediaList& PictureList() { return settings::SaverSettings.PictureList; }
inline bool Resolve(std::string& name) { return package::ResolveMediaItem(name); }
inline bool IsPackaged() { return package::IsPackaged; }
inline const std::string& TempImagePath() { return settings::SaverSettings.TempImagePath; }
// A value of the data file, when the key exists.
inline std::optional<std::string> DataFileValue(const std::string& section, const std::string& key) {
  auto value = package::SaverDataFile().Find(section, key);
  if (!value) return std::nullopt;
  return std::string(*value);
}
inline std::bitset<176> ParseEffects(const std::string& text) { return settings::ParseEffectSet(text); }

}  // namespace show::cfg
