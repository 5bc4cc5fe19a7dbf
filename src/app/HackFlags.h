// The flags the engine takes as a hack of XScreenSaver of its own (no saver
// packed into it, no data file beside it): XScreenSaver's settings pane
// turns the controls of the engine's description (imagesaver.xml) into
// these flags, and the engine plays the folder they name as a saver made by
// "saverkit folder" does.
#pragma once

#include <string>
#include <vector>

#include "package/FolderSaver.h"

namespace app {

// One flag: its name, whether a value follows it, and what it sets.
// New flags are new rows of the table (kHackFlags in HackFlags.cpp).
struct HackFlag {
  const char* name;
  bool takesValue;
  void (*apply)(package::FolderSaverOptions& options, const std::string& value);
};
const std::vector<HackFlag>& HackFlags();

// Reads the hack flags among the arguments (other arguments, such as
// "--root" and "--window-id ID", are left alone); true when there was one.
// Throws std::runtime_error for a flag without its value or with a value
// it does not take.
bool ReadHackFlags(const std::vector<std::string>& args, package::FolderSaverOptions& options);

// Before the settings load of a program without a packed saver: when the
// arguments hold hack flags, or the run plays in XScreenSaver's window and
// no data file lies beside the program, the data file of the run becomes
// the folder saver the flags describe (the user's Pictures folder when no
// folder is named).
void UseHackFlags(const std::vector<std::string>& args, bool hosted);

}  // namespace app
