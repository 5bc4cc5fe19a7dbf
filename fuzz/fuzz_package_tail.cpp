// Feeds arbitrary bytes to the package tail reader as the last bytes of a
// program file; a readable tail's archive goes on to the ZIP reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "package/Package.h"
#include "package/ZipArchive.h"
#include "util/Files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view tail(reinterpret_cast<const char*>(data), size);
  package::PackageTail found = package::ReadPackageTail(tail);
  if (found.readable) {
    // A data file name must never be able to leave the working folder.
    if (!util::IsPlainFileName(found.dataFileName)) __builtin_trap();
    try {
      package::ZipArchive zip(found.archive);
      for (const package::ZipEntry& entry : zip.Entries()) {
        try {
          zip.Extract(entry, [](const char*, std::size_t) {});
        } catch (const package::ZipError&) {
        }
      }
    } catch (const package::ZipError&) {
    }
  }
  return 0;
}
