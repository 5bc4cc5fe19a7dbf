#include "platform/windows/WindowsPlatform.h"

#include "platform/windows/Win32.h"

#include <shellapi.h>

#include "platform/DynamicLibrary.h"
#include "platform/Service.h"
#include "platform/DateFormat.h"
#include "platform/SoundPlayers.h"
#include "platform/BrowserCache.h"
#include "platform/WebBrowser.h"
#include "platform/windows/WindowsFoundation.h"
#include "platform/windows/WindowsServices.h"
#include "platform/windows/WindowsText.h"

namespace platform::windows {

void InstallProcess();
void InstallConfigDialog();
std::unique_ptr<SoundPlayers> MakeSoundPlayers();
std::unique_ptr<DynamicLibraries> MakeDynamicLibraries();

void Install() {
  // Libraries the program or the system load later by bare name come from
  // the system folder only, never from the program's folder (a saver run
  // from the downloads folder would load a DLL planted beside it) nor from
  // the current folder; libraries of our own are loaded by full path.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  SetDllDirectoryW(L"");
  // Each service of this backend installs itself here.
  Service<Paths>::Install(MakePaths());
  Service<Registry>::Install(MakeRegistry());
  Service<IniProfile>::Install(MakeIniProfile());
  Service<NamedMutex>::Install(MakeNamedMutex());
  Service<ShellDisplayName>::Install(MakeShellDisplayName());
  Service<EventLoop>::Install(MakeEventLoop());
  Service<PictureDecoder>::Install(MakePictureDecoder());
  Service<DateFormat>::Install(MakeDateFormat());
  Service<TextRenderer>::Install(MakeTextRenderer());
  Service<Windows>::Install(MakeWindows());
  InstallProcess();
  InstallConfigDialog();
  Service<SoundPlayers>::Install(MakeSoundPlayers());
  Service<DynamicLibraries>::Install(MakeDynamicLibraries());
  Service<HttpClient>::Install(MakeHttpClient());
  Service<XmlReaders>::Install(MakeXmlReaders());
  Service<BrowserCache>::Install(MakeBrowserCache());
  Service<WebBrowsers>::Install(MakeWebBrowsers());
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  int count = 0;
  if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    if (count == argc)
      for (int i = 1; i < argc; ++i) args[std::size_t(i - 1)] = Narrow(wide[i]);
    LocalFree(wide);
  }
  return args;
}

}  // namespace platform::windows
