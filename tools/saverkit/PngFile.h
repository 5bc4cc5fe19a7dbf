// Reading and writing PNG files for saverkit (libpng). Frames are written
// as 8-bit RGB; reading accepts any PNG and flattens alpha onto black.
#pragma once

#include <string>

#include "gfx/Bitmap.h"

namespace saverkit {

// Throws std::runtime_error with a readable message on failure.
void WritePng(const gfx::Bitmap& bitmap, const std::string& path);
gfx::Bitmap ReadPng(const std::string& path);

}  // namespace saverkit
