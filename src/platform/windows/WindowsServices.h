// Factories of the Windows backend's services, one per file of this folder.
// Install() (WindowsPlatform.cpp) puts them in place; the backend's own tests
// make fresh ones.
#pragma once

#include <exception>
#include <memory>

#include "platform/BrowserCache.h"
#include "platform/EventLoop.h"
#include "platform/PictureDecoder.h"
#include "platform/TextRenderer.h"
#include "platform/WebBrowser.h"
#include "platform/Window.h"

namespace platform::windows {

// The message loop of the calling thread, which becomes the main thread.
std::unique_ptr<EventLoop> MakeEventLoop();
// Windows Imaging Component decoders (COM is initialised on first use).
std::unique_ptr<PictureDecoder> MakePictureDecoder();
// GDI text with anti-aliased (grey-scale) glyphs.
std::unique_ptr<TextRenderer> MakeTextRenderer();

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
