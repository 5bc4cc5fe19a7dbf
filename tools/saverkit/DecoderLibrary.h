// The MPEG decoder library a saver carries (see DecoderLibrary.cpp).
#pragma once

#include <string>
#include <vector>

#include "package/PackageWriter.h"

namespace saverkit {

// A folder of its own under the temporary folder, removed with everything
// in it when the object goes.
struct ScratchFolder {
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  std::string path;
};

// The decoder library matching the engine (platform and bitness), beside
// it; "" when there is none.
std::string DecoderLibraryFor(const std::string& enginePath);
// When the data file's [Music] lists an MP3 file, appends the library as
// the raw item "MPEGDLL.DLL" (a copy named so in `scratchFolder`).
void AddDecoderLibrary(const std::string& enginePath, const std::string& dataPath, const std::string& scratchFolder,
                       std::vector<package::PackageSource>& items);

}  // namespace saverkit
