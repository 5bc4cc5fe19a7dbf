#include "app/CreatedImageSaver.h"

#include "music/QorMp3Class.h"

#include <iostream>

#include "package/Package.h"
#include "package/WorkingFolders.h"
#include "platform/NamedMutex.h"
#include "platform/Paths.h"
#include "platform/Service.h"
#include "settings/Settings.h"
#include "util/Text.h"

namespace app {

platform::WindowId ReadWindowArgument(const std::vector<std::string>& args) {
  std::int32_t value = 0;
  if (args.size() < 2 || !util::TryStrToInt(args[1], value)) return 0;
  // A window number is a 32-bit handle: a negative number stands for the
  // same bits read unsigned.
  return platform::WindowId(std::uint32_t(value));
}

void ParseCommandLine(const std::string& programPath, const std::vector<std::string>& args) {
  std::string path = util::LowerCase(programPath);
  // The whole path counts, folders included; "flash" is tested first.
  SaverKind = path.find("flash") != std::string::npos   ? 1
              : path.find("video") != std::string::npos ? 2
              : path.find("web") != std::string::npos   ? 3
                                                        : 0;
  SaverMode = 1;
  ParentWindow = 0;
  PreviousForegroundWindow = 0;
  if (args.empty()) return;
  // The switch character itself ("/", "-" or anything) is not examined:
  // the second character is the mode letter. A lone character carries no
  // letter and configures, as no argument does.
  std::string first = util::UpperCase(args[0]);
  if (first.size() < 2) return;
  switch (first[1]) {
    case 'A':
      if (args.size() >= 2) {
        SaverMode = 5;
        ParentWindow = ReadWindowArgument(args);
      }
      break;
    case 'C':
      SaverMode = 2;
      break;
    case 'P':
      if (args.size() >= 2) {
        SaverMode = 4;
        ParentWindow = ReadWindowArgument(args);
      }
      break;
    default:
      SaverMode = 3;
      if (platform::Service<platform::Windows>::Installed())
        PreviousForegroundWindow = platform::Service<platform::Windows>::Get().ForegroundWindow();
      break;
  }
}

int RunImageSaver(const std::vector<std::string>& args, const EntryHooks& hooks) {
  package::PrepareWorkingFolders();
  // The working folders are emptied however the run ends.
  struct CleanAtEnd {
    ~CleanAtEnd() {
      try {
        music::FreeMusic();
      } catch (...) {
      }
      try {
        package::CleanWorkingFolders();
      } catch (...) {
      }
    }
  } cleanAtEnd;

  if (hooks.runInstallCommand && hooks.runInstallCommand(args)) return 0;

  bool alreadyRunning = false;
  std::unique_ptr<platform::MutexHandle> instance =
      platform::Service<platform::NamedMutex>::Get().Create(kInstanceMutexName, alreadyRunning);
  if (alreadyRunning) return 0;  // another copy runs: end without a word

  ParseCommandLine(platform::Service<platform::Paths>::Get().ProgramPath(), args);
  package::OpenPackage();
  settings::LoadSettings();

  if (!hooks.dispatchMode) {
    // No windows yet: this run ends after loading the settings.
    std::cerr << "imagesaver: the settings are loaded; the windows of the run modes are not part of this build, "
                 "so the run ends here.\n";
    return 0;
  }
  return hooks.dispatchMode(SaverMode, ParentWindow, PreviousForegroundWindow);
}

}  // namespace app
