// Feeds arbitrary bytes to the ZIP reader and extracts every entry into a
// counting sink: no crash, no output beyond what the reader allows.
#include <cstddef>
#include <cstdint>
#include <string>

#include "package/ZipArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    package::ZipArchive zip(std::string(reinterpret_cast<const char*>(data), size));
    for (const package::ZipEntry& entry : zip.Entries()) {
      std::uint64_t produced = 0;
      try {
        zip.Extract(entry, [&](const char*, std::size_t n) { produced += n; });
      } catch (const package::ZipError&) {
      }
      if (produced > entry.size) __builtin_trap();  // never beyond the declared size
    }
  } catch (const package::ZipError&) {
  }
  return 0;
}
