// Loading the settings at start-up and writing them back.
#pragma once

#include <string>

#include "settings/SaverSettings.h"

namespace settings {

// The whole settings load, once per run after OpenPackage: paths, the data
// file object, every key, the registry overrides (packaged savers), the
// media lists and their load-time shuffles.
void LoadSettings();
// Reads every key of the data file object into SaverSettings (and builds
// FeedList and resolves the two RSS templates first).
void LoadDataFile();
// Writes the fields marked W into the data file object and the object back
// to DataFilePath; every error is swallowed.
void SaveDataFile();
// Lays the user's values under "\Software\Brenvaltek\" + program file name
// over the record (packaged savers).
void LoadRegistryOverrides();
// Shuffles PictureList, FlashList, VideoList, WebList whose sequence is 2.
void ApplyListShuffles();
// Fills SaverSettings.FeedList from [feeds] / [usefeed].
void BuildFeedList();

}  // namespace settings
