/*
 * Turns command-line flags into the options of a folder saver and makes those options the data
 * file of the run. A table pairs each flag with a small function that checks the value and writes
 * one option. ReadHackFlags walks the arguments against that table, and UseHackFlags decides
 * whether the result replaces the data file. Flags apply in argument order, so when two set the
 * same option, such as --captions and --no-captions, the later one wins.
 */
#include "app/HackFlags.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "package/Package.h"
#include "package/WorkingFolders.h"
#include "platform/Paths.h"
#include "platform/Service.h"
#include "util/Files.h"
#include "util/Text.h"

namespace app {

namespace {

// Zero, negatives and text that is no integer all throw, so a returned interval is at least 1.
int SecondsOf(const std::string& value) {
  std::int32_t seconds = 0;
  if (!util::TryStrToInt(value, seconds) || seconds < 1) throw std::runtime_error("--interval takes whole seconds");
  return seconds;
}

const std::vector<HackFlag> kHackFlags = {
    {"--folder", true,
     [](package::FolderSaverOptions& o, const std::string& v) {
       // "~/..." as the user types it, for a shell that did not expand it.
       const char* home = std::getenv("HOME");
       // Only a leading "~/" is expanded, and only when HOME is set and not empty. With
       // HOME=/home/u, "~/Pics" becomes "/home/u" + "/Pics", because substr(1) keeps the slash.
       o.folder = v.rfind("~/", 0) == 0 && home && *home ? std::string(home) + v.substr(1) : v;
       std::error_code ec;
       // A relative folder is resolved against the current directory. If that fails, the folder
       // stays as typed.
       const std::filesystem::path absolute = std::filesystem::absolute(util::PathOf(o.folder), ec);
       if (!ec) o.folder = util::Utf8Of(absolute.lexically_normal());
     }},
    {"--interval", true, [](package::FolderSaverOptions& o, const std::string& v) { o.intervalSeconds = SecondsOf(v); }},
    {"--effects", true,
     [](package::FolderSaverOptions& o, const std::string& v) {
       package::EffectsOf(v);  // checked now: a wrong style ends the run with its word
       o.effects = v;
     }},
    {"--size-mode", true,
     [](package::FolderSaverOptions& o, const std::string& v) { o.sizeMode = package::SizeModeOf(v); }},
    {"--captions", false, [](package::FolderSaverOptions& o, const std::string&) { o.captions = true; }},
    {"--no-captions", false, [](package::FolderSaverOptions& o, const std::string&) { o.captions = false; }},
    {"--shuffle", false, [](package::FolderSaverOptions& o, const std::string&) { o.shuffle = true; }},
    {"--in-order", false, [](package::FolderSaverOptions& o, const std::string&) { o.shuffle = false; }},
    {"--caption-format", true,
     [](package::FolderSaverOptions& o, const std::string& v) {
       if (v.find_first_of("\r\n") != std::string::npos)
         throw std::runtime_error("--caption-format: the format must stay on one line");
       o.captionFormat = v;
     }},
    {"--fill", true,
     [](package::FolderSaverOptions& o, const std::string& v) {
       if (v != "blur" && v != "none") throw std::runtime_error("--fill takes blur or none, not '" + v + "'");
       o.blurFill = v == "blur";
     }},
    {"--pan-zoom", true,
     [](package::FolderSaverOptions& o, const std::string& v) {
       std::int32_t percent = 0;
       // Both ends count: 0 and 50 pass, 51 throws. A stored 0 stays distinct from the -1 of
       // --no-pan-zoom.
       if (!util::TryStrToInt(v, percent) || percent < 0 || percent > 50)
         throw std::runtime_error("--pan-zoom takes a percentage from 0 to 50");
       o.panZoomAmount = percent;
     }},
    {"--no-pan-zoom", false, [](package::FolderSaverOptions& o, const std::string&) { o.panZoomAmount = -1; }},
};

}  // namespace

const std::vector<HackFlag>& HackFlags() { return kHackFlags; }

// Options are written as the walk goes, so a throw leaves the earlier flags applied.
bool ReadHackFlags(const std::vector<std::string>& args, package::FolderSaverOptions& options) {
  bool any = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    for (const HackFlag& flag : kHackFlags) {
      const std::string name = flag.name;
      std::string value;
      if (a == name) {
        if (flag.takesValue) {
          if (i + 1 >= args.size()) throw std::runtime_error(name + " needs a value");
          // Advancing i consumes the value, so the outer loop does not read it as a flag.
          value = args[++i];
        }
      } else if (flag.takesValue && a.rfind(name + "=", 0) == 0) {
        // For "--interval=8" the name has 10 characters, so the value starts at index 11.
        value = a.substr(name.size() + 1);  // "--interval=8" as XScreenSaver may write it
      } else {
        continue;
      }
      flag.apply(options, value);
      any = true;
      break;
    }
  }
  return any;
}

void UseHackFlags(const std::vector<std::string>& args, bool hosted) {
  if (package::IsPackaged) return;  // a packed saver's own data file rules
  package::FolderSaverOptions options;
  const bool any = ReadHackFlags(args, options);
  if (!any && !hosted) return;
  if (!any) {
    // Hosted with no flags: a data file beside the program still counts.
    package::ResolvePaths();
    if (util::FileExists(package::DataFilePath)) return;
  }
  // Also reached when flags were given without --folder, for example --shuffle alone.
  if (options.folder.empty())
    options.folder = platform::Service<platform::Paths>::Get().KnownFolder("My Pictures");
  // With no folder to play, the data file stays untouched.
  if (options.folder.empty()) return;
  package::SaverDataFile().SetText(package::FolderSaverData(options));
}

}  // namespace app
