#include "app/InstallCommand.h"


#include "app/CreatedImageSaver.h"
#include "package/WorkingFolders.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Service.h"
#include "util/Files.h"

namespace app {

bool RunInstallCommand(const std::vector<std::string>& args) {
  if (args.size() == 1 && args[0] == "uninstall") {
    // The counterpart: the saver leaves the desktop's screensaver list.
    platform::Service<platform::Process>::Get().RemoveScreenSaver(
        platform::Service<platform::Paths>::Get().ProgramPath());
    return true;
  }
  if (args.size() < 3 || args[0] != "path") return false;
  const std::string& folder = args[1];
  const std::string& fileName = args[2];
  std::string program = platform::Service<platform::Paths>::Get().ProgramPath();

  std::string log = package::AppDataDir + "log.ini";
  package::WriteIniString(log, "install", program, folder);
  package::WriteIniString(log, "install", package::FileNameWithoutExt(program), folder);
  if (program.find("Saver(Sevrin)") != std::string::npos) package::WriteIniString(log, "install", "DovraPro", folder);

  // The source is folder + name as given; the copy lands under the plain
  // file-name part, so a name with folders in it cannot write outside
  // AppDataDir.
  std::string source = folder + fileName;
  std::string target = package::AppDataDir + util::ExtractFileName(fileName);
  if (!package::AppDataDir.empty() && util::FileExists(source) && util::IsPlainFileName(util::ExtractFileName(fileName))) {
    // Read and rewritten rather than copy_file: the Windows C++ runtime's
    // copy_file refuses to replace an existing file even when told to.
    std::string bytes;
    if (util::ReadFileBytes(source, bytes)) {
      util::ResetFileAttributes(target);
      util::WriteFileBytes(target, bytes);
    }
  }

  if (args.size() == 4 && args[3] == "true") {
    auto& process = platform::Service<platform::Process>::Get();
#ifdef _WIN32
    process.StartHidden(package::SystemDir + "rundll32.exe desk.cpl,InstallScreenSaver " + program);
#else
    process.SelectScreenSaver(program, package::FileNameWithoutExt(program));
#endif
  }
  return true;
}

int ChangePassword() {
  try {
    return platform::Service<platform::Process>::Get().ChangeScreenSaverPassword(ParentWindow);
  } catch (...) {
    return -1;
  }
}

}  // namespace app
