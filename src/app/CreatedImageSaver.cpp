#include "app/CreatedImageSaver.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/HackFlags.h"
#include "music/MPEGPlay.h"
#include "music/QorMp3Class.h"
#include "package/FolderItems.h"
#include "package/Package.h"
#include "package/WorkingFolders.h"
#include "platform/EventLoop.h"
#include "platform/NamedMutex.h"
#include "platform/Paths.h"
#include "platform/Service.h"
#include "platform/Window.h"
#include "settings/Settings.h"
#include "util/Files.h"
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

platform::WindowId ReadHostWindowId(const std::string& text) {
  if (text.empty()) return 0;
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::size_t start = hex ? 2 : 0;
  if (start >= text.size()) return 0;
  std::uint64_t value = 0;
  for (std::size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return 0;
    const std::uint64_t base = hex ? 16 : 10;
    if (value > (UINT64_MAX - std::uint64_t(digit)) / base) return 0;
    value = value * base + std::uint64_t(digit);
  }
  return platform::WindowId(value);
}

void ParseHostWindow(const std::vector<std::string>& args, const std::string& screensaverWindow) {
  HostWindow = 0;
  HostIsPreview = false;
  // The hack arguments count wherever they stand, among the hack's own
  // flags: XScreenSaver's settings program adds "--window-id ID" after the
  // command its list holds ("--root" included). The window named last wins,
  // as each argument overrides the ones before it.
  const platform::WindowId variable = ReadHostWindowId(screensaverWindow);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--root" || a == "-root") {
      HostWindow = variable;
      HostIsPreview = false;
      continue;
    }
    std::string value;
    if (a == "--window-id" || a == "-window-id") {
      if (i + 1 >= args.size()) break;
      value = args[++i];
    } else if (a.rfind("--window-id=", 0) == 0 || a.rfind("-window-id=", 0) == 0) {
      value = a.substr(a.find('=') + 1);
    } else {
      continue;
    }
    const platform::WindowId id = ReadHostWindowId(value);
    if (id == 0) continue;  // names no window: the ones before it stand
    HostWindow = id;
    HostIsPreview = id == variable;
  }
}

std::string InstanceMutexName(platform::WindowId hostWindow, const std::string& displayKey) {
  std::string name = kInstanceMutexName;
  if (!displayKey.empty()) name += "-" + displayKey;
  if (hostWindow != 0) name += "-window-" + std::to_string(hostWindow);
  return name;
}

namespace {

// A copy that plays in a host window keeps its working folder apart (a
// folder of its own below the private temporary folder), so that the copies
// on several monitors neither share extracted files nor delete them from
// under each other; the folder goes at the end of the run.
std::string gHostTempDir;

// Copies on two displays of one user (a second login, a second X server)
// are two sessions: each display has a working folder of its own below the
// private temporary folder, as it has an instance rule of its own.
void UseTempDirOfDisplay(const std::string& displayKey) {
  if (displayKey.empty()) return;
  auto& paths = platform::Service<platform::Paths>::Get();
  std::string temp = paths.TempDir();
  if (temp.empty()) return;
  std::string dir = temp + "display-" + displayKey + util::PathDelim;
  if (util::ForceDirectories(dir)) paths.SetTempDir(dir);
}

void UseTempDirOfHost(platform::WindowId host) {
  auto& paths = platform::Service<platform::Paths>::Get();
  std::string temp = paths.TempDir();
  if (temp.empty()) return;
  std::string dir = temp + "window-" + std::to_string(host) + util::PathDelim;
  if (!util::ForceDirectories(dir)) return;
  paths.SetTempDir(dir);
  gHostTempDir = dir;
}

// `emptyIt`: the copy owned the folder; its files go first. A copy that
// ended at the instance test removes only folders that are empty.
void RemoveHostTempDir(bool emptyIt) {
  if (gHostTempDir.empty()) return;
  // The instance lock of the copy may lie here too (it goes with the files;
  // the lock itself is released just after).
  if (emptyIt) package::DeleteFolderFiles(gHostTempDir);
  std::error_code ec;
  for (const char* sub : {"Sevrin/tmp", "Sevrin/build", "Sevrin", ""}) {
    std::filesystem::remove(util::PathOf(gHostTempDir + sub), ec);  // only when empty
  }
  gHostTempDir.clear();
}

}  // namespace

