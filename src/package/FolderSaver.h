// The settings of a saver that plays a folder of pictures, and the data
// file that says them: what "saverkit folder" packs into a saver, and what
// the engine plays in XScreenSaver's hack mode from the flags XScreenSaver's
// settings pane gives it.
#pragma once

#include <string>
#include <vector>

namespace package {

struct FolderSaverOptions {
  std::string folder;      // with or without a trailing delimiter
  std::string name;        // the saver's name ("" = none written)
  int intervalSeconds = 10;
  std::string effects;     // "" or "all": the engine's default styles; "none"; or "N,N,..."
  int sizeMode = 0;        // 0 optimization, 1 original, 2 stretch, 3 fullscreen
  bool captions = false;   // the file name under each picture
  bool shuffle = false;    // a random order, each picture once per round
  std::string captionFormat;  // CaptionFormat ("" = the captions as always)
  bool blurFill = false;      // BackgroundFill=1: a blurred copy of the picture behind it
  int panZoomAmount = -1;     // PanZoom with this PanZoomAmount (0 to 50); -1 = off
};

// A size mode by name (optimization, original, stretch, fullscreen) or
// number (0-3); throws std::runtime_error naming the choices.
int SizeModeOf(const std::string& text);
// The styles as the data file writes them ("0," for none; "N,N," for a
// list of styles 1 to 172); "" for "all". Throws std::runtime_error for a
// style that does not exist or an empty list.
std::string EffectsOf(const std::string& text);
// The data file of a folder saver (CR LF lines); the folder is its one
// picture entry, "=" in it written as "**".
std::string FolderSaverData(const FolderSaverOptions& options);

}  // namespace package
