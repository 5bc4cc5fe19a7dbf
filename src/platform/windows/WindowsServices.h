// Factories of the Windows backend's services, one per file of this folder.
// Install() (WindowsPlatform.cpp) puts them in place; the backend's own tests
// make fresh ones.
#pragma once

#include <memory>

#include "platform/EventLoop.h"
#include "platform/PictureDecoder.h"
#include "platform/TextRenderer.h"

namespace platform::windows {

// The message loop of the calling thread, which becomes the main thread.
std::unique_ptr<EventLoop> MakeEventLoop();
// Windows Imaging Component decoders (COM is initialised on first use).
std::unique_ptr<PictureDecoder> MakePictureDecoder();
// GDI text with anti-aliased (grey-scale) glyphs.
std::unique_ptr<TextRenderer> MakeTextRenderer();

}  // namespace platform::windows
