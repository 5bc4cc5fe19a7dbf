/*
 * Checks how command-line flags become the text of a folder saver's data file. app::ReadHackFlags
 * fills a FolderSaverOptions and tells whether it met a flag of its own, and
 * package::FolderSaverData turns the options into lines ending in CR LF. Values it cannot use are
 * reported by an exception.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/HackFlags.h"
#include "util/Files.h"

namespace {

// The flags XScreenSaver's settings pane makes of the description's
// controls, wherever they stand among the hack's own arguments, become the
// data file of a folder saver.
TEST(HackFlagsTest, TheSettingsPaneFlagsMakeTheFolderSaversDataFile) {
#ifdef _WIN32
  const std::string root = "C:\\srv\\";
#else
  const std::string root = "/srv/";
#endif
  // The folder line ends in the platform's delimiter even when the flag's value has none. An
  // equals sign in the folder name is written as "**", since the first "=" of a line ends its key:
  // "a=b" becomes "a**b".
  const std::string d(1, util::PathDelim);
  struct Case {
    std::vector<std::string> args;
    bool any;
    std::vector<std::string> lines;  // lines the data file holds
  } cases[] = {
      {{"--root"}, false, {"ImageInterval=10", "ImageSequence=0", "ImageSize=0", "Position=0"}},
      {{"--root", "--folder", root + "photos", "--interval", "8", "--captions", "--shuffle"},
       true,
       {root + "photos" + d + "=1", "ImageInterval=8", "ImageSequence=2", "Position=1"}},
      {{"--folder=" + root + "a=b", "--root", "--window-id", "0x2A", "--size-mode", "fullscreen"},
       true,
       {root + "a**b" + d + "=1", "ImageSize=3"}},
      {{"--effects", "none", "--root"}, true, {"useeffects=0,"}},
      {{"--effects", "59, 58", "--effects", "12"}, true, {"useeffects=12,"}},  // the last one wins
      {{"--effects", "all", "--size-mode", "original"}, true, {"ImageSize=1"}},
      {{"--captions", "--no-captions", "--shuffle", "--in-order"}, true, {"Position=0", "ImageSequence=0"}},
      // The photo options of the settings pane.
      {{"--caption-format", "%date%", "--fill", "blur", "--pan-zoom", "30"},
       true,
       {"CaptionFormat=%date%", "BackgroundFill=1", "PanZoom=1", "PanZoomAmount=30"}},
      {{"--pan-zoom=0"}, true, {"PanZoom=1", "PanZoomAmount=0"}},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& a : c.args) label += a + " ";
    SCOPED_TRACE(label);
    package::FolderSaverOptions options;
    // False for "--root" alone, because window flags are not counted as flags of this reader.
    EXPECT_EQ(app::ReadHackFlags(c.args, options), c.any);
    // Cases without a folder flag get a folder here, so that data can be made for them too.
    if (options.folder.empty()) options.folder = "/home/u/Pictures";
    const std::string data = package::FolderSaverData(options);
    // The line end is part of the search, so "ImageInterval=8" would not be found in
    // "ImageInterval=80".
    for (const std::string& line : c.lines) EXPECT_NE(data.find(line + "\r\n"), std::string::npos) << line << " in\n" << data;
    // Cases that name certain effects are left out, as their data must hold the key. "all" writes
    // no key, just like no flag at all.
    if (label.find("--effects") == std::string::npos || label.find("all") != std::string::npos) {
      EXPECT_EQ(data.find("useeffects"), std::string::npos);  // the engine's default styles
    }
  }
}

// Covers values out of range, words that are not known, lists without a number and flags whose
// value is missing at the end. For the pan-zoom amount 51 is refused, while 0 and 30 pass in the
// test above.
TEST(HackFlagsTest, AWrongValueEndsTheRunWithItsWord) {
  const std::vector<std::vector<std::string>> wrong = {
      {"--interval", "0"}, {"--interval", "ten"}, {"--interval"}, {"--effects", "173"},
      {"--effects", ","},  {"--size-mode", "huge"}, {"--folder"},
      {"--pan-zoom", "51"}, {"--pan-zoom", "much"}, {"--fill", "red"},
  };
  for (const auto& args : wrong) {
    package::FolderSaverOptions options;
    EXPECT_THROW(app::ReadHackFlags(args, options), std::runtime_error) << args[0];
  }
}

}  // namespace
