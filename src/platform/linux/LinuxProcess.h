// The Linux process service: starting programs, opening addresses with the
// desktop's default handler, and selecting the saver in XScreenSaver.
#pragma once

#include <memory>
#include <string>

#include "platform/Process.h"

namespace platform::linuxos {

std::unique_ptr<Process> MakeProcess();

// The text of an XScreenSaver user settings file (~/.xscreensaver) with the
// program added as the first entry of its "programs:" list (run with "--root",
// the path quoted for the shell that XScreenSaver runs it through), that
// entry selected and the mode set to one saver. Everything else stays as
// it was. An empty text gives a file with just those three settings.
std::string AddToXScreenSaverSettings(const std::string& settings, const std::string& title,
                                      const std::string& programPath);

// The settings text with the program's entries taken out of "programs:".
// When the entry taken out was the selected one, the mode becomes "blank"
// (no other saver is chosen behind the user's back); a selection after it
// moves up by one. Unchanged text when the program is not listed.
std::string RemoveFromXScreenSaverSettings(const std::string& settings, const std::string& programPath);

}  // namespace platform::linuxos
