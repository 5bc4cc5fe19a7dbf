#include <csignal>
#include "platform/linux/LinuxPlatform.h"

#include "platform/linux/GlibEventLoop.h"

#include <memory>

#include "platform/Service.h"
#include "platform/DateFormat.h"
#include "platform/PortableIniProfile.h"
#include "platform/linux/LinuxFoundation.h"
#include "platform/linux/LinuxPictureDecoder.h"
#include "platform/linux/PangoTextRenderer.h"
#include "platform/linux/LinuxProcess.h"
#include "platform/Process.h"
#include "platform/DynamicLibrary.h"
#include "platform/SoundPlayers.h"
#include "platform/linux/LazyLibraries.h"
#include "platform/linux/LinuxHttp.h"
#include "platform/linux/LinuxXml.h"
#include "platform/BrowserCache.h"
#include "platform/WebBrowser.h"

namespace platform::linuxos {

std::unique_ptr<DynamicLibraries> MakeDynamicLibraries();
std::unique_ptr<SoundPlayers> MakeSoundPlayers();
std::unique_ptr<WebBrowsers> MakeWebBrowsers();
std::unique_ptr<BrowserCache> MakeBrowserCache();
void InstallWindows();
void InstallConfigDialog();

namespace {

// The browser's service asks for its library before the first view: a
// missing library makes the service answer "no HTML engine here" (null),
// as it does when a view cannot be had for any other reason.
class LoadOnUseWebBrowsers : public WebBrowsers {
 public:
  explicit LoadOnUseWebBrowsers(std::unique_ptr<WebBrowsers> inner) : inner_(std::move(inner)) {}
  std::unique_ptr<WebView> Create(const WebViewOptions& options, WebViewEvents events) override {
    if (!LazyLibraryLoads(kWebKit)) return nullptr;
    return inner_->Create(options, std::move(events));
  }

 private:
  std::unique_ptr<WebBrowsers> inner_;
};

}  // namespace

void Install() {
  // A write beyond the file-size limit (ulimit -f) then fails with EFBIG
  // like any failed write, instead of killing the program before it could
  // clean its working folder.
  signal(SIGXFSZ, SIG_IGN);
  // Each service of this backend installs itself here.
  Service<Paths>::Install(MakePaths());
  Service<Registry>::Install(MakeRegistry());
  Service<IniProfile>::Install(std::make_unique<PortableIniProfile>());
  Service<NamedMutex>::Install(MakeNamedMutex());
  Service<ShellDisplayName>::Install(MakeShellDisplayName());
  Service<EventLoop>::Install(MakeEventLoop());
  Service<PictureDecoder>::Install(MakePictureDecoder());
  Service<DateFormat>::Install(MakeDateFormat());
  Service<TextRenderer>::Install(MakeTextRenderer());
  InstallWindows();
  InstallConfigDialog();
  Service<Process>::Install(MakeProcess());
  Service<DynamicLibraries>::Install(MakeDynamicLibraries());
  Service<SoundPlayers>::Install(MakeSoundPlayers());
  Service<HttpClient>::Install(MakeHttpClient());
  Service<XmlReaders>::Install(MakeXmlReaders());
  Service<WebBrowsers>::Install(std::make_unique<LoadOnUseWebBrowsers>(MakeWebBrowsers()));
  Service<BrowserCache>::Install(MakeBrowserCache());
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

}  // namespace platform::linuxos
