// The writing side of the package layout (what a saver builder does), kept
// beside the reader so both always agree. saverkit and the tests use it.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace package {

class PackageWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PackageSource {
  std::string path;  // the file to pack
  bool raw = true;   // raw bytes, or a ZIP archive holding the file under its own name
};

// The item key of a file: its file name with every "=" written as "**".
// Throws PackageWriteError for a name the engine could not read back (one
// that already holds "**", or that is not a plain file name).
std::string ItemKeyForFile(const std::string& path);

// Called after each item with (items done, items in all).
using PackageProgress = std::function<void(std::size_t, std::size_t)>;

// Writes `outPath`: the engine file, the items back to back, then the
// marker, the data file's name, "**" and the zipped data file. The data
// file is a copy of `dataPath` with [zippos] and [notzip] written anew for
// the items packed (entries of the source for other items are dropped;
// other lines keep their text). Refuses, before writing anything,
// items with unreadable names, a data file name with "**", and a tail
// longer than the engine reads (150000 bytes).
void WritePackage(const std::string& enginePath, const std::string& dataPath, const std::vector<PackageSource>& items,
                  const std::string& outPath, const PackageProgress& progress = {});

}  // namespace package
