// The picture decoder of Linux (and of the headless backend, which shares
// it): libjpeg-turbo for JPEG, giflib for GIF, gdk-pixbuf for the rest.
#pragma once

#include <memory>

#include "platform/PictureDecoder.h"

namespace platform::linuxos {

std::unique_ptr<PictureDecoder> MakePictureDecoder();

}  // namespace platform::linuxos
