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
// it or (a Linux engine) in the installed engine's own library folder;
// "" when there is none.
std::string DecoderLibraryFor(const std::string& enginePath);
// The warning for a saver whose MP3 songs need the decoder library and that
// will carry none (no library for the engine, none brought by the author);
// "" when its MP3 songs sound.
std::string Mp3Warning(const std::string& enginePath, const std::string& dataPath,
                       const std::vector<package::PackageSource>& items);
// When the data file's [Music] lists an MP3 file, appends the library as
// the raw item "MPEGDLL.DLL" (a copy named so in `scratchFolder`).
void AddDecoderLibrary(const std::string& enginePath, const std::string& dataPath, const std::string& scratchFolder,
                       std::vector<package::PackageSource>& items);

}  // namespace saverkit
