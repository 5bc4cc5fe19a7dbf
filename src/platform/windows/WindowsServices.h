// Factories of the Windows backend's services, one per file of this folder.
// Install() (WindowsPlatform.cpp) puts them in place; the backend's own tests
// make fresh ones.
#pragma once

#include <exception>
#include <memory>

#include "platform/BrowserCache.h"
#include "platform/EventLoop.h"
#include "platform/HttpClient.h"
#include "platform/XmlReader.h"
#include "platform/PictureDecoder.h"
#include "platform/SoundPlayers.h"
#include "platform/TextRenderer.h"
#include "platform/WebBrowser.h"
#include "platform/Window.h"

namespace platform::windows {

// The message loop of the calling thread, which becomes the main thread.
// Its clock counts milliseconds of the performance counter.
std::unique_ptr<EventLoop> MakeEventLoop();

// How a worker's sleeps (SleepOnWorker) keep to the millisecond, where the
// system's timer ticks only every 15.6 ms: a high-resolution waitable timer
// where the system has one, else the timer period raised to 1 ms for as long
// as the worker runs (an animation thread runs for one transition). The
// first sleep of a thread chooses; None before it and when neither works.
enum class PreciseWaitMechanism { None, HighResolutionTimer, RaisedTimerPeriod };
PreciseWaitMechanism CurrentThreadPreciseWait();
// Whether this process holds the raised timer period now (on any thread).
bool TimerPeriodRaised();
// For the backend's tests: threads that choose from now on take the raised
// timer period, as systems without the high-resolution timer do.
void PreferTimerPeriodForWaits(bool prefer);
// Windows Imaging Component decoders (COM is initialised on first use).
std::unique_ptr<PictureDecoder> MakePictureDecoder();
// GDI text with anti-aliased (grey-scale) glyphs.
std::unique_ptr<TextRenderer> MakeTextRenderer();

// WinINet downloads on a thread of their own (no proxy, cookies in the
// system's store).
std::unique_ptr<HttpClient> MakeHttpClient();
// XmlLite, loaded at run time; DTDs prohibited.
std::unique_ptr<XmlReaders> MakeXmlReaders();

// The music's players for streams; each null where it cannot be created.
// The Windows Media Player control (where it is registered), Media
// Foundation's player (where its library is present), and the first of the
// two that can be created. MFPlay answers through the calling thread's
// message queue.
std::unique_ptr<UrlPlayer> MakeMediaPlayerControl();
std::unique_ptr<UrlPlayer> MakeMediaFoundationPlayer();
std::unique_ptr<UrlPlayer> MakeUrlPlayer();
// The RealPlayer control, where it is registered.
std::unique_ptr<RealPlayer> MakeRealPlayerControl();

// Win32 windows presented with StretchDIBits, input as the native messages,
// EnumDisplayMonitors, the cursor count, SPI_SETSCREENSAVERRUNNING.
std::unique_ptr<Windows> MakeWindows();

// WinINet's URL cache, searched by source address (WindowsWeb.cpp).
std::unique_ptr<BrowserCache> MakeBrowserCache();
// The embedded browser: no view can be had yet (the WebBrowser control
// backend is not built).
std::unique_ptr<WebBrowsers> MakeWebBrowsers();

// Window procedures are foreign frames that exceptions must not cross: they
// hand an exception here, and the message loop throws it again once the
// dispatch has returned (the first one wins).
void DeferException(std::exception_ptr e);

}  // namespace platform::windows
