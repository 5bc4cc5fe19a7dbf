// The Linux process service: starting programs, opening addresses with the
// desktop's default handler, and selecting the saver in XScreenSaver.
#pragma once

#include <memory>
#include <string>

#include "platform/Process.h"

namespace platform::linuxos {

std::unique_ptr<Process> MakeProcess();

// The text of an XScreenSaver user settings file (~/.xscreensaver) with the
// program added as the first entry of its "programs:" list (run with
// "--root"), that entry selected and the mode set to one saver. Everything
// else stays as it was; earlier entries of the same saver go. The command's
// first word is the path itself when the shell takes it as it stands
// (IsPlainCommandWord), else linkPath (a link to the program, see
// HackLinkPath), else, with no link, the path quoted for the shell. An
// empty text gives a file with just those three settings.
std::string AddToXScreenSaverSettings(const std::string& settings, const std::string& title,
                                      const std::string& programPath, const std::string& linkPath = {});
// True when the word holds only characters the shell passes through as they
// are (letters, digits and / . _ - + , @ % : =), so that XScreenSaver, which
// reads the program as the command's text up to the first blank, finds it.
bool IsPlainCommandWord(const std::string& word);
// Where the link to a saver whose path is not a plain word lies: in folder,
// named after the saver's file (other characters made "_") behind a number
// of the whole path. "" when the folder itself is not a plain word.
std::string HackLinkPath(const std::string& folder, const std::string& programPath);

// The settings text with the program's entries taken out of "programs:",
// in any form an install wrote them (linkPath: the program's link, if any).
// When the entry taken out was the selected one, the mode becomes "blank"
// (no other saver is chosen behind the user's back); a selection after it
// moves up by one. Unchanged text when the program is not listed.
std::string RemoveFromXScreenSaverSettings(const std::string& settings, const std::string& programPath,
                                           const std::string& linkPath = {});

}  // namespace platform::linuxos
