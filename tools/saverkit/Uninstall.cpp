// saverkit uninstall: takes away a saver that "saverkit folder --install"
// put in place: the saver's own uninstall command takes it out of the
// screensaver list (XScreenSaver's on Linux), and the saver file leaves
// the saver folder.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "Command.h"
#include "SaverChecks.h"
#include "StartProcess.h"
#include "package/Package.h"
#include "util/Files.h"
#include "util/Text.h"

namespace fs = std::filesystem;

namespace saverkit {
namespace {

int Uninstall(const Args& args) {
  if (args.size() != 1 || args[0].empty() || args[0][0] == '-')
    throw std::runtime_error("usage: saverkit uninstall NAME|SAVER");
  const std::string& given = args[0];
  // A name is a saver of the saver folder; anything with a folder in it or
  // an existing file is the saver itself.
  std::string saver = given;
  if (!util::FileExists(given) && util::IsPlainFileName(given))
    saver = SaverFolder() + (util::EndsWith(util::LowerCase(given), ".scr") ? given : given + ".scr");
  if (!util::FileExists(saver)) throw std::runtime_error("no saver " + saver);
  if (!IsSaver(saver)) throw std::runtime_error("'" + saver + "' is not a saver; nothing was removed");

  // By its full path: a bare name would be looked up on the PATH.
  std::error_code ec;
  if (RunAndWait({util::Utf8Of(fs::absolute(util::PathOf(saver), ec)), "uninstall"}) != 0)
    throw std::runtime_error("the saver's uninstall command failed");
  // Only a saver of the saver folder, however its path is spelt, is removed.
  const fs::path where = fs::weakly_canonical(fs::absolute(util::PathOf(saver), ec).parent_path(), ec);
  std::string folder = SaverFolder();
  folder.pop_back();  // its trailing delimiter
  const bool ours = !ec && where == fs::weakly_canonical(util::PathOf(folder), ec) && !ec;
  if (ours) {
    if (!util::DeleteFileQuiet(saver)) throw std::runtime_error("cannot remove " + saver);
    std::printf("uninstalled: %s is no longer listed and was removed\n", saver.c_str());
  } else {
    std::printf("uninstalled: %s is no longer listed (the file, outside the saver folder, was left)\n",
                saver.c_str());
  }
  return 0;
}

const SaverkitCommand kUninstall(
    "uninstall", "uninstall NAME|SAVER", Uninstall,
    "Takes a saver away again: out of the screensaver list (XScreenSaver's on Linux),\n"
    "and, when it lies in the saver folder (~/.local/share/imagesaver/savers/ on\n"
    "Linux, where saverkit folder puts it), the saver file too.\n"
    "  NAME    a saver of the saver folder by its name (\"Holiday\" or \"Holiday.scr\")\n"
    "  SAVER   a saver file by its path");

}  // namespace
}  // namespace saverkit
