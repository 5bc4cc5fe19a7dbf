/*
 * Fills the service slots with the headless backend. Most services are in-memory fakes, while
 * picture decoding, date formats, text drawing and XML come from the Windows or Linux code. Paths
 * goes in first because the browser cache at the end takes its folder from the sandbox.
 */
#include "platform/headless/HeadlessPlatform.h"

#include <memory>

#include "platform/headless/HeadlessEventLoop.h"

#include "platform/Service.h"
#include "platform/DateFormat.h"
#include "platform/PortableIniProfile.h"
#include "platform/headless/HeadlessFoundation.h"
#include "platform/headless/HeadlessSound.h"
#include "platform/headless/HeadlessHttp.h"
#include "platform/headless/HeadlessWeb.h"
#ifdef _WIN32
// Windows builds have no Linux decoders: the tests decode and draw text with
// the Windows ones.
#include "platform/windows/WindowsServices.h"
#else
#include "platform/linux/LinuxXml.h"
#include "platform/linux/LinuxPictureDecoder.h"
#include "platform/linux/PangoTextRenderer.h"
#endif

namespace platform::headless {

// HeadlessPlatform.h declares only Install, so these are declared by hand and must match their
// definitions, or linking fails.
void InstallWindows();
void InstallConfigDialog();

// The Make functions for HTTP, sound, libraries and browsers also clear their global records, so
// tests must script answers and register libraries after this call.
void Install() {
  // Each service of this backend installs itself here.
  Service<Paths>::Install(std::make_unique<SandboxPaths>());
  Service<Registry>::Install(MakeRegistry());
  Service<IniProfile>::Install(std::make_unique<PortableIniProfile>());
  Service<NamedMutex>::Install(MakeNamedMutex());
  Service<ShellDisplayName>::Install(std::make_unique<RecordedDisplayNames>());
  Service<EventLoop>::Install(std::make_unique<HeadlessEventLoop>());
#ifdef _WIN32
  Service<PictureDecoder>::Install(windows::MakePictureDecoder());
  Service<DateFormat>::Install(windows::MakeDateFormat());
  Service<TextRenderer>::Install(windows::MakeTextRenderer());
  Service<XmlReaders>::Install(windows::MakeXmlReaders());
#else
  Service<PictureDecoder>::Install(linuxos::MakePictureDecoder());
  Service<DateFormat>::Install(linuxos::MakeDateFormat());
  Service<TextRenderer>::Install(linuxos::MakeTextRenderer());
  Service<XmlReaders>::Install(linuxos::MakeXmlReaders());
#endif
  Service<HttpClient>::Install(MakeHttpClient());
  InstallWindows();
  InstallConfigDialog();
  Service<SoundPlayers>::Install(MakeSoundPlayers());
  Service<DynamicLibraries>::Install(MakeDynamicLibraries());
  Service<WebBrowsers>::Install(MakeWebBrowsers());
  // Root belongs to SandboxPaths, not Paths, so the unchecked cast relies on the install above.
  // Root ends in a delimiter, so the name is simply appended.
  Service<BrowserCache>::Install(
      MakeBrowserCache(static_cast<SandboxPaths&>(Service<Paths>::Get()).Root() + "webcache"));
}

}  // namespace platform::headless