void InstallEndRequestHandler() {
  platform::Service<platform::EventLoop>::Get().SetEndRequestHandler([] {
    if (auto end = EndCurrentMode) end();
  });
}

int RunImageSaver(const std::vector<std::string>& args, const EntryHooks& hooks) {
  // From here on a request to end the process (a signal on Linux) ends the
  // window of the running mode in order; before that window is up it only
  // leaves a mark that stops the start-up short.
  const bool haveLoop = platform::Service<platform::EventLoop>::Installed();
  if (haveLoop) InstallEndRequestHandler();
  auto endRequested = [haveLoop] {
    return haveLoop && platform::Service<platform::EventLoop>::Get().EndRequested();
  };

  const char* screensaverWindow = std::getenv("XSCREENSAVER_WINDOW");
  ParseHostWindow(args, screensaverWindow ? screensaverWindow : "");
  const std::string displayKey = platform::Service<platform::Paths>::Get().DisplayKey();
  UseTempDirOfDisplay(displayKey);
  auto foreignWindows = [] {
    if (platform::Service<platform::Windows>::Installed())
      platform::Service<platform::Windows>::Get().PlayInForeignWindows();
  };
  if (HostWindow != 0) {
    foreignWindows();
    UseTempDirOfHost(HostWindow);
  }

  package::PrepareWorkingFolders();
  // A pending end request (a signal) or the end of the mode's window (a key,
  // the window closing) stops an extraction between two of its chunks.
  ModeEnding = false;
  package::ExtractionStopRequested = [endRequested] { return ModeEnding || endRequested(); };
  // The working folders are emptied however the run ends, but only by the
  // copy that holds the instance rule: the folders belong to it, and a copy
  // that ends at the single-instance test (or runs the install command)
  // must not delete what a running copy extracted (on Linux even its open
  // files would go).
  struct CleanAtEnd {
    bool ownsWorkingFolders = false;
    // Released only after the clean-up (members go after the destructor's
    // body): a copy started meanwhile waits at the instance test instead of
    // extracting into a folder this copy is still emptying.
    std::unique_ptr<platform::MutexHandle> instance;
    ~CleanAtEnd() {
      package::ExtractionStopRequested = nullptr;
      try {
        package::StopFolderListing();
      } catch (...) {
      }
      try {
        music::FreeMusic();
        music::UnloadDecoderLibraries();
      } catch (...) {
      }
      try {
        if (ownsWorkingFolders) package::CleanWorkingFolders();
        RemoveHostTempDir(ownsWorkingFolders);
      } catch (...) {
      }
    }
  } cleanAtEnd;

  if (hooks.runInstallCommand && hooks.runInstallCommand(args)) return 0;

  bool alreadyRunning = false;
  cleanAtEnd.instance =
      platform::Service<platform::NamedMutex>::Get().Create(InstanceMutexName(HostWindow, displayKey), alreadyRunning);
  if (alreadyRunning) return 0;  // another copy runs: end without a word
  cleanAtEnd.ownsWorkingFolders = true;
  // What a copy that was killed left behind (perhaps a file cut short) is
  // not trusted: no other copy uses the folders now.
  package::CleanWorkingFolders();

  ParseCommandLine(platform::Service<platform::Paths>::Get().ProgramPath(), args);
  if (ParentWindow != 0 && SaverMode == 4) foreignWindows();  // the preview inside another window
  package::OpenPackage();
  // The engine on its own as XScreenSaver's hack: the folder its flags name.
  UseHackFlags(args, HostWindow != 0);
  settings::LoadSettings();
  if (endRequested()) return 0;  // asked to end during the start-up

  if (!hooks.dispatchMode) {
    // No windows yet: this run ends after loading the settings.
    std::cerr << "imagesaver: the settings are loaded; the windows of the run modes are not part of this build, "
                 "so the run ends here.\n";
    return 0;
  }
  return hooks.dispatchMode(SaverMode, ParentWindow, PreviousForegroundWindow);
}

}  // namespace app
