// The text renderer of Linux (and of the headless backend, which shares it):
// Pango layouts drawn by Cairo, fonts found through fontconfig.
#pragma once

#include <memory>

#include "platform/TextRenderer.h"

namespace platform::linuxos {

std::unique_ptr<TextRenderer> MakeTextRenderer();

}  // namespace platform::linuxos
